// Colour conversions of the push button.
#include "ButtonColor.h"

#include <algorithm>

namespace brissel {

// Packs and unpacks 0x00BBGGRR colours; SplitRGB leaves the top byte in blue, so 0x01020304 gives
// blue 0x0102, while toQColor masks it off.
Rgb16 SplitRGB(int colour) {
    return {colour & 255, (colour & 0xFFFF) / 256, colour / 65536};
}

QColor toQColor(int colour) {
    return QColor(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
}

int rgbValue(int red, int green, int blue) {
    const auto c = [](int v) { return std::clamp(v, 0, 255); };
    return c(red) | (c(green) << 8) | (c(blue) << 16);
}

}  // namespace brissel
