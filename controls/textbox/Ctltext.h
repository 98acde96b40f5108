// The text box control: an inner line edit inside a self-drawn one-pixel frame.
#pragma once

#include <memory>
#include <QFont>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLineEdit;

namespace tessarin {

class PasswordCharStyle;
class TextBoxEdit;

class Ctltext : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setInnerEnabled)
    Q_PROPERTY(QFont Font READ Font WRITE setInnerFont)
    Q_PROPERTY(int BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool FontBold READ FontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE setFontItalic)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(float FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(bool FontStrikethru READ FontStrikethru WRITE setFontStrikethru)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE setFontUnderline)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(bool MultiLine READ MultiLine)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE setPasswordChar)
    Q_PROPERTY(bool RightToLeft READ RightToLeft WRITE setRightToLeft)

public:
    explicit Ctltext(QWidget* parent = nullptr);
    ~Ctltext() override;

    // Instances alive in this process (the library may unload at zero).
    static int liveInstances();

    int BackColor() const { return backColor_; }
    int ForeColor() const { return foreColor_; }
    bool Enabled() const;
    QFont Font() const;
    int BorderColor() const { return borderColor_; }
    int BorderStyle() const { return borderStyle_; }
    bool FontBold() const;
    bool FontItalic() const;
    QString FontName() const;
    float FontSize() const;
    bool FontStrikethru() const;
    bool FontUnderline() const;
    bool Locked() const;
    bool MultiLine() const;
    QString Text() const;
    int Alignment() const;
    QString PasswordChar() const { return passwordChar_; }
    bool RightToLeft() const;

    void setBackColor(int color);
    void setForeColor(int color);
    void setInnerEnabled(bool on);
    void setInnerFont(const QFont& font);
    void setBorderColor(int color);
    void setBorderStyle(int style);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontName(const QString& name);
    void setFontSize(float points);
    void setFontStrikethru(bool on);
    void setFontUnderline(bool on);
    void setLocked(bool on);
    void setText(const QString& text);
    // 0 left, 1 right, 2 centre; any other value is refused and changes nothing.
    void setAlignment(int alignment);
    // "" or one character; a longer value is refused and changes nothing.
    void setPasswordChar(const QString& ch);
    void setRightToLeft(bool on);

    // Redraws the inner box only.
    Q_INVOKABLE void Refresh();
    // Property bag: keys matched without regard to case; absent keys take their defaults.
    // A box with a password character neither writes nor reads its text.
    Q_INVOKABLE void ReadProperties(const QVariantMap& bag);
    Q_INVOKABLE QVariantMap WriteProperties() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Click();
    void DblClick();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void KeyUp(int& KeyCode, int& Shift);
    void MouseDown(int& Button, int& Shift, float& x, float& y);
    void MouseMove(int& Button, int& Shift, float& x, float& y);
    void MouseUp(int& Button, int& Shift, float& x, float& y);
    // A property was changed through its setter (not while reading a property bag).
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void applyFont(const QFont& font, const char* name);
    bool applyAlignment(int alignment);
    bool applyPasswordChar(const QString& ch);
    void notify(const char* name);
    QFont ambientFont() const;

    std::unique_ptr<PasswordCharStyle> style_;
    TextBoxEdit* text1_ = nullptr;
    int backColor_;
    int foreColor_;
    int borderColor_ = 0;
    int borderStyle_ = 0;
    QString passwordChar_;
    bool quiet_ = false;
};

}  // namespace tessarin
