// Drawing of owner-drawn menu items, the menu-bar strip and popup frames.
#include "MenuPainter.h"

#include <QFontMetrics>
#include <QPainterPath>

#include "MenuColor.h"

namespace corvella {

namespace {
// Paints menu items, the bar strip and popup frames from the settings, a palette and an optional
// image list, taking positions and fill lines from MenuGeometry. Measuring and drawing use the
// same font and the same split of label and shortcut, so the two must change together. DrawItem
// works from back to front: column backgrounds, icon cell, highlight, picture, then text and
// arrow, with later steps covering earlier ones. color() resolves system codes against the
// palette.
constexpr int kGrayText = 0x808080;
}

// Item height and bitmap width go into the geometry once, here. images may be nullptr, in which
// case items have no pictures.
MenuPainter::MenuPainter(const MenuSettings& settings, const QPalette& palette, const QFont& font,
                         const MenuImageList* images, SystemMetrics metrics)
    : s_(settings), pal_(palette), font_(font), images_(images),
      geo_(settings.ItemHeight, settings.BitmapWidth, metrics) {}

int MenuPainter::color(int setting) const { return translateColor(setting, pal_); }

// The mnemonic flag keeps the ampersand out of the width. One space is the smallest gap allowed
// between label and shortcut.
int MenuPainter::textWidth(const QString& text) const {
    const QFontMetrics fm(font_);
    const ItemText t = splitItemText(text);
    int w = fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, t.label).width();
    if (!t.shortcut.isEmpty()) w += fm.horizontalAdvance(QLatin1Char(' ')) + fm.horizontalAdvance(t.shortcut);
    return w;
}

QSize MenuPainter::MeasureItem(const CItemData& item) const {
    // Separators are tested first because their height does not depend on text or on where the
    // item sits.
    if (item.fType & MFT_SEPARATOR) return geo_.measureSeparator();
    const int tw = textWidth(item.sMenuText);
    return item.bMainMenu ? geo_.measureBarItem(tw) : geo_.measurePopupItem(tw);
}

void MenuPainter::FillColorRect(QPainter& p, const QRect& r, int setting) const {
    p.fillRect(r, toQColor(color(setting)));
}

void MenuPainter::fillPlan(QPainter& p, const QRect& r, const FillPlan& plan, int start, int end) const {
    // Gradient ends are resolved as well, so a system colour still gives a defined look.
    if (plan.base == FillPlan::Base::Start) FillColorRect(p, r, start);
    if (plan.base == FillPlan::Base::End) FillColorRect(p, r, end);
    const int a = color(start);
    const int b = color(end);
    for (const FillLine& l : plan.lines) {
        // A line with equal x values is vertical and gets a width of 1; one with equal y values
        // gets a height of 1. The far end is excluded, so neighbouring lines do not overlap.
        const int right = l.p2.x() == l.p1.x() ? l.p1.x() + 1 : l.p2.x();
        const int bottom = l.p2.y() == l.p1.y() ? l.p1.y() + 1 : l.p2.y();
        p.fillRect(ltrb(l.p1.x(), l.p1.y(), right, bottom), toQColor(gradientColor(a, b, l.i, l.n)));
    }
}

// solid counts only while the bar gradient is switched off.
void MenuPainter::barFill(QPainter& p, const QRect& r, int solid) const {
    if (s_.MenuBarJB) {
        fillPlan(p, r, barGradient(r), s_.MenuBarcolA, s_.MenuBarcolB);
    } else {
        FillColorRect(p, r, solid);
    }
}

// The bottom and right strips are painted last, so the bottom-left and top-right corners take the
// second colour.
void MenuPainter::edge(QPainter& p, const QRect& r, int topLeft, int bottomRight) const {
    const QColor tl = toQColor(topLeft);
    const QColor br = toQColor(bottomRight);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
}

// Light above and left with shadow below and right looks raised; sunkenOuter swaps the two.
void MenuPainter::raisedInner(QPainter& p, const QRect& r) const {
    edge(p, r, translateColor(int(0x80000000) | COLOR_BTNHIGHLIGHT, pal_),
         translateColor(int(0x80000000) | COLOR_BTNSHADOW, pal_));
}

void MenuPainter::sunkenOuter(QPainter& p, const QRect& r) const {
    edge(p, r, translateColor(int(0x80000000) | COLOR_BTNSHADOW, pal_),
         translateColor(int(0x80000000) | COLOR_BTNHIGHLIGHT, pal_));
}

void MenuPainter::frame(QPainter& p, const QRect& r, int colour) const { edge(p, r, colour, colour); }

void MenuPainter::paintInk(QPainter& p, const QImage& image, QPoint at, int colour) const {
    QImage ink = inkMask(image);
    QPainter ip(&ink);
    // SourceIn keeps the mask's alpha and replaces its colour, so the shape comes out in one flat
    // ink with its soft edges intact.
    ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ip.fillRect(ink.rect(), toQColor(colour));
    ip.end();
    p.drawImage(at, ink);
}

