// The owner-drawn push button: a picture part and a caption part, four visual states, hot tracking.
#pragma once

#include <memory>

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include "ButtonLayout.h"
#include "ButtonPainter.h"
#include "ButtonStateMachine.h"
#include "ButtonToolTip.h"
#include "DrawPic.h"

// Keeps the settings of a two-part push button and exposes them as Qt properties, beside the event
// handlers and helper objects used to draw it. Colours, corners, text and picture live in face_,
// which renderButton reads; the split, its direction and the bitmap size are held apart because
// ButtonLayout::run takes them as arguments. The geometry in layout_ must therefore be computed
// before a state is rendered from face_. Three border styles are stored separately, since
// renderButton takes the border independently of the state.
class Brissel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Persent READ Persent WRITE setPersent)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(QVariant Image READ Image WRITE setImage)
    Q_PROPERTY(int ImageSize READ ImageSize WRITE setImageSize)
    Q_PROPERTY(int ColorPnormal READ ColorPnormal WRITE setColorPnormal)
    Q_PROPERTY(int ColorPmove READ ColorPmove WRITE setColorPmove)
    Q_PROPERTY(int ColorPdown READ ColorPdown WRITE setColorPdown)
    Q_PROPERTY(int ColorTnormal READ ColorTnormal WRITE setColorTnormal)
    Q_PROPERTY(int ColorTmove READ ColorTmove WRITE setColorTmove)
    Q_PROPERTY(int ColorTdown READ ColorTdown WRITE setColorTdown)
    Q_PROPERTY(int bordercolor READ bordercolor WRITE setBordercolor)
    Q_PROPERTY(int ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(int ColorFnormal READ ColorFnormal WRITE setColorFnormal)
    Q_PROPERTY(int ColorFmove READ ColorFmove WRITE setColorFmove)
    Q_PROPERTY(int ColorFdown READ ColorFdown WRITE setColorFdown)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int BorderStyleOut READ BorderStyleOut WRITE setBorderStyleOut)
    Q_PROPERTY(int BorderStyleMove READ BorderStyleMove WRITE setBorderStyleMove)
    Q_PROPERTY(int BorderStyleDown READ BorderStyleDown WRITE setBorderStyleDown)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledProperty)
    Q_PROPERTY(QFont Font READ Font WRITE setFontProperty)
    Q_PROPERTY(QString Keys READ Keys WRITE setKeys)
    Q_PROPERTY(QString TipText READ TipText WRITE setTipText)
    Q_PROPERTY(bool bcolorjb READ bcolorjb WRITE setBcolorjb)
    Q_PROPERTY(int StyleJB READ StyleJB WRITE setStyleJB)
    Q_PROPERTY(int BeginPointJB READ BeginPointJB WRITE setBeginPointJB)
    Q_PROPERTY(bool bRndRect READ bRndRect WRITE setBRndRect)
    Q_PROPERTY(int RndRectX READ RndRectX WRITE setRndRectX)
    Q_PROPERTY(int RndRectY READ RndRectY WRITE setRndRectY)

