// Background, region, picture, border and caption of one state of the push button.
#include "ButtonPainter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "ButtonColor.h"
#include "ButtonStateMachine.h"

namespace brissel {

// Draws one state of the button into an image, each layer over the one before: background,
// picture, border, caption. The state picks the colours through stateColors and the way picture
// and caption are drawn, while the border style comes in as a separate argument. Positions come
// from a ButtonLayout whose run must already have been called for the current size and picture.
// roundRectRegion shapes both the window mask and, through roundBorderRing, the rounded outline.
StateColors stateColors(const ButtonFace& f, int state) {
    switch (state) {
    case StateNormal: return {f.colorPnormal, f.colorTnormal, f.colorFnormal};
    case StateMove: return {f.colorPmove, f.colorTmove, f.colorFmove};
    case StateDown: return {f.colorPdown, f.colorTdown, f.colorFdown};
    case StateDisabled: return {f.colorPnormal, f.colorTnormal, 0};
    default: return {0, 0, 0};
    }
}

// Moves from b0 at f = 0 towards a0, channel by channel. From 0xFFFFFF towards 0xC08000 with n =
// 4, begin = 0 and i = 1, f is 0.25 and the result is red 191, green 223, blue 239.
int gradientLineColor(int a0, int b0, int i, int n, int begin) {
    const Rgb16 a = SplitRGB(a0);
    const Rgb16 b = SplitRGB(b0);
    const double denom = double(n) + 2.0 * begin;
    // A start offset that leaves no ramp keeps the start colour; fractions stay within 0..1.
    const double f = denom > 0 ? std::clamp(double(i) / denom, 0.0, 1.0) : 0.0;
    return rgbValue(b.red + roundEven(f * (a.red - b.red)), b.green + roundEven(f * (a.green - b.green)),
                    b.blue + roundEven(f * (a.blue - b.blue)));
}

// Builds the shape one pixel row at a time, insetting rows that cross a corner. On a rectangle of
// at least 6 x 6, a 6 x 6 corner removes one pixel at each end of the first and last rows only.
QRegion roundRectRegion(const PartRect& r, int ex, int ey) {
    const int w = r.width();
    const int h = r.height();
    if (w <= 0 || h <= 0) return {};
    ex = std::min(ex, w);
    ey = std::min(ey, h);
    if (ex < 2 || ey < 2) return QRegion(r.toQRect());
    const double rx = ex / 2.0;
    const double ry = ey / 2.0;
    QRegion region;
    for (int row = 0; row < h; ++row) {
        const double cy = row + 0.5;
        double dy = 0;
        if (cy < ry) dy = ry - cy;
        else if (cy > h - ry) dy = cy - (h - ry);
        int inset = 0;
        if (dy > 0) {
            const double t = std::min(1.0, dy / ry);
            const double dx = rx - rx * std::sqrt(1.0 - t * t);
            // Keeps the pixels whose centre lies on or inside the curve: dx = 1.34 gives an inset
            // of 1, dx = 0.40 gives 0.
            inset = static_cast<int>(std::ceil(dx - 0.5));
        }
        if (w - 2 * inset > 0) region += QRect(r.left + inset, r.top + row, w - 2 * inset, 1);
    }
    return region;
}

// The exclusive-or leaves pixels that belong to just one of the shapes. With x = y = 6 and d = 1,
// row 1 of a large button starts at 1 outside and 2 inside, leaving pixel 1 at that end.
QRegion roundBorderRing(int w, int h, int x, int y, int d) {
    return roundRectRegion({0, 0, w, h}, x + d, y + d).xored(roundRectRegion({1, 1, w - 1, h - 1}, x - 1, y - 1));
}

namespace {

void fillGradient(QPainter& p, const PartRect& rect, int a, int b, int styleJB, int begin) {
    const bool down = styleJB == 1;
    const int n = down ? rect.height() : rect.width();
    // i starts at begin, so a positive offset trims both ends of the ramp: 10 lines with begin = 5
    // use 5/20 up to 14/20.
    for (int i = begin; i < begin + n; ++i) {
        const QColor c = toQColor(gradientLineColor(a, b, i, n, begin));
        const int off = i - begin;
        if (down)
            p.fillRect(QRect(rect.left, rect.top + off, rect.width(), 1), c);
        else
            p.fillRect(QRect(rect.left + off, rect.top, 1, rect.height()), c);
    }
}

void frameRect(QPainter& p, const PartRect& r, int colour) {
    const QRect q = r.toQRect();
    if (q.width() <= 0 || q.height() <= 0) return;
    const QColor c = toQColor(colour);
    p.fillRect(QRect(q.left(), q.top(), q.width(), 1), c);
    p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), c);
    p.fillRect(QRect(q.left(), q.top(), 1, q.height()), c);
    p.fillRect(QRect(q.right(), q.top(), 1, q.height()), c);
}

// A soft one-pixel edge: raised has a light top and left, sunken a dark top and left.
void drawEdge(QPainter& p, const PartRect& r, bool raised) {
    const QRect q = r.toQRect();
    if (q.width() <= 0 || q.height() <= 0) return;
    const QColor lt = toQColor(raised ? kHighlightColor : kDarkShadowColor);
    const QColor rb = toQColor(raised ? kDarkShadowColor : kHighlightColor);
    p.fillRect(QRect(q.left(), q.top(), q.width(), 1), lt);
    p.fillRect(QRect(q.left(), q.top(), 1, q.height()), lt);
    p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), rb);
    p.fillRect(QRect(q.right(), q.top(), 1, q.height()), rb);
}

