// Colour shades and drawing of the scroll bar on an image, without a window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "DrumlaneColor.h"
#include "ScrollBarPainter.h"

namespace {

using namespace drumlane;

// Background colour of each test image, unlike the shades the cases expect, so a pixel that
// nothing has painted can be told from a painted one.
constexpr int kUntouched = 0x123456;

// Packs a pixel with red in the low byte and blue in the third, the order in which the control's
// colour numbers are written. Pure red therefore reads as 0x0000FF, not as QRgb's 0xFF0000.
int px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(toQColor(kUntouched));
    return img;
}

struct SplitCase {
    const char* name;
    int colour;
    int red, green, blue;
};
class SplitRGBTest : public ::testing::TestWithParam<SplitCase> {};
TEST_P(SplitRGBTest, Channels) {
    const auto& c = GetParam();
    const RGBParts p = SplitRGB(c.colour);
    EXPECT_EQ(c.red, p.red);
    EXPECT_EQ(c.green, p.green);
    EXPECT_EQ(c.blue, p.blue);
}
// The system code has its top bit set, so it is the negative int -2147483633. Division by 65536
// truncates toward zero and gives a blue of -32767, where an arithmetic right shift would give
// -32768. The part is neither masked nor limited to a byte.
const SplitCase kSplitCases[] = {
    {"plain", 0x332211, 0x11, 0x22, 0x33},
    {"white", 0xFFFFFF, 255, 255, 255},
    {"system_code", static_cast<int>(0x8000000F), 15, 0, -32767},
};
INSTANTIATE_TEST_SUITE_P(, SplitRGBTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct ShiftCase {
    const char* name;
    int colour, amount, want;
};
class ShiftColorTest : public ::testing::TestWithParam<ShiftCase> {};
TEST_P(ShiftColorTest, LimitsEachChannel) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, ShiftColor(c.colour, c.amount));
}
// Each channel is shifted and held within 0..255 by itself, with no carry into its neighbour.
// White darkened by 200 has 255 - 200 = 55 = 0x37 in each channel; 0x102030 less 0x20 keeps only
// the low byte, 0x30 - 0x20 = 0x10. An amount of 0 must return the number as it came, because
// limiting the channels of a system code would destroy it.
const ShiftCase kShiftCases[] = {
    {"red_lighter", 0x0000FF, 200, 0xC8C8FF},
    {"red_darker", 0x0000FF, -200, 0x000037},
    {"white_lighter", 0xFFFFFF, 50, 0xFFFFFF},
    {"white_darker", 0xFFFFFF, -200, 0x373737},
    {"each_channel_apart", 0x102030, -0x20, 0x000010},
    {"zero_unchanged", 0x123456, 0, 0x123456},
    {"system_code_unchanged_by_zero", static_cast<int>(0x8000000F), 0, static_cast<int>(0x8000000F)},
};
INSTANTIATE_TEST_SUITE_P(, ShiftColorTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct ArrowCase {
    const char* name;
    int w, h, part;
    bool vertical;
    int wantPixels;
    int widestLine;  // row (vertical) or column (horizontal) of the widest line
    int widest;
};
class ArrowButton : public ::testing::TestWithParam<ArrowCase> {};
TEST_P(ArrowButton, LinesGrowTwoPixelsEach) {
    const auto& c = GetParam();
    // Fill and arrow differ from each other and from both edge colours, so that counting pixels
    // equal to kArrow counts the glyph alone.
    constexpr int kFill = 0x00FF00;
    constexpr int kArrow = 0xFF0000;
    QImage img = canvas(c.w, c.h);
    {
        // The inner scope ends the painter before the pixels are read, so the drawing is finished
        // by then.
        QPainter p(&img);
        DrawArrowButton(p, Rect{0, 0, c.w, c.h}, kFill, kArrow, c.part, c.vertical);
    }
    int total = 0;
    int widest = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            if (px(img, x, y) != kArrow) continue;
            ++total;
            // The widest line is a row on a vertical bar and a column on a horizontal one, hence
            // the choice of coordinate.
            if ((c.vertical ? y : x) == c.widestLine) ++widest;
        }
    EXPECT_EQ(c.wantPixels, total);
    EXPECT_EQ(c.widest, widest);
    // Raised soft edge: light top-left, dark bottom-right (the dark one drawn last).
    EXPECT_EQ(kBtnHighlight, px(img, 0, 0));
    EXPECT_EQ(k3DDkShadow, px(img, c.w - 1, c.h - 1));
    EXPECT_EQ(k3DDkShadow, px(img, c.w - 1, 0));
    EXPECT_EQ(k3DDkShadow, px(img, 0, c.h - 1));
    // The 3 x 3 button is left out here; the button 5 thick is still checked, so it must be filled
    // although it has no arrow.
    if (c.w > 4 && c.h > 4) {
        EXPECT_EQ(kFill, px(img, 1, 1));
    }
}
const ArrowCase kArrowCases[] = {
    {"up_17", 17, 17, 1, true, 20, 10, 8},
    {"down_17", 17, 17, 2, true, 20, 7, 8},
    {"left_17", 17, 17, 1, false, 20, 10, 8},
    {"right_17", 17, 17, 2, false, 20, 7, 8},
    {"up_16_wide", 17, 16, 1, true, 20, 10, 8},
    {"six_thick", 17, 6, 1, true, 2, 3, 2},
    {"five_thick_no_arrow", 17, 5, 1, true, 0, 0, 0},
    {"tiny_no_arrow", 3, 3, 2, true, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, ArrowButton, ::testing::ValuesIn(kArrowCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A bar 17 x 100 (or 100 x 17) with buttons of 16 and the thumb at 46..54.
ScrollBarGeometry sample(bool vertical, int along = 100) {
    ScrollBarGeometry g;
    g.LayoutButtons(vertical ? 17 : along, vertical ? along : 17, vertical, 16);
    // The thumb fields are set even for a length of 39, where 39 - 32 = 7 pixels are too few for a
    // thumb. The null_track case relies on that: its pixel at 20 lies in the null track 16..23.
    g.thumbLen = 8;
    g.thumbPos = 46;
    g.LayoutTrack();
    return g;
}

// One look and the single pixel that shows its effect. An empty look means the classic style on a
// red base, 0x0000FF. The last two fields have defaults, so rows for the vertical bar of 100 can
// omit them.
struct DrawCase {
    const char* name;
    ScrollBarLook look;
    QPoint at;  // on the vertical bar unless horizontal
    int want;
    bool horizontal = false;
    int along = 100;
};
class DrawBar : public ::testing::TestWithParam<DrawCase> {};
// The expected shades are the base shifted by fixed amounts. Classic tracks take +200, or +100
// while pressed; faces take +50 pressed and +100 hot; arrows take -200, or -100 while pressed.
// Flat faces take +20 pressed and +50 hot; frames and glyphs take -100, and the pressed glyph -50.
// For red, -100 gives 255 - 100 = 0x9B.
TEST_P(DrawBar, ShadesFromTheBaseColour) {
    const auto& c = GetParam();
    const ScrollBarGeometry g = sample(!c.horizontal, c.along);
    QImage img = canvas(c.horizontal ? c.along : 17, c.horizontal ? 17 : c.along);
    {
        QPainter p(&img);
        DrawScrollBar(p, g, c.look);
    }
    EXPECT_EQ(c.want, px(img, c.at.x(), c.at.y()));
}
// In the 17 x 16 top button the arrow's widest line is row 10, columns 4 to 11.
const DrawCase kDrawCases[] = {
    {"classic_button_face", {}, {3, 3}, 0x0000FF},
    {"classic_arrow", {}, {8, 10}, 0x000037},
    {"classic_bottom_arrow", {}, {8, 90}, 0x000037},
    {"classic_button_edge", {}, {0, 0}, kBtnHighlight},
    {"classic_tl_track", {}, {8, 30}, 0xC8C8FF},
    {"classic_br_track", {}, {8, 70}, 0xC8C8FF},
    {"classic_tl_track_pressed", {.tlTrackDown = true}, {8, 30}, 0x6464FF},
    {"classic_br_track_pressed", {.brTrackDown = true}, {8, 70}, 0x6464FF},
    {"classic_thumb_face", {}, {8, 50}, 0x0000FF},
    {"classic_thumb_top_edge", {}, {8, 46}, kBtnHighlight},
    {"classic_thumb_bottom_edge", {}, {8, 53}, k3DDkShadow},
    {"classic_thumb_same_when_hot", {.thumbHot = true}, {8, 50}, 0x0000FF},
    {"classic_pressed_face", {.tlButtonDown = true}, {3, 3}, 0x3232FF},
    {"classic_pressed_arrow", {.tlButtonDown = true}, {8, 10}, 0x00009B},
    {"classic_hot_face", {.brButtonHot = true}, {3, 90}, 0x6464FF},
    {"classic_hot_wins_over_pressed", {.tlButtonDown = true, .tlButtonHot = true}, {3, 3}, 0x6464FF},
    {"white_arrow", {.bgColor = 0xFFFFFF}, {8, 10}, 0x373737},
    {"white_track", {.bgColor = 0xFFFFFF}, {8, 30}, 0xFFFFFF},
    {"flat_face", {.style = sFlat}, {3, 3}, 0x0000FF},
    {"flat_frame", {.style = sFlat}, {0, 0}, 0x00009B},
    {"flat_glyph", {.style = sFlat}, {8, 10}, 0x00009B},
    {"flat_pressed_face", {.style = sFlat, .tlButtonDown = true}, {3, 3}, 0x1414FF},
    {"flat_pressed_glyph", {.style = sFlat, .tlButtonDown = true}, {8, 10}, 0x0000CD},
    {"flat_hot_face", {.style = sFlat, .brButtonHot = true}, {3, 90}, 0x3232FF},
    {"flat_thumb_face", {.style = sFlat}, {8, 50}, 0x0000FF},
    {"flat_thumb_frame", {.style = sFlat}, {8, 46}, 0x00009B},
    {"flat_track", {.style = sFlat}, {8, 30}, 0xC8C8FF},
    {"flat_left_glyph", {.style = sFlat}, {10, 4}, 0x00009B, true},
    {"flat_right_glyph", {.style = sFlat}, {84 + 6, 4}, 0x00009B, true},
    {"null_track", {}, {8, 20}, 0x0000FF, false, 39},
    {"unknown_style_paints_nothing", {.style = 2}, {3, 3}, kUntouched},
};
INSTANTIATE_TEST_SUITE_P(, DrawBar, ::testing::ValuesIn(kDrawCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
