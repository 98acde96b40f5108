// Geometry of the owner-drawn menu: item parts, measured sizes, selection fills, popup frames,
// icon choice by tag and access-key lookup. No widgets: tests call it directly.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace corvella {

// A rectangle given by its left, top, right and bottom edges (right and bottom excluded).
inline QRect ltrb(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The platform measures the menu takes from the system (pixels at 96 dpi).
struct SystemMetrics {
    int cyMenu = 20;       // height of a menu-bar row
    int cxMenuCheck = 15;  // width of the system's check mark
    int cxMenuSize = 19;   // width of a menu-bar button
};

// One line of a selection fill: from p1 to p2 (end excluded), coloured as line i of n of the gradient.
struct FillLine {
    QPoint p1;
    QPoint p2;
    int i;
    int n;
};

// How a highlight rectangle is filled for one fill style.
struct FillPlan {
    enum class Base { None, Start, End } base = Base::None;  // solid fill before the lines
    std::vector<FillLine> lines;
};

// The parts of a popup frame, in window coordinates of a w x h popup.
struct FrameFill {
    enum class Colour { Left, Right, Band } colour;  // ColorLeft, ColorRight, MenuBorderColB
    QRect rect;
};

class MenuGeometry {
public:
    MenuGeometry(int itemHeight, int bitmapWidth, SystemMetrics metrics = {});

    int itemHeight() const { return ih_; }
    int bitmapWidth() const { return bw_; }
    const SystemMetrics& metrics() const { return m_; }

    QRect iconColumn(const QRect& item) const;  // (l, t, l + IH, b)
    QRect textPart(const QRect& item) const;    // (l + IH, t, r, b)
    QRect iconCell(const QRect& item) const;    // (l, t, l + IH, t + IH)
    QPoint iconPos(const QRect& item) const;    // (l + IH/2 - BW/2, t + (IH - BW)/2)
    QRect iconRect(const QRect& item) const { return QRect(iconPos(item), QSize(bw_, bw_)); }
    // Where the text goes; an opened bar item's text sits one pixel right and down.
    QRect textRect(const QRect& item, bool popup, bool openedBar) const;
    // The selection rectangle of a highlighted item.
    QRect highlightRect(const QRect& item, bool hotBar, bool hasIcon, int borderStyle) const;
    // The etched line of a separator: its top row from l + IH + 1 to r at half the item's height.
    QRect separatorLine(const QRect& item) const;
    // Room for a sub-menu arrow at the right end of a popup item.
    QRect arrowRect(const QRect& item) const;

    // Measured sizes as the owner-draw answer reports them.
    QSize measureSeparator() const;            // 0 x cyMenu / 2
    QSize measurePopupItem(int textWidth) const;  // 2(BW + 4) + tw + 5 - (cxMenuCheck - 1) x IH
    QSize measureBarItem(int textWidth) const;    // tw x IH
    // Widths the items take on screen: the system adds its check-mark width to a popup item
    // and a button margin on both sides of a bar item.
    int popupItemExtent(int textWidth) const;
    int barItemExtent(int textWidth) const;

    // Popup frame: the 3-pixel band and the item colours behind it, then the outer line (0, 0, w, h).
    std::vector<FrameFill> popupFrame(int w, int h, bool flat) const;
    static constexpr int kPopupFrameWidth = 3;

private:
    int ih_;
    int bw_;
    SystemMetrics m_;
};

// The lines of selection fill style 0-4 over rect; any other style fills nothing.
FillPlan selectionFill(int style, const QRect& rect);
// The bar gradient: one horizontal line per row, top to bottom.
FillPlan barGradient(const QRect& rect);

// Label and shortcut of an item text (split at its first Tab).
struct ItemText {
    QString label;
    QString shortcut;
};
ItemText splitItemText(const QString& text);

// Index of the image whose tag begins the text (compared upper-cased on a length that only
// shrinks from one tag to the next), or -1.
int GetButtonIndex(const QString& sMenuText, const QStringList& tags);

// Answer to a typed character in a menu: texts[p] is the text of the owner-drawn item at p
// (a null string for any other item), highlighted the highlighted position or -1.
struct MenuCharAnswer {
    enum class Kind { None, Execute, Select } kind = Kind::None;
    int position = -1;
    int code() const;  // 0, (2 << 16) | p or (3 << 16) | p
};
MenuCharAnswer MenuCharLookup(QChar ch, const QStringList& texts, int highlighted);

}  // namespace corvella