void fillRegion(QPainter& p, const QRegion& region, int colour) {
    const QColor c = toQColor(colour);
    for (const QRect& r : region) p.fillRect(r, c);
}

void drawBorder(QPainter& p, const ButtonFace& face, const ButtonLayout& layout, int state, int border) {
    const int w = layout.button.right;
    const int h = layout.button.bottom;
    if (!face.bRndRect) {
        const int frame = state == StateDisabled ? kShadowColor : face.bordercolor;
        switch (border) {
        case 1: frameRect(p, layout.button, frame); break;
        case 2: drawEdge(p, layout.button, true); break;
        case 3: drawEdge(p, layout.button, false); break;
        case 4:
        case 5:
            frameRect(p, layout.caption, frame);
            drawEdge(p, layout.picture, border == 4);
            break;
        default: break;
        }
        return;
    }
    const int x = face.rndRectX;
    const int y = face.rndRectY;
    const int k = roundEven(y / 2.0);
    // These regions cut the ring in two: the top k rows and the left column take one colour, the
    // bottom k rows and the right columns the other. With y = 6, k is 3.
    const QRegion tl = QRegion(0, 0, w, k) + QRegion(0, k, 1, h - 2 * k);
    const QRegion br = QRegion(0, h - k, w, k) + QRegion(w - 4, k, 4, h - 2 * k);
    switch (border) {
    case 1:
        fillRegion(p, roundBorderRing(w, h, x, y, 1), state == StateDisabled ? kDisabledRoundFrameColor : face.bordercolor);
        break;
    case 2: {
        const QRegion ring = roundBorderRing(w, h, x, y, 1);
        fillRegion(p, ring & tl, kHighlightColor);
        fillRegion(p, ring & br, kShadowColor);
        break;
    }
    case 3: {
        const QRegion ring = roundBorderRing(w, h, x, y, 0);
        fillRegion(p, ring & tl, kShadowColor);
        fillRegion(p, ring & br, kHighlightColor);
        break;
    }
    // A rounded button gets no border for styles 0, 4 and 5.
    default: break;
    }
}

}  // namespace

RenderedButton renderButton(const ButtonFace& face, const ButtonLayout& layout, int state, int border,
                            DrawPic& drawer) {
    RenderedButton out;
    const int w = std::max(0, layout.button.right);
    const int h = std::max(0, layout.button.bottom);
    // A QImage with a zero side is null and cannot be painted on, hence at least 1 x 1.
    out.image = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    out.image.fill(Qt::black);
    const StateColors colours = stateColors(face, state);

    QPainter p(&out.image);
    if (face.bcolorjb) {
        fillGradient(p, layout.button, colours.p, colours.t, face.styleJB, face.beginPointJB);
    } else {
        p.fillRect(layout.picture.toQRect(), toQColor(colours.p));
        p.fillRect(layout.caption.toQRect(), toQColor(colours.t));
    }

    if (face.bRndRect) out.mask = roundRectRegion(layout.button, face.rndRectX, face.rndRectY);

    if (face.picture.present()) {
        const PartRect& im = layout.image;
        const int l = im.left, t = im.top, iw = im.width(), ih = im.height();
        const int cx = layout.imageCx, cy = layout.imageCy;
        switch (state) {
        case StateNormal:
        case StateDown: drawer.Draw(p, face.picture, t, l, iw, ih, cx, cy); break;
        case StateMove:
            // The shadow goes first at the laid-out position; the picture then covers it from one
            // pixel up and left, which makes it look lifted.
            drawer.DrawShadowPic(p, face.picture, t, l, iw, ih, cx, cy, face.shadowColor);
            drawer.Draw(p, face.picture, t - 1, l - 1, iw, ih, cx, cy);
            break;
        case StateDisabled: drawer.DrawDisabledPic(p, face.picture, t - 1, l - 1, iw, ih, cx, cy); break;
        default: break;
        }
    }

    // Comes after the picture, so that an oversized one cannot cover the border.
    drawBorder(p, face, layout, state, border);

    const QRect cap = layout.caption.toQRect();
    if (!face.caption.isEmpty() && cap.width() > 0 && cap.height() > 0) {
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        p.setFont(face.font);
        if (state == StateDisabled) {
            // The highlight copy must come first: the grey copy drawn over it leaves a light rim
            // at the lower right. Its clip moves with it.
            const QRect etched = cap.translated(1, 1);
            p.setClipRect(etched);
            p.setPen(toQColor(kHighlightColor));
            p.drawText(etched, flags, face.caption);
            p.setClipRect(cap);
            p.setPen(toQColor(kShadowColor));
            p.drawText(cap, flags, face.caption);
        } else {
            p.setClipRect(cap);
            p.setPen(toQColor(colours.f));
            p.drawText(cap, flags, face.caption);
        }
    }
    // Locals are destroyed only after the return value is formed, so the painter has to release
    // the image here first.
    p.end();
    return out;
}

}  // namespace brissel
