// Colour values of the button: 32-bit 0x00BBGGRR integers and their conversions.
#pragma once

#include <QColor>

namespace brissel {

// Fixed system colours the drawing uses (button highlight and shadows).
constexpr int kHighlightColor = 0xFFFFFF;
constexpr int kShadowColor = 0x808080;
constexpr int kDarkShadowColor = 0x696969;
constexpr int kDisabledRoundFrameColor = 0xA0A0A0;

struct Rgb16 {
    int red;
    int green;
    int blue;
};

// Red, green and blue of a colour; a value with the top bit set gives a negative blue.
Rgb16 SplitRGB(int colour);

// The colour 0x00BBGGRR as a QColor (the top byte is ignored).
QColor toQColor(int colour);

// 0x00BBGGRR of three components, each clamped to 0..255.
int rgbValue(int red, int green, int blue);

}  // namespace brissel