public:
    explicit Brissel(QWidget* parent = nullptr);
    // The library's serving condition tests liveInstances() == 0, so a button that is never
    // destroyed keeps that condition false.
    ~Brissel() override;

    // Number of Brissel objects alive in this library.
    static int liveInstances();

    // Share of the split axis given to the picture part, in percent. ButtonLayout::run does not
    // clamp it, so only 0..100 keeps both parts inside the button.
    int Persent() const { return persent_; }
    // 1 puts the picture part above the caption part; with other values the picture part is on the
    // left.
    int Style() const { return style_; }
    // Rebuilt from the stored picture rather than returned as assigned: a value read in as a
    // QImage comes back as a QPixmap, an absent picture as an invalid QVariant and an empty one as
    // a null QPixmap.
    QVariant Image() const { return face_.picture.toVariant(); }
    // Side of the square laid out for a bitmap; icons ignore it and keep their own size. At 0 a
    // bitmap has no area.
    int ImageSize() const { return imageSize_; }
    int ColorPnormal() const { return face_.colorPnormal; }
    int ColorPmove() const { return face_.colorPmove; }
    int ColorPdown() const { return face_.colorPdown; }
    int ColorTnormal() const { return face_.colorTnormal; }
    int ColorTmove() const { return face_.colorTmove; }
    int ColorTdown() const { return face_.colorTdown; }
    int bordercolor() const { return face_.bordercolor; }
    int ShadowColor() const { return face_.shadowColor; }
    int ColorFnormal() const { return face_.colorFnormal; }
    int ColorFmove() const { return face_.colorFmove; }
    int ColorFdown() const { return face_.colorFdown; }
    QString Caption() const { return face_.caption; }
    int BorderStyleOut() const { return borderOut_; }
    int BorderStyleMove() const { return borderMove_; }
    int BorderStyleDown() const { return borderDown_; }
    bool Enabled() const;
    // Reads the widget's own font, whereas the painter draws with face_.font, so the two have to
    // be equal for this value to match the visible caption.
    QFont Font() const { return font(); }
    QString Keys() const { return keys_; }
    QString TipText() const { return tipText_; }
    // When true, the P and T colours of a state blend across the whole button and the split only
    // places picture and caption; when false, each part gets its flat colour.
    bool bcolorjb() const { return face_.bcolorjb; }
    int StyleJB() const { return face_.styleJB; }
    int BeginPointJB() const { return face_.beginPointJB; }
    bool bRndRect() const { return face_.bRndRect; }
    int RndRectX() const { return face_.rndRectX; }
    int RndRectY() const { return face_.rndRectY; }

    void setPersent(int v);
    void setStyle(int v);
    void setImage(const QVariant& v);
    void setImageSize(int v);
    void setColorPnormal(int v);
    void setColorPmove(int v);
    void setColorPdown(int v);
    void setColorTnormal(int v);
    void setColorTmove(int v);
    void setColorTdown(int v);
    void setBordercolor(int v);
    void setShadowColor(int v);
    void setColorFnormal(int v);
    void setColorFmove(int v);
    void setColorFdown(int v);
    void setCaption(const QString& v);
    void setBorderStyleOut(int v);
    void setBorderStyleMove(int v);
    void setBorderStyleDown(int v);
    void setEnabledProperty(bool v);
    void setFontProperty(const QFont& v);
    void setKeys(const QString& v);
    void setTipText(const QString& v);
    void setBcolorjb(bool v);
    void setStyleJB(int v);
    void setBeginPointJB(int v);
    void setBRndRect(bool v);
    void setRndRectX(int v);
    void setRndRectY(int v);

    // Draws the given state (0 normal, 1 move, 2 down, 3 disabled) with the given border style at once.
    Q_INVOKABLE void drawbotton(int Status_botton, int Status_border);

    // Property bag: keys matched without regard to case; entries equal to their default are not written.
    Q_INVOKABLE void ReadProperties(const QVariantMap& bag);
    Q_INVOKABLE QVariantMap WriteProperties() const;
    // The ProgIDs of the button's property pages.
    Q_INVOKABLE QStringList GetPages() const { return {QStringLiteral("BrisselOCX.PropertyPagebotton")}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Click();
    // The arguments are references, so a directly connected slot can change the emitter's
    // variables before the emit returns.
    void MouseDown(int& Button, int& Shift, float& x, float& y);
    void MouseUp(int& Button, int& Shift, float& x, float& y);
    // Tells the container that a property changed (empty name for the tip text).
    void propertyChanged(const QString& name);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Qt delivers the second press of a double click here instead of to mousePressEvent; its
    // release still arrives as an ordinary release.
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void refresh();
    void layoutParts();
    void changed(const char* name, bool repaint);
    brissel::ButtonEnv env() const;
    int borderValue(brissel::BorderChoice c) const;
    void handleMouse(const brissel::MouseInput& in, int button, int shift);
    void apply(const brissel::Reaction& r, int button, int shift, double x, double y);
    void grabKeys();
    void CreateToolTip();

    brissel::ButtonFace face_;
    int persent_ = 35;
    int style_ = 0;
    int imageSize_ = 0;
    // The defaults follow drawBorder's numbering: 1 is a flat frame, 2 a raised edge, 3 a sunken
    // one.
    int borderOut_ = 1;
    int borderMove_ = 2;
    int borderDown_ = 3;
    QString keys_;
    QString tipText_;
    // Separate from QWidget::isEnabled(), which also turns false while a parent is disabled.
    bool ownEnabled_ = true;

    brissel::ButtonLayout layout_;
    brissel::ButtonStateMachine machine_;
    // renderButton takes the drawer by reference, so this must be non-null before it is passed on
    // for rendering.
    std::unique_ptr<brissel::DrawPic> drawer_;
    QImage surface_;
    QList<int> shortcutIds_;
    brissel::ToolTipRegistration tip_;
};
