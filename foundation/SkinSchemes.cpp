/*
 * Colours a button by walking a fixed table that maps each property name to a palette slot, with
 * one slot column for toolbars and one for dialogs. The values are copied from SkinPalette at the
 * time of the call, so the palette must be loaded first and the scheme applied again after a skin
 * change.
 */
#include "SkinSchemes.h"

#include "Mmain.h"
#include "component/ComponentHost.h"

namespace foundation {

namespace {
struct Assignment {
    // For example, with skin 1 ColorPnormal becomes 0xE0E0E0 on a toolbar and 0xC6C6C6 in a
    // dialog.
    const char* property;
    PaletteSlot toolbar;
    PaletteSlot dialog;
};

// In the order the properties are assigned.
constexpr Assignment kScheme[] = {
    {"bordercolor", FrameColor, FrameColor},
    {"ColorFdown", ButtonHotCaptionColor, ButtonHotCaptionColor},
    {"ColorFmove", ButtonHotCaptionColor, ButtonHotCaptionColor},
    {"ColorFnormal", ButtonCaptionColor, ButtonCaptionColor},
    {"ColorTnormal", ButtonTextBackColor, ButtonHotTextBackColor},
    {"ColorPnormal", ButtonPictureBackColor, ButtonHotPictureBackColor},
    {"ColorTdown", ButtonHotTextBackColor, ButtonHotPictureBackColor},
    {"ColorTmove", ButtonHotTextBackColor, ButtonHotPictureBackColor},
    {"ColorPdown", ButtonHotPictureBackColor, ButtonHotTextBackColor},
    {"ColorPmove", ButtonHotPictureBackColor, ButtonHotTextBackColor},
};

void apply(QObject* button, bool toolbar) {
    for (const Assignment& a : kScheme)
        component::setProperty(button, QString::fromLatin1(a.property),
                               static_cast<int>(SkinPalette[toolbar ? a.toolbar : a.dialog]));
    // Dialog buttons keep the border style their form has set.
    if (toolbar)
        component::setProperty(button, QStringLiteral("BorderStyleOut"),
                               static_cast<int>(SkinPalette[ButtonBorderStyle]));
}
}  // namespace

void applyToolbarButtonScheme(QObject* button) { apply(button, true); }
void applyDialogButtonScheme(QObject* button) { apply(button, false); }

}  // namespace foundation