void MenuPainter::DrawDisabledImage(QPainter& p, const QImage& image, QPoint at) const {
    if (image.isNull()) return;
    // The light copy goes down first, one pixel right and down, so that the dark one covers all
    // but a thin rim and the picture looks engraved.
    paintInk(p, image, at + QPoint(1, 1), color(int(0x80000000) | COLOR_BTNHIGHLIGHT));
    paintInk(p, image, at, color(int(0x80000000) | COLOR_BTNSHADOW));
}

void MenuPainter::DrawImageShadow(QPainter& p, const QImage& image, QPoint at) const {
    if (image.isNull()) return;
    paintInk(p, image, at + QPoint(1, 1), s_.ColorShadow);
}

// The copy brings the picture to exactly lwidth by lheight, so the shadow cannot spill past that
// area. Top comes before left in the parameters, while QPoint takes x first.
void MenuPainter::DrawICOshadow(QPainter& p, const MenuPicture& pic, int lTop, int lLeft, int lwidth,
                                int lheight) const {
    if (!pic.present()) return;
    const QImage scratch = pic.own(lwidth, lheight).copy(0, 0, lwidth, lheight);
    paintInk(p, scratch, QPoint(lLeft, lTop), s_.ColorShadow);
}

void MenuPainter::DrawPic(QPainter& p, const MenuPicture& pic, int lTop, int lLeft, int lwidth, int lheight,
                          int Picx, int Picy) const {
    if (!pic.present()) return;
    p.drawImage(QPoint(lLeft, lTop), pic.render(lwidth, lheight, Picx, Picy));
}

// Label and shortcut share one rectangle and are kept apart only by alignment, so an item narrower
// than textWidth reports would let them overlap.
void MenuPainter::DrawItemText(QPainter& p, const QRect& r, const QString& text, int colour, bool leftAlign) const {
    const ItemText t = splitItemText(text);
    p.save();
    p.setPen(toQColor(colour));
    p.setFont(font_);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter;
    p.drawText(r, flags | (leftAlign ? Qt::AlignLeft : Qt::AlignHCenter), t.label);
    if (!t.shortcut.isEmpty()) p.drawText(r, flags | Qt::AlignRight, t.shortcut);
    p.restore();
}

QImage MenuPainter::itemImage(int index) const {
    if (!images_) return {};
    return images_->picture(index).own(s_.BitmapWidth, s_.BitmapWidth);
}

void MenuPainter::drawCheck(QPainter& p, const QRect& icon, int colour) const {
    // Our own tick for a checked item without a picture.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(toQColor(colour));
    pen.setWidth(2);
    p.setPen(pen);
    const double w = icon.width();
    const double h = icon.height();
    QPainterPath path;
    // In a 16-pixel square the tick runs from (3.2, 8) down to (6.72, 11.52) and up to (12.8,
    // 4.48).
    path.moveTo(icon.left() + w * 0.2, icon.top() + h * 0.5);
    path.lineTo(icon.left() + w * 0.42, icon.top() + h * 0.72);
    path.lineTo(icon.left() + w * 0.8, icon.top() + h * 0.28);
    p.drawPath(path);
    p.restore();
}

void MenuPainter::drawArrow(QPainter& p, const QRect& r, int colour) const {
    const int cx = r.left() + r.width() / 2 - 1;
    const int cy = r.top() + r.height() / 2;
    // Four columns, 7, 5, 3 and 1 pixels high, form a triangle pointing right around cy.
    for (int i = 0; i < 4; ++i) p.fillRect(QRect(cx + i, cy - 3 + i, 1, 7 - 2 * i), toQColor(colour));
}

