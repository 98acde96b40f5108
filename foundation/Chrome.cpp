#include "Chrome.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "Mmain.h"

namespace foundation {

QColor colorOf(std::int32_t bgr) {
    if (bgr < 0) {
        // A system colour: the few the palette uses.
        const QPalette pal = QApplication::palette();
        switch (bgr & 0xFF) {
        case 13: return pal.color(QPalette::Highlight);
        case 15: return pal.color(QPalette::Button);
        case 16: return pal.color(QPalette::Dark);
        case 22: return pal.color(QPalette::Midlight);
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

std::int32_t shadeColor(std::int32_t a, std::int32_t b, int i, int n) {
    const RGB16 ca = SplitRGB(a), cb = SplitRGB(b);
    const double f = static_cast<double>(i) / n;
    auto ch = [f](int chA, int chB) { return static_cast<int>(std::nearbyint((chA - chB) * f)) + chB; };
    return ch(ca.red, cb.red) + 256 * ch(ca.green, cb.green) + 65536 * ch(ca.blue, cb.blue);
}

void shadeRows(QPainter& p, std::int32_t a, std::int32_t b, int first, int last, int n, int w, int yOffset) {
    if (n < 1) return;
    for (int i = first; i <= last; ++i) {
        p.setPen(colorOf(shadeColor(a, b, i, n)));
        p.drawLine(0, i + yOffset, w, i + yOffset);
    }
}

void paintLoginTitleStrip(QPainter& p, int w, int h) {
    const int n = h - 2;
    if (n >= 1) shadeRows(p, SkinPalette[GradientColorA], SkinPalette[GradientColorB], 1, n, n, w);
    p.setPen(colorOf(SkinPalette[FrameColor]));
    p.drawLine(0, h - 1, w, h - 1);
}

}  // namespace foundation
