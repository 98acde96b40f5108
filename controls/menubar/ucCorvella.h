// The menu-bar control: carries the menu settings and starts and stops the thread's menu engine.
#pragma once

#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include "MenuSettings.h"

class ucCorvella : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int BitmapWidth READ BitmapWidth WRITE setBitmapWidth)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)
    Q_PROPERTY(int ColorLeft READ ColorLeft WRITE setColorLeft)
    Q_PROPERTY(int ColorLeftSel READ ColorLeftSel WRITE setColorLeftSel)
    Q_PROPERTY(int ColorRight READ ColorRight WRITE setColorRight)
    Q_PROPERTY(int ColorRightSel READ ColorRightSel WRITE setColorRightSel)
    Q_PROPERTY(int ColorFore READ ColorFore WRITE setColorFore)
    Q_PROPERTY(int ColorForeSel READ ColorForeSel WRITE setColorForeSel)
    Q_PROPERTY(int BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(int BorderSytleSel READ BorderSytleSel WRITE setBorderSytleSel)
    Q_PROPERTY(int ColSytleSel READ ColSytleSel WRITE setColSytleSel)
    Q_PROPERTY(int ColorShadow READ ColorShadow WRITE setColorShadow)
    Q_PROPERTY(int Colorjb READ Colorjb WRITE setColorjb)
    Q_PROPERTY(bool SetFont READ SetFont WRITE setSetFont)
    Q_PROPERTY(QVariant SelIcon READ SelIcon WRITE setSelIcon)
    Q_PROPERTY(int MenuBarcolA READ MenuBarcolA WRITE setMenuBarcolA)
    Q_PROPERTY(int MenuBarcolB READ MenuBarcolB WRITE setMenuBarcolB)
    Q_PROPERTY(int MenuFrameColA READ MenuFrameColA WRITE setMenuFrameColA)
    Q_PROPERTY(int MenuFrameColB READ MenuFrameColB WRITE setMenuFrameColB)
    Q_PROPERTY(bool MenuFlat READ MenuFlat WRITE setMenuFlat)
    Q_PROPERTY(bool MenuBarJB READ MenuBarJB WRITE setMenuBarJB)
    Q_PROPERTY(int MenuLineCol READ MenuLineCol WRITE setMenuLineCol)

public:
    explicit ucCorvella(QWidget* parent = nullptr);
    ~ucCorvella() override;

    // Number of ucCorvella objects alive in this library.
    static int liveInstances();

    int BitmapWidth() const { return s_.BitmapWidth; }
    int ItemHeight() const { return s_.ItemHeight; }
    int ColorLeft() const { return s_.ColorLeft; }
    int ColorLeftSel() const { return s_.ColorLeftSel; }
    int ColorRight() const { return s_.ColorRight; }
    int ColorRightSel() const { return s_.ColorRightSel; }
    int ColorFore() const { return s_.ColorFore; }
    int ColorForeSel() const { return s_.ColorForeSel; }
    int BorderColor() const { return s_.BorderColor; }
    int BorderSytleSel() const { return s_.BorderSytleSel; }
    int ColSytleSel() const { return s_.ColSytleSel; }
    int ColorShadow() const { return s_.ColorShadow; }
    int Colorjb() const { return s_.Colorjb; }
    bool SetFont() const { return s_.SetFont; }
    QVariant SelIcon() const { return s_.SelIcon; }
    int MenuBarcolA() const { return s_.MenuBarcolA; }
    int MenuBarcolB() const { return s_.MenuBarcolB; }
    int MenuFrameColA() const { return s_.MenuBorderColA; }
    int MenuFrameColB() const { return s_.MenuBorderColB; }
    bool MenuFlat() const { return s_.MenuFlat; }
    bool MenuBarJB() const { return s_.MenuBarJB; }
    int MenuLineCol() const { return s_.MenuLineCol; }

    void setBitmapWidth(int v);
    void setItemHeight(int v);
    void setColorLeft(int v);
    void setColorLeftSel(int v);
    void setColorRight(int v);
    void setColorRightSel(int v);
    void setColorFore(int v);
    void setColorForeSel(int v);
    void setBorderColor(int v);
    void setBorderSytleSel(int v);
    void setColSytleSel(int v);
    void setColorShadow(int v);
    void setColorjb(int v);
    void setSetFont(bool v);
    void setSelIcon(const QVariant& v);
    void setMenuBarcolA(int v);
    void setMenuBarcolB(int v);
    void setMenuFrameColA(int v);
    void setMenuFrameColB(int v);
    void setMenuFlat(bool v);
    void setMenuBarJB(bool v);
    void setMenuLineCol(int v);

    // Starts a new engine on the window wndHandle (a QWidget: the window or its QMenuBar) with
    // these settings, replacing the thread's engine. ilHandle, the image list: maps
    // {"Tag": text, "Image": QPixmap, QImage or QIcon}; an empty list for none.
    // False when wndHandle is not a widget (the new engine stays the thread's engine).
    Q_INVOKABLE bool Convert(QObject* wndHandle, const QVariantList& ilHandle, bool bMainMenu);
    // Stops the thread's engine: styles and event filters go back, records and images are dropped.
    // False when no engine runs.
    Q_INVOKABLE bool UnloadMenu();

    // Property bag: keys matched without regard to case; entries equal to their default are not written.
    Q_INVOKABLE void ReadProperties(const QVariantMap& bag);
    Q_INVOKABLE QVariantMap WriteProperties() const;
    // The ProgIDs of the control's property pages.
    Q_INVOKABLE QStringList GetPages() const { return {QStringLiteral("Corvella.PropertyPagemenu")}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Tells the container that a property changed, under its bag key.
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void changed(const char* key);

    corvella::MenuSettings s_;
};