// The state is passed by value, so clearing its flags for a disabled item does not reach the
// caller.
void MenuPainter::DrawItem(QPainter& p, const QRect& item, const CItemData& data, ItemState st) const {
    // A disabled item keeps its plain look when highlighted.
    if (st.gray) {
        st.sel = false;
        st.hot = false;
    }
    const bool bar = data.bMainMenu;
    const QRect iconCell = geo_.iconCell(item);
    const QPoint iconPos = geo_.iconPos(item);
    const int BW = s_.BitmapWidth;

    // A highlighted popup item gets its background from the icon cell and highlight fills further
    // down, and a bar item from barFill.
    if (!bar && !st.sel) {
        FillColorRect(p, geo_.iconColumn(item), s_.ColorLeft);
        FillColorRect(p, geo_.textPart(item), s_.ColorRight);
    }
    if (data.fType & MFT_SEPARATOR) {
        const QRect line = geo_.separatorLine(item);
        p.fillRect(QRect(line.left(), line.top(), line.width(), 1), toQColor(color(int(0x80000000) | COLOR_BTNSHADOW)));
        p.fillRect(QRect(line.left(), line.top() + 1, line.width(), 1),
                   toQColor(color(int(0x80000000) | COLOR_BTNHIGHLIGHT)));
        return;
    }

    // Icon stage.
    const QImage image = data.iButton >= 0 ? itemImage(data.iButton) : QImage();
    const bool hasImage = !image.isNull();
    const MenuPicture selIcon = MenuPicture::fromVariant(s_.SelIcon);
    if (hasImage) {
        if (st.gray) {
            DrawDisabledImage(p, image, iconPos);
        } else if (st.sel || st.chk) {
            FillColorRect(p, iconCell, s_.ColorLeftSel);
            if (st.sel && s_.BorderSytleSel == 4) raisedInner(p, iconCell);
            if (st.sel && s_.BorderSytleSel == 5) sunkenOuter(p, iconCell);
            // The picture of a selected item waits until after the highlight fill, which could
            // otherwise paint over it.
            if (st.chk && !st.sel) p.drawImage(iconPos, image);
        } else {
            p.drawImage(iconPos, image);
        }
    } else if (st.chk && !st.sel) {
        if (selIcon.present())
            DrawPic(p, selIcon, iconPos.y(), iconPos.x(), BW, BW, BW, BW);
        else
            drawCheck(p, geo_.iconRect(item), st.gray ? kGrayText : s_.ColorFore);
    }
    // A tick counts as an icon too, so with border styles 4 and 5 the highlight also starts to the
    // right of it.
    const bool countsIcon = hasImage || st.chk;

    // The bar's own fill comes first, also under an opened item.
    if (bar) barFill(p, item, s_.MenuBarcolA);

    QRect text = geo_.textRect(item, !bar, false);
    if (!st.gray) {
        if (bar && st.sel) {
            // The opened look starts one row lower, leaving the bar's own fill visible along the
            // top.
            const QRect opened = ltrb(item.left(), item.top() + 1, item.right() + 1, item.bottom() + 1);
            barFill(p, opened, s_.MenuBarcolB);
            sunkenOuter(p, opened);
            text = geo_.textRect(item, false, true);
        } else if ((bar && st.hot) || st.sel) {
            // An opened bar item was dealt with above, so sel means a popup item here and hot a
            // bar item under the pointer.
            const QRect h = geo_.highlightRect(item, bar && st.hot, countsIcon, s_.BorderSytleSel);
            fillPlan(p, h, selectionFill(s_.ColSytleSel, h), s_.ColorRightSel, s_.Colorjb);
            switch (s_.BorderSytleSel) {
            case 1: case 4: case 5: frame(p, h, s_.BorderColor); break;
            case 2: raisedInner(p, h); break;
            case 3: sunkenOuter(p, h); break;
            default: break;
            }
            if (hasImage && !st.chk) {
                // DrawImageShadow adds a pixel of its own, so the shadow lands at +2 and the
                // picture at -1, which lifts it by 3 pixels. A checked picture stays flat at its
                // normal place.
                DrawImageShadow(p, image, iconPos + QPoint(1, 1));
                p.drawImage(iconPos - QPoint(1, 1), image);
            } else if (hasImage) {
                p.drawImage(iconPos, image);
            } else if (st.chk && selIcon.present()) {
                // DrawICOshadow adds no offset, so this shadow and its picture end up 2 pixels
                // apart.
                DrawICOshadow(p, selIcon, iconPos.y() + 1, iconPos.x() + 1, BW, BW);
                DrawPic(p, selIcon, iconPos.y() - 1, iconPos.x() - 1, BW, BW, BW, BW);
            } else if (st.chk) {
                drawCheck(p, geo_.iconRect(item), s_.ColorForeSel);
            }
        }
    }

    // An opened bar item keeps the normal text colour unless it is hot as well.
    int fore = s_.ColorFore;
    if (st.gray) fore = kGrayText;
    else if ((st.sel && !bar) || st.hot) fore = s_.ColorForeSel;
    // The light copy must be drawn before the grey text so that it shows only as a rim below and
    // to the right.
    if (st.gray) DrawItemText(p, text.translated(1, 1), data.sMenuText, color(int(0x80000000) | COLOR_BTNHIGHLIGHT), !bar);
    DrawItemText(p, text, data.sMenuText, fore, !bar);
    if (st.subMenu && !bar) drawArrow(p, geo_.arrowRect(item), fore);
}

void MenuPainter::PaintMenuBar(QPainter& p, const QRect& bar) const {
    // bottom() is the last row but serves as an excluded edge here, so the fill leaves that row to
    // the line: in a bar 22 high, rows 0 to 20 are filled and row 21 is the line.
    barFill(p, ltrb(bar.left(), bar.top(), bar.right() + 1, bar.bottom()), s_.MenuBarcolA);
    FillColorRect(p, QRect(bar.left(), bar.bottom(), bar.width(), 1), s_.MenuLineCol);
}

void MenuPainter::PaintPopupFrame(QPainter& p, int w, int h) const {
    // The fills must be painted in the order given, since the later ones lie on top of the band.
    for (const FrameFill& f : geo_.popupFrame(w, h, s_.MenuFlat)) {
        switch (f.colour) {
        case FrameFill::Colour::Left: FillColorRect(p, f.rect, s_.ColorLeft); break;
        case FrameFill::Colour::Right: FillColorRect(p, f.rect, s_.ColorRight); break;
        case FrameFill::Colour::Band: FillColorRect(p, f.rect, s_.MenuBorderColB); break;
        }
    }
    frame(p, QRect(0, 0, w, h), s_.MenuBorderColA);
}

}  // namespace corvella
