// A host window for the menu tests: a menu bar with two menus, shortcuts, a separator,
// a disabled and a checked item and a sub-menu.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>

namespace menutest {

// Builds a small real window for menu tests and the helpers to colour and read pixels. The
// constructor fills the bar, shows the window and waits for it, after which a test opens File,
// then Recent, and finally closes them all. solidPixmap and px use the same integer colours with
// red in the low byte, so a value filled by one is read back unchanged by the other.
inline QPixmap solidPixmap(int colour, int size = 16) {
    QPixmap p(size, size);
    p.fill(QColor(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255));
    return p;
}

inline int px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

struct MenuHost {
    QMainWindow win;
    // These pointers only observe: Qt's parent ownership keeps the menus and actions alive, so
    // they are valid as long as win is.
    QMenuBar* bar = nullptr;
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* recent = nullptr;
    QAction* newItem = nullptr;
    QAction* openItem = nullptr;
    QAction* optionsItem = nullptr;
    QAction* separator = nullptr;
    QAction* disabledItem = nullptr;
    QAction* checkedItem = nullptr;

    MenuHost() {
        win.resize(480, 320);
        bar = win.menuBar();
        file = bar->addMenu(QStringLiteral("&File"));
        newItem = file->addAction(QStringLiteral("&New"));
        // This shortcut is set on the action, whereas Copy below carries its own in the text after
        // a tab, so both forms are present.
        newItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
        openItem = file->addAction(QStringLiteral("&Open..."));
        optionsItem = file->addAction(QStringLiteral("&Options"));
        separator = file->addSeparator();
        disabledItem = file->addAction(QStringLiteral("&Disabled"));
        disabledItem->setEnabled(false);
        checkedItem = file->addAction(QStringLiteral("&Checked"));
        // Only a checkable action can be checked, so this comes before setChecked().
        checkedItem->setCheckable(true);
        checkedItem->setChecked(true);
        recent = file->addMenu(QStringLiteral("&Recent"));
        recent->addAction(QStringLiteral("One"));
        recent->addAction(QStringLiteral("Two"));
        edit = bar->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("&Copy\tCtrl+C"));
        win.show();
        (void)QTest::qWaitForWindowExposed(&win);
    }

    // Opens File from the bar (the bar item is drawn opened).
    void openFile() { bar->setActiveAction(file->menuAction()); }
    // Placed at File's top right corner, so File must already be open. popup() returns at once,
    // unlike exec().
    void openRecent() { recent->popup(file->mapToGlobal(QPoint(file->width(), 0))); }
    void closeAll() {
        recent->hide();
        edit->hide();
        file->hide();
    }
};

}  // namespace menutest
