// Skin palette, colour helpers, the start-up settings and the shading of the login strip.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Chrome.h"
#include "Mmain.h"
#include "Modini.h"
#include "ProgramFixture.h"

using namespace foundation;

namespace {

struct SplitCase {
    const char* name;
    std::int32_t colour;
    RGB16 want;
};

const SplitCase kSplits[] = {
    {"blueish", 0x9C3801, {1, 56, 156}},
    {"white", 0xFFFFFF, {255, 255, 255}},
    {"black", 0, {0, 0, 0}},
    {"systemColourGivesNegativeBlue", static_cast<std::int32_t>(0x80000016u), {22, 0, -32767}},
};

class Split : public ::testing::TestWithParam<SplitCase> {};
TEST_P(Split, Channels) { EXPECT_EQ(GetParam().want, SplitRGB(GetParam().colour)); }
INSTANTIATE_TEST_SUITE_P(, Split, ::testing::ValuesIn(kSplits), [](const auto& i) { return std::string(i.param.name); });

constexpr std::int32_t rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

struct ShiftCase {
    const char* name;
    std::int32_t colour;
    int delta;
    std::int32_t want;
};

const ShiftCase kShifts[] = {
    {"whiteUp", 0xFFFFFF, 10, 0xFFFFFF},
    {"blackDown", 0, -20, 0},
    {"zeroDelta", 0x123456, 0, 0x123456},
    {"skin3GradientUp60", rgb(128, 208, 0), 60, rgb(188, 255, 60)},
    {"skin2GradientUp60", rgb(111, 186, 242), 60, rgb(171, 246, 255)},
    {"skin2GradientDown20", rgb(111, 186, 242), -20, rgb(91, 166, 222)},
};

class Shift : public ::testing::TestWithParam<ShiftCase> {};
TEST_P(Shift, ClampsTowardTheStep) { EXPECT_EQ(GetParam().want, ShiftColor(GetParam().colour, GetParam().delta)); }
INSTANTIATE_TEST_SUITE_P(, Shift, ::testing::ValuesIn(kShifts), [](const auto& i) { return std::string(i.param.name); });

TEST(Palette, EachSkinFillsAllSlotsAndOtherNumbersKeepThePalette) {
    SetSkinColors(1);
    EXPECT_EQ(0x404040, SkinPalette[FrameColor]);
    EXPECT_EQ(static_cast<std::int32_t>(0x80000016u), SkinPalette[MenuTextBackColor]);
    SetSkinColors(2);
    EXPECT_EQ(0x9C3801, SkinPalette[FrameColor]);
    EXPECT_EQ(static_cast<std::int32_t>(0x8000000Du), SkinPalette[MenuIconColor]);
    const auto skin2 = SkinPalette;
    SetSkinColors(7);
    EXPECT_EQ(skin2, SkinPalette);
    SetSkinColors(0);
    EXPECT_EQ(skin2, SkinPalette);
    SetSkinColors(3);
    EXPECT_EQ(0x004000, SkinPalette[FrameColor]);
    EXPECT_EQ(0xC0FFFF, SkinPalette[SelectedButtonColor]);
    for (int s = 1; s <= 3; ++s) {
        SetSkinColors(s);
        EXPECT_EQ(21, SkinPalette[BandHeight]);
        EXPECT_EQ(0xFFFFFF, SkinPalette[ButtonHotTextBackColor]);
        EXPECT_EQ(0, SkinPalette[ButtonCaptionColor]);
        EXPECT_EQ(0, SkinPalette[ButtonBorderStyle]);
    }
}

struct SettingsCase {
    const char* name;
    const char* skinid;
    const char* listindex;
    int wantSkin;
    int wantList;
    std::int32_t wantFrame;
};

// A skin number outside 1..3 (or none) falls back to the first skin.
const SettingsCase kSettings[] = {
    {"skin2list2", "2", "2", 2, 2, 0x9C3801},
    {"skin3", "3", "1", 3, 1, 0x004000},
    {"fractionRoundsDown", "2.9", "1.5", 2, 1, 0x9C3801},
    {"skin4FallsBack", "4", "1", 1, 1, 0x404040},
    {"skin0FallsBack", "0", "1", 1, 1, 0x404040},
    {"notANumber", "abc", "", 1, 0, 0x404040},
    {"missing", "", "", 1, 0, 0x404040},
};

class StartupSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(StartupSettings, AreLoaded) {
    testsupport::ProgramFixture fx(false);
    const SettingsCase& c = GetParam();
    WriteIni("system", "skinid", c.skinid, fx.settings());
    WriteIni("system", "listindex", c.listindex, fx.settings());
    WriteIni("system", "hname", "", fx.settings());
    SkinPalette.fill(0);
    LoadSkinId();
    LoadHospitalName();
    LoadListIndex();
    EXPECT_EQ(c.wantSkin, SkinId);
    EXPECT_EQ(c.wantList, ListMode);
    EXPECT_EQ(c.wantFrame, SkinPalette[FrameColor]);
    EXPECT_EQ(QString(), HospitalName);
}

INSTANTIATE_TEST_SUITE_P(, StartupSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Chrome, ShadeEndsExactlyAtBothColoursAndRoundsHalfToEven) {
    const std::int32_t a = 0xA0A0A0, b = 0xF8F8F8;
    EXPECT_EQ(b, shadeColor(a, b, 0, 20));
    EXPECT_EQ(a, shadeColor(a, b, 20, 20));
    // d = 160 - 248 = -88; 1/16 of it is -5.5, which rounds to the even -6.
    EXPECT_EQ(rgb(242, 242, 242), shadeColor(a, b, 1, 16));
}

TEST(Chrome, LoginStripRowsFollowTheSkin) {
    SetSkinColors(2);
    const int w = 40, h = 62;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::magenta);  // the strip's back colour shows in row 0
    {
        QPainter p(&img);
        paintLoginTitleStrip(p, w, h);
    }
    EXPECT_EQ(QColor(Qt::magenta).rgb(), img.pixel(5, 0));
    EXPECT_EQ(colorOf(SkinPalette[GradientColorA]).rgb(), img.pixel(5, h - 2));
    EXPECT_EQ(colorOf(SkinPalette[FrameColor]).rgb(), img.pixel(5, h - 1));
    EXPECT_EQ(colorOf(shadeColor(SkinPalette[GradientColorA], SkinPalette[GradientColorB], 1, h - 2)).rgb(),
              img.pixel(5, 1));
}

}  // namespace
