/*
 * Paints a grid's header band and outer border from plain values, without access to the grid
 * itself. paintHeader fills the band line by line with colours from headerLineColor, then adds the
 * column dividers and captions. paintBorder draws a sunken or a one-colour frame. Both restore the
 * painter's state.
 */
#include "SkinPainter.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>

namespace grelmont {

const QColor kEdgeShadow(0x80, 0x80, 0x80);
const QColor kEdgeHighlight(0xFF, 0xFF, 0xFF);

// Red is the lowest byte: 0xC08040 gives red 64, green 128, blue 192. Blue is not masked, so
// toQColor clamps it.
Rgb SplitRGB(qint32 colour) {
    return {colour & 255, (colour & 0xFFFF) / 256, colour / 65536};
}

QColor toQColor(qint32 colour) {
    const Rgb c = SplitRGB(colour);
    return QColor(std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255));
}

QColor headerLineColor(const SkinValues& v, int w, int h) {
    // Gives the bottom line colF and also keeps h = 0 away from the division below.
    if (w >= h) return toQColor(v.colF);
    const Rgb b = SplitRGB(v.coljbB);
    const Rgb a = SplitRGB(v.coljbA);
    const double t = double(w) / h;
    const auto mix = [t](int from, int to) { return std::clamp(from + int(std::nearbyint(t * (to - from))), 0, 255); };
    return QColor(mix(b.red, a.red), mix(b.green, a.green), mix(b.blue, a.blue));
}

void paintHeader(QPainter& p, const HeaderBand& h, const SkinValues& v) {
    QRect r = h.band & h.client;
    if (r.isEmpty()) return;
    p.save();
    p.setClipRect(h.client);

    // Right of the last column the band shows the grid's background.
    if (h.lastColumnShown && !h.columns.isEmpty()) {
        const int last = h.columns.back().right;
        if (last < r.right()) {
            p.fillRect(QRect(QPoint(last + 1, r.top()), QPoint(r.right(), r.bottom())), h.background);
            // Narrows the gradient to the columns: with the last column ending at 199 and the band
            // at 299, pixels 200 to 299 keep the background.
            r.setRight(last);
        }
    }

    const int lines = h.band.bottom() - h.band.top();
    for (int w = 0; w <= lines; ++w)
        p.fillRect(QRect(r.left(), h.band.top() + w, r.width(), 1), headerLineColor(v, w, lines));

    QFont font;
    font.setPixelSize(12);
    p.setFont(font);
    const QColor line = toQColor(v.colF);
    for (int i = 0; i < h.columns.size(); ++i) {
        const HeaderColumn& c = h.columns[i];
        const int x = c.right;
        // The last column's divider spans the full height; the others are inset. With lines = 19
        // they are 14 pixels tall, leaving 3 free above and below.
        const bool last = h.lastColumnShown && i == h.columns.size() - 1;
        if (last)
            p.fillRect(QRect(x, h.band.top(), 1, lines + 1), line);
        else if (x >= r.left() && lines >= 5)
            p.fillRect(QRect(x, h.band.top() + 3, 1, lines - 5), line);
        if (c.right < c.left || c.text.isEmpty()) continue;
        // A column partly scrolled out on the left has its caption centred in the part still
        // visible.
        const QRect text(QPoint(std::max(c.left - 1, r.left()), h.band.top() + 2), QPoint(x, h.band.bottom()));
        p.setPen(Qt::black);
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, c.text);
    }
    p.restore();
}

void paintBorder(QPainter& p, const QRect& outer, const SkinValues& v) {
    p.save();
    p.setClipping(false);
    const QRect o = outer;
    if (v.appearance) {
        p.fillRect(QRect(o.left(), o.top(), o.width(), 1), kEdgeShadow);
        p.fillRect(QRect(o.left(), o.top(), 1, o.height()), kEdgeShadow);
        // Drawn after the shadow, so the highlight owns the bottom left and top right corners.
        p.fillRect(QRect(o.left(), o.bottom(), o.width(), 1), kEdgeHighlight);
        p.fillRect(QRect(o.right(), o.top(), 1, o.height()), kEdgeHighlight);
    } else {
        const QColor c = toQColor(v.colF);
        p.fillRect(QRect(o.left(), o.top(), o.width(), 1), c);
        p.fillRect(QRect(o.left(), o.bottom(), o.width(), 1), c);
        p.fillRect(QRect(o.left(), o.top(), 1, o.height()), c);
        p.fillRect(QRect(o.right(), o.top(), 1, o.height()), c);
    }
    p.restore();
}

}  // namespace grelmont
