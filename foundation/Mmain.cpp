/*
 * Holds the process-wide settings, user state and palette, which stay zero, empty or false until
 * they are filled. Each start-up loader reads one text from the settings file; the skin and list
 * numbers pass through wholeNumber, so malformed text never reaches the globals. The skin number
 * then selects a row of a fixed table that is copied into SkinPalette, while requireRight reads
 * the rights a login has stored.
 */
#include "Mmain.h"

#include <cmath>
#include <optional>

#include "Modini.h"
#include "ProgramFolder.h"
#include "dialogs/MessageBox.h"

namespace foundation {

int SkinId = 0;
QString HospitalName;
int ListMode = 0;
std::array<std::int32_t, PaletteSize> SkinPalette{};

QString CurrentUserId;
QString CurrentUserName;
std::array<bool, 8> UserRights{};

QString rightRefusalText(int right) {
    const char* kind = right == 0 ? "浏览报告" : right == 1 ? "编辑报告" : right == 3 ? "图像接收管理" : "此项操作";
    return QStringLiteral("你没有%1的权限，操作取消").arg(QString::fromUtf8(kind));
}

bool requireRight(int right) {
    // The range test must come before the index: a right outside 0 to 7 is refused like one the
    // user lacks.
    if (right >= 0 && right < int(UserRights.size()) && UserRights[right]) return true;
    dialogs::messageBox(rightRefusalText(right), dialogs::Icon::Information, dialogs::Buttons::Ok,
                        QStringLiteral("提示"));
    return false;
}

namespace {
constexpr std::int32_t kSys3DLight = static_cast<std::int32_t>(0x80000016u);
constexpr std::int32_t kSysHighlight = static_cast<std::int32_t>(0x8000000Du);

// The three skins, slot by slot.
constexpr std::int32_t kSkins[3][PaletteSize] = {
    {21, 0x404040, 0xA0A0A0, 0xF8F8F8, 0xA0A0A0, 0xF0F0F0, 0xC8C8C8, 0xE0E0E0, 0xF0F0F0, 0x909090, kSys3DLight,
     0x40D0FF, 0x404080, 0xE0E0E0, 0xE0E0E0, 0xFFFFFF, 0xC6C6C6, 0x000000, 0x000080, 0, 0xE6E6E6},
    {21, 0x9C3801, 0xF2BA6F, 0xFFF7EB, 0xF2BA6F, 0xFFEDD5, 0xEED8BA, 0xFFEAD0, 0xFDF1E7, kSysHighlight, kSys3DLight,
     0x90FF90, 0x006000, 0xFFEAD0, 0xFFEAD0, 0xFFFFFF, 0xF2BA6F, 0x000000, 0x802000, 0, 0xFFF7EB},
    {21, 0x004000, 0x00D080, 0xC0FFFF, 0x00D080, 0xA0FFF0, 0xE1F1E1, 0xA0FFF0, 0xD0F0F0, 0x009000, 0xFFFFFF,
     0xC0E0FF, 0x800080, 0xA0FFF0, 0xA0FFF0, 0xFFFFFF, 0x00E096, 0x000000, 0x800080, 0, 0xC0FFFF},
};

// A settings text as a whole number, rounded down; nullopt when it is no number.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Converting a double outside the int range is undefined, so such values, infinities and NaN
    // are rejected before the cast.
    if (!ok || !std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
    // Floor rounds towards minus infinity, where a plain cast would cut towards zero: "2.7" gives
    // 2, "-0.5" gives -1.
    return static_cast<int>(std::floor(d));
}
}  // namespace

void SetSkinColors(int skin) {
    if (skin < 1 || skin > 3) return;
    for (int i = 0; i < PaletteSize; ++i) SkinPalette[i] = kSkins[skin - 1][i];
}

// For example 0x9C3801 gives red 1, green 56 and blue 156. A system colour such as 0x80000016 is
// negative, and so is its blue.
RGB16 SplitRGB(std::int32_t colour) {
    return {static_cast<std::int16_t>(colour & 0xFF), static_cast<std::int16_t>((colour & 0xFFFF) / 256),
            static_cast<std::int16_t>(colour / 65536)};
}

// For example 0x9C3801 with delta -16 gives red 1 - 16, raised to 0, green 40 and blue 140, which
// is 0x8C2800.
std::int32_t ShiftColor(std::int32_t colour, std::int32_t delta) {
    std::int32_t ch[3] = {(colour & 0xFF) + delta, ((colour / 256) % 256) + delta, ((colour / 65536) % 256) + delta};
    for (auto& c : ch) {
        if (delta >= 1 && c > 255) c = 255;
        if (delta < 0 && c < 0) c = 0;
    }
    return ch[0] + 256 * ch[1] + 65536 * ch[2];
}

void LoadSkinId() {
    const auto n = wholeNumber(ReadIni(QStringLiteral("system"), QStringLiteral("skinid"), QString(), settingsFile()));
    // A missing or unknown skin number falls back to the first skin instead of
    // leaving every colour black.
    SkinId = (n && *n >= 1 && *n <= 3) ? *n : 1;
    SetSkinColors(SkinId);
}

void LoadHospitalName() {
    HospitalName = ReadIni(QStringLiteral("system"), QStringLiteral("hname"), QString(), settingsFile());
}

void LoadListIndex() {
    const auto n =
        wholeNumber(ReadIni(QStringLiteral("system"), QStringLiteral("listindex"), QString(), settingsFile()));
    // No range is checked here: a missing or non-numeric setting gives 0, but any other whole
    // number is kept as read.
    ListMode = n.value_or(0);
}

}  // namespace foundation
