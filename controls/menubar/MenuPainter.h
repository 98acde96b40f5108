// Drawing and measuring of owner-drawn menu items, the menu-bar strip and popup frames.
// Works on any QPainter: tests draw into images without a window.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>

#include "MenuGeometry.h"
#include "MenuPicture.h"
#include "MenuSettings.h"

namespace corvella {

constexpr int MFT_OWNERDRAW = 0x100;
constexpr int MFT_SEPARATOR = 0x800;

// The record of one converted menu item.
struct CItemData {
    bool bMainMenu = false;  // converted for good (a menu-bar item)
    int iButton = -1;        // index in the image list, -1 for none
    int fType = MFT_OWNERDRAW;
    QString sMenuText;       // "&" marker and Tab-separated shortcut included
};

// State of an item as it is drawn.
struct ItemState {
    bool sel = false;   // highlighted popup item, or opened bar item
    bool gray = false;  // disabled
    bool chk = false;   // checked
    bool hot = false;   // bar item under the mouse
    bool subMenu = false;
};

class MenuPainter {
public:
    MenuPainter(const MenuSettings& settings, const QPalette& palette, const QFont& font,
                const MenuImageList* images = nullptr, SystemMetrics metrics = {});

    const MenuGeometry& geometry() const { return geo_; }
    const QFont& font() const { return font_; }

    // Width of the whole item text on one line: label (access key shown), a space and the shortcut.
    int textWidth(const QString& text) const;
    // Reported size of an item (a separator's height is half a bar row).
    QSize MeasureItem(const CItemData& item) const;

    void DrawItem(QPainter& p, const QRect& item, const CItemData& data, ItemState state) const;
    // The bar's empty strip over (0, 0, w, h - 1) and the line along its bottom row.
    void PaintMenuBar(QPainter& p, const QRect& bar) const;
    void PaintPopupFrame(QPainter& p, int w, int h) const;

    // A setting as a plain colour, system colours resolved through the palette.
    int color(int setting) const;
    void FillColorRect(QPainter& p, const QRect& r, int setting) const;
    // A fill plan over r: its solid base, then its gradient lines from start to end.
    void fillPlan(QPainter& p, const QRect& r, const FillPlan& plan, int start, int end) const;
    void DrawItemText(QPainter& p, const QRect& r, const QString& text, int colour, bool leftAlign) const;
    void DrawDisabledImage(QPainter& p, const QImage& image, QPoint at) const;
    void DrawImageShadow(QPainter& p, const QImage& image, QPoint at) const;
    void DrawICOshadow(QPainter& p, const MenuPicture& pic, int lTop, int lLeft, int lwidth, int lheight) const;
    void DrawPic(QPainter& p, const MenuPicture& pic, int lTop, int lLeft, int lwidth, int lheight, int Picx,
                 int Picy) const;

private:
    void raisedInner(QPainter& p, const QRect& r) const;
    void sunkenOuter(QPainter& p, const QRect& r) const;
    void edge(QPainter& p, const QRect& r, int topLeft, int bottomRight) const;
    void frame(QPainter& p, const QRect& r, int colour) const;
    void paintInk(QPainter& p, const QImage& image, QPoint at, int colour) const;
    void barFill(QPainter& p, const QRect& r, int solid) const;
    void drawCheck(QPainter& p, const QRect& icon, int colour) const;
    void drawArrow(QPainter& p, const QRect& r, int colour) const;
    QImage itemImage(int index) const;

    MenuSettings s_;
    QPalette pal_;
    QFont font_;
    const MenuImageList* images_;
    MenuGeometry geo_;
};

}  // namespace corvella
