/*
 * Splits a colour number into channels, shifts them within limits and converts the number to a
 * QColor. ShiftColor works on the parts from SplitRGB, while toQColor masks the bytes itself.
 */
#include "DrumlaneColor.h"

#include <cstdint>

namespace drumlane {

RGBParts SplitRGB(int colour) {
    return {colour & 255, (colour & 0xFFFF) / 256, colour / 65536};
}

int ShiftColor(int colour, int amount) {
    if (amount == 0) return colour;
    RGBParts c = SplitRGB(colour);
    // ShiftColor(255, 100) takes red to 355, cut to 255, and green and blue to 100, giving
    // 0x6464FF.
    for (int* ch : {&c.red, &c.green, &c.blue}) {
        *ch += amount;
        if (amount > 0 && *ch > 255) *ch = 255;
        if (amount < 0 && *ch < 0) *ch = 0;
    }
    const std::int64_t v = std::int64_t(c.red) + std::int64_t(c.green) * 256 + std::int64_t(c.blue) * 65536;
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

QColor toQColor(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace drumlane
