// Colour values of the scroll bar (0x00BBGGRR, plain RGB) and the shades derived from them.
#pragma once

#include <QColor>

namespace drumlane {

struct RGBParts {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Red, green and blue of a colour value; a value with the top bit set gives a negative blue.
RGBParts SplitRGB(int colour);
// The colour with amount added to each channel, each limited to 0..255 in the direction of the shift.
int ShiftColor(int colour, int amount);
// The QColor of a colour value's low three bytes.
QColor toQColor(int colour);

// The system edge colours a raised edge is drawn with.
constexpr int kBtnHighlight = 0xFFFFFF;
constexpr int k3DDkShadow = 0x696969;

}  // namespace drumlane
