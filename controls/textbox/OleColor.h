// Colour values as the controls take them: 0x00BBGGRR, or a system colour code with the top bit set.
#pragma once

#include <QColor>
#include <QPalette>

namespace tessarin {

// System colour indices used by this library (the low byte of a system colour code).
enum SystemColor : int {
    kColorScrollBar = 0,
    kColorBackground = 1,
    kColorActiveCaption = 2,
    kColorInactiveCaption = 3,
    kColorMenu = 4,
    kColorWindow = 5,
    kColorWindowFrame = 6,
    kColorMenuText = 7,
    kColorWindowText = 8,
    kColorCaptionText = 9,
    kColorActiveBorder = 10,
    kColorInactiveBorder = 11,
    kColorAppWorkspace = 12,
    kColorHighlight = 13,
    kColorHighlightText = 14,
    kColorBtnFace = 15,
    kColorBtnShadow = 16,
    kColorGrayText = 17,
    kColorBtnText = 18,
    kColorInactiveCaptionText = 19,
    kColorBtnHighlight = 20,
    kColor3DDkShadow = 21,
    kColor3DLight = 22,
    kColorInfoText = 23,
    kColorInfoBk = 24,
};

constexpr int systemColorCode(int index) { return static_cast<int>(0x80000000u | static_cast<unsigned>(index)); }
constexpr bool isSystemColor(int code) { return (static_cast<unsigned>(code) & 0x80000000u) != 0; }

// The plain RGB part of a colour value (the high byte is ignored).
QColor rgbColor(int code);
// The colour a value stands for: a system colour code is looked up in the
// palette (an unknown index gives black), anything else is plain RGB.
QColor resolveColor(int code, const QPalette& palette);

}  // namespace tessarin
