// Colour conversions of the menu.
#include "MenuColor.h"

#include <algorithm>
#include <cmath>

namespace corvella {

// Turns the menu's colour integers, red in the low byte, into values a painter can use. System
// codes are looked up in the palette, plain values pass through, and gradients mix two plain
// colours channel by channel. A code has to go through translateColor first, because gradientColor
// and toQColor do not test the top bit.
Rgb16 SplitRGB(int colour) {
    return {colour & 255, (colour & 0xFFFF) / 256, colour / 65536};
}

QColor systemColor(int number, const QPalette& pal) {
    using R = QPalette::ColorRole;
    // Reading the Active group keeps the menu's colours the same while its window is inactive.
    auto role = [&](R r) { return pal.color(QPalette::Active, r); };
    switch (number) {
    case 0: return role(R::Button);               // scroll bar
    case 1: return role(R::Dark);                 // desktop
    case 2: case 27: case 29: return role(R::Highlight);  // caption, menu highlight
    case 3: case 12: case 28: return role(R::Mid);
    case 4: case 30: return role(R::Window);      // menu, menu bar
    case 5: return role(R::Base);
    case 6: case 21: return role(R::Shadow);      // frame, 3-D dark shadow
    case 7: case 19: return role(R::WindowText);  // menu text
    case 8: return role(R::Text);
    case 9: case 14: return role(R::HighlightedText);
    case 10: case 11: return role(R::Window);     // borders
    case 13: return role(R::Highlight);
    case 15: return role(R::Button);              // button face
    case 16: return role(R::Dark);                // button shadow
    case 17: return pal.color(QPalette::Disabled, R::Text);
    case 18: return role(R::ButtonText);
    case 20: return role(R::Light);               // 3-D highlight
    case 22: return role(R::Midlight);            // 3-D light
    case 23: return role(R::ToolTipText);
    case 24: return role(R::ToolTipBase);
    case 26: return role(R::Link);
    default: return QColor(0, 0, 0);
    }
}

// For example 0x8000000F has the top bit set and low byte 15, so it becomes the palette's Button
// colour.
int translateColor(int colour, const QPalette& pal) {
    if ((unsigned(colour) & 0x80000000u) == 0) return colour;
    const QColor c = systemColor(colour & 0xFF, pal);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor toQColor(int colour) {
    return QColor(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
}

int gradientColor(int start, int end, int i, int n) {
    const Rgb16 a = SplitRGB(start);
    const Rgb16 b = SplitRGB(end);
    const double f = n > 0 ? double(i) / double(n) : 0.0;
    auto ch = [f](int s, int e) { return std::clamp(s + int(std::nearbyint(f * (e - s))), 0, 255); };
    return ch(a.red, b.red) | (ch(a.green, b.green) << 8) | (ch(a.blue, b.blue) << 16);
}

}  // namespace corvella
