// Process-wide state of Vastrel (settings read at start-up, the logged-in user,
// the skin palette) and the colour helpers.
#pragma once

#include <array>
#include <cstdint>
#include <QString>

namespace foundation {

// Palette slots.
enum PaletteSlot : int {
    BandHeight = 0,
    FrameColor,
    GradientColorA,
    GradientColorB,
    StatusGradientA,
    StatusGradientB,
    FormBackColor,
    ToolbarBackColor,
    PanelBackColor,
    MenuIconColor,
    MenuTextBackColor,
    MenuSelectedColor,
    MenuSelectedBorder,
    ButtonTextBackColor,
    ButtonPictureBackColor,
    ButtonHotTextBackColor,
    ButtonHotPictureBackColor,
    ButtonCaptionColor,
    ButtonHotCaptionColor,
    ButtonBorderStyle,
    SelectedButtonColor,
    PaletteSize
};

extern int SkinId;
extern QString HospitalName;
extern int ListMode;
extern std::array<std::int32_t, PaletteSize> SkinPalette;

extern QString CurrentUserId;
extern QString CurrentUserName;
extern std::array<bool, 8> UserRights;

// The one refusal for a command the user lacks right r for: "你没有…的权限，操作取消",
// naming the right's kind for viewing (0), editing (1) and received images (3).
QString rightRefusalText(int right);
// True when UserRights holds r; otherwise shows rightRefusalText(r) (information
// icon, title "提示") and returns false.
bool requireRight(int right);

struct RGB16 {
    std::int16_t red, green, blue;
    bool operator==(const RGB16&) const = default;
};

// Fills the palette for skin 1, 2 or 3; any other number leaves it as it is.
void SetSkinColors(int skin);
// Splits 0x00BBGGRR into its channels (blue by signed division, unmasked).
RGB16 SplitRGB(std::int32_t colour);
// Adds delta to each channel, clamping only toward the step's direction.
std::int32_t ShiftColor(std::int32_t colour, std::int32_t delta);

// Start-up readers of section "system" of options.ini.
void LoadSkinId();
void LoadHospitalName();
void LoadListIndex();

}  // namespace foundation
