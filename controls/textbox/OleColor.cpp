// Resolving colour values, system colours through the widget palette.
#include "OleColor.h"

namespace tessarin {

// The low byte is red and the third byte blue: 0x00C08040 gives red 0x40, green 0x80 and blue
// 0xC0. The unsigned cast keeps the shifts clear of the sign bit that system colour codes carry.
QColor rgbColor(int code) {
    const auto v = static_cast<unsigned>(code);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

QColor resolveColor(int code, const QPalette& pal) {
    if (!isSystemColor(code)) return rgbColor(code);
    // Only codes with the top bit set get here. The mask drops that bit but keeps 16 bits, not
    // just the index byte: 0x80000005 selects kColorWindow, while 0x80000105 matches no case and
    // gives black.
    switch (static_cast<unsigned>(code) & 0xFFFFu) {
    // Naming the Active group keeps the colour the same when the window loses focus; the inactive
    // captions and grey text name their own group.
    case kColorWindow: return pal.color(QPalette::Active, QPalette::Base);
    case kColorWindowText: return pal.color(QPalette::Active, QPalette::Text);
    case kColorMenu:
    case kColorBtnFace:
    case kColorActiveBorder:
    case kColorInactiveBorder:
    case kColorScrollBar: return pal.color(QPalette::Active, QPalette::Button);
    case kColorMenuText:
    case kColorBtnText: return pal.color(QPalette::Active, QPalette::ButtonText);
    case kColorBackground:
    case kColorAppWorkspace: return pal.color(QPalette::Active, QPalette::Dark);
    case kColorActiveCaption:
    case kColorHighlight: return pal.color(QPalette::Active, QPalette::Highlight);
    case kColorInactiveCaption: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case kColorCaptionText:
    case kColorHighlightText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case kColorInactiveCaptionText: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case kColorWindowFrame:
    case kColor3DDkShadow: return pal.color(QPalette::Active, QPalette::Shadow);
    case kColorBtnShadow: return pal.color(QPalette::Active, QPalette::Mid);
    case kColorGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case kColorBtnHighlight: return pal.color(QPalette::Active, QPalette::Light);
    case kColor3DLight: return pal.color(QPalette::Active, QPalette::Midlight);
    case kColorInfoText: return pal.color(QPalette::Active, QPalette::ToolTipText);
    case kColorInfoBk: return pal.color(QPalette::Active, QPalette::ToolTipBase);
    default: return QColor(Qt::black);
    }
}

}  // namespace tessarin
