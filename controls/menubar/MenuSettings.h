// The 22 settings of the menu engine, copied in from the menu-bar control by Convert.
#pragma once

#include <QVariant>

namespace corvella {

struct MenuSettings {
    int BitmapWidth = 16;
    int ItemHeight = 24;
    int ColorLeft = int(0x8000000D);
    int ColorLeftSel = int(0x8000000F);
    int ColorRight = int(0x8000000F);
    int ColorRightSel = int(0x80000014);
    int ColorFore = 0;
    int ColorForeSel = 0x80;
    int BorderColor = 0xC08000;
    int BorderSytleSel = 1;
    int ColSytleSel = 0;
    int ColorShadow = 0x808080;
    int Colorjb = 0xFFFFFF;
    bool SetFont = false;
    QVariant SelIcon;  // QPixmap, QImage or QIcon; empty for none
    int MenuBarcolA = 0xFFFFFF;
    int MenuBarcolB = 0x808080;
    int MenuBorderColA = 0x808080;
    int MenuBorderColB = 0xFFFFFF;
    bool MenuFlat = false;
    bool MenuBarJB = false;
    int MenuLineCol = 0xFFFFFF;
};

}  // namespace corvella
