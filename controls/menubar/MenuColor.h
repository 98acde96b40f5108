// Colour values of the menu: 0x00BBGGRR integers, system-colour codes and gradients.
#pragma once

#include <QColor>
#include <QPalette>

namespace corvella {

struct Rgb16 {
    int red;
    int green;
    int blue;
};

// Red, green and blue of a colour; a value with the top bit set gives a negative blue.
Rgb16 SplitRGB(int colour);

// A system-colour code (top bit set, low byte the colour number) as the palette's
// colour, 0x00BBGGRR; a plain colour comes back unchanged. Unknown numbers give black.
int translateColor(int colour, const QPalette& palette);

// The palette colour that stands in for a system colour number.
QColor systemColor(int number, const QPalette& palette);

// The colour 0x00BBGGRR as a QColor (the top byte is ignored).
QColor toQColor(int colour);

// Colour of line i of n between start and end (plain colours): each channel is
// start + round-half-even(i / n * (end - start)).
int gradientColor(int start, int end, int i, int n);

// System colour numbers the drawing uses.
constexpr int COLOR_MENU = 4;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DLIGHT = 22;

}  // namespace corvella
