// Geometry of the owner-drawn menu.
#include "MenuGeometry.h"

#include <algorithm>
#include <cmath>

namespace corvella {

// Computes where the parts of an item lie, how large items are and which lines make up a fill, and
// also matches item texts to image tags and typed characters. Everything works on plain values
// without painting, and the drawing code turns the results into pixels. QRect's right and bottom
// name the last pixel inside, so the methods add 1 before handing edges to ltrb.
MenuGeometry::MenuGeometry(int itemHeight, int bitmapWidth, SystemMetrics metrics)
    : ih_(itemHeight), bw_(bitmapWidth), m_(metrics) {}

QRect MenuGeometry::iconColumn(const QRect& r) const { return ltrb(r.left(), r.top(), r.left() + ih_, r.bottom() + 1); }

QRect MenuGeometry::textPart(const QRect& r) const { return ltrb(r.left() + ih_, r.top(), r.right() + 1, r.bottom() + 1); }

QRect MenuGeometry::iconCell(const QRect& r) const { return ltrb(r.left(), r.top(), r.left() + ih_, r.top() + ih_); }

// The halves are taken separately across and together down, so odd sizes can differ: height 22
// with bitmap 15 gives 11 - 7 = 4 across but 7 / 2 = 3 down.
QPoint MenuGeometry::iconPos(const QRect& r) const {
    return {r.left() + ih_ / 2 - bw_ / 2, r.top() + (ih_ - bw_) / 2};
}

// Popup text starts 4 pixels past the icon column and stops 8 short of the right edge, the width
// arrowRect takes.
QRect MenuGeometry::textRect(const QRect& r, bool popup, bool openedBar) const {
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    if (popup) return ltrb(l + ih_ + 4, t + 1, rr - 8, b + 1);
    if (openedBar) return ltrb(l + 1, t + 2, rr, b + 2);
    return ltrb(l, t + 1, rr, b + 1);
}

// setLeft and setTop move one edge and leave the opposite one, so the rectangle shrinks. With
// border styles 4 and 5 the icon cell stays outside the highlight because it has its own edge.
QRect MenuGeometry::highlightRect(const QRect& r, bool hotBar, bool hasIcon, int borderStyle) const {
    QRect h = r;
    if (hasIcon && (borderStyle == 4 || borderStyle == 5)) h.setLeft(r.left() + ih_ + 1);
    if (hotBar) h.setTop(r.top() + 1);
    return h;
}

QRect MenuGeometry::separatorLine(const QRect& r) const {
    const int t = r.top() + (r.height()) / 2;
    return ltrb(r.left() + ih_ + 1, t, r.right() + 1, r.bottom() + 1);
}

QRect MenuGeometry::arrowRect(const QRect& r) const { return ltrb(r.right() + 1 - 8, r.top(), r.right() + 1, r.bottom() + 1); }

QSize MenuGeometry::measureSeparator() const { return {0, m_.cyMenu / 2}; }

// The check-mark width is taken off because popupItemExtent adds it back. With bitmap 16, text 50
// and check mark 15 this gives 40 + 50 + 5 - 14 = 81, and 95 on screen.
QSize MenuGeometry::measurePopupItem(int tw) const {
    return {2 * (bw_ + 4) + tw + 5 - (m_.cxMenuCheck - 1), ih_};
}

QSize MenuGeometry::measureBarItem(int tw) const { return {tw, ih_}; }

int MenuGeometry::popupItemExtent(int tw) const { return measurePopupItem(tw).width() + m_.cxMenuCheck - 1; }

int MenuGeometry::barItemExtent(int tw) const { return tw + 2 * (m_.cxMenuSize - 12); }

// The order counts: the band fills the inside first and the two columns cover it from 3 inwards,
// leaving 2 pixels of band beside the outer line.
std::vector<FrameFill> MenuGeometry::popupFrame(int w, int h, bool flat) const {
    using C = FrameFill::Colour;
    if (flat) return {{C::Left, ltrb(1, 1, ih_ + 3, h - 1)}, {C::Right, ltrb(ih_ + 3, 1, w - 1, h - 1)}};
    return {{C::Band, ltrb(1, 1, w - 1, h - 1)},
            {C::Left, ltrb(3, 3, ih_ + 3, h - 3)},
            {C::Right, ltrb(ih_ + 3, 3, w - 3, h - 3)}};
}

namespace {
int depth37(int extent) { return int(std::nearbyint(extent * 3.0 / 7.0)); }
}  // namespace

// The plan only names lines and their place in the gradient; colours come in when it is painted.
// In styles 1 and 2 the last line is n - 1, so the end colour itself is not quite reached.
FillPlan selectionFill(int style, const QRect& r) {
    FillPlan plan;
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    switch (style) {
    case 0:
        plan.base = FillPlan::Base::Start;
        break;
    case 1:
        for (int i = 0; i < r.width(); ++i) plan.lines.push_back({{l + i, t}, {l + i, b}, i, r.width()});
        break;
    case 2:
        for (int i = 0; i < r.height(); ++i) plan.lines.push_back({{l, t + i}, {rr, t + i}, i, r.height()});
        break;
    case 3: {
        plan.base = FillPlan::Base::End;
        // Height 30 gives n = 13, so 14 lines run in from each side and the 2 rows between them
        // keep the end colour. Line n has that same colour, so no seam shows.
        const int n = depth37(r.height());
        for (int i = 0; i <= n; ++i) {
            plan.lines.push_back({{l, t + i}, {rr, t + i}, i, n});
            plan.lines.push_back({{l, b - 1 - i}, {rr, b - 1 - i}, i, n});
        }
        break;
    }
    case 4: {
        plan.base = FillPlan::Base::End;
        const int n = depth37(r.width());
        for (int i = 0; i <= n; ++i) {
            plan.lines.push_back({{l + i, t}, {l + i, b}, i, n});
            plan.lines.push_back({{rr - 1 - i, t}, {rr - 1 - i, b}, i, n});
        }
        break;
    }
    default:
        break;
    }
    return plan;
}

FillPlan barGradient(const QRect& r) { return selectionFill(2, r); }

ItemText splitItemText(const QString& text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return {text, {}};
    return {text.left(tab), text.mid(tab + 1)};
}

int GetButtonIndex(const QString& sMenuText, const QStringList& tags) {
    qsizetype n = sMenuText.size();
    const QString text = sMenuText.toUpper();
    for (int i = 0; i < tags.size(); ++i) {
        const QString& tag = tags.at(i);
        // n never grows back: for "Save as" the tag "Cut" cuts it to 3, and "Save" is then
        // compared as "SAV". The order of the tags therefore affects the match.
        if (tag.size() < n) n = tag.size();
        if (text.left(n) == tag.left(n).toUpper()) return i;
    }
    return -1;
}

// The position sits in the low 16 bits, so Select at 5 gives 0x30005.
int MenuCharAnswer::code() const {
    switch (kind) {
    case Kind::Execute: return (2 << 16) | (position & 0xFFFF);
    case Kind::Select: return (3 << 16) | (position & 0xFFFF);
    case Kind::None: break;
    }
    return 0;
}

MenuCharAnswer MenuCharLookup(QChar ch, const QStringList& texts, int highlighted) {
    std::vector<int> matches;
    const QChar want = ch.toUpper();
    for (int p = 0; p < texts.size(); ++p) {
        const QString& t = texts.at(p);
        if (t.isNull()) continue;
        const qsizetype a = t.indexOf(QLatin1Char('&'));
        // Only the first ampersand counts, and one at the very end has no letter to compare.
        if (a >= 0 && a + 1 < t.size() && t.at(a + 1).toUpper() == want) matches.push_back(p);
    }
    if (matches.empty()) return {};
    if (matches.size() == 1) return {MenuCharAnswer::Kind::Execute, matches.front()};
    // With matches at 1 and 4, a highlight on 4 stays there, while no highlight (-1) goes to 1.
    if (std::find(matches.begin(), matches.end(), highlighted) != matches.end())
        return {MenuCharAnswer::Kind::Select, highlighted};
    return {MenuCharAnswer::Kind::Select, matches.front()};
}

}  // namespace corvella
