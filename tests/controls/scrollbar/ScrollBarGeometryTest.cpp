// Layout, thumb size, value and position conversions and hit-testing, without a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "ScrollBarGeometry.h"

namespace drumlane {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Rect. A failed comparison then shows the four edges as left, top, right, bottom instead of raw
// bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace drumlane

namespace {

using drumlane::Rect;
using drumlane::ScrollBarGeometry;

// One bar size with the layout it must give. null is compared just where hasNull is set, so rows
// without a null track leave it empty.
struct LayoutCase {
    const char* name;
    int w, h;
    bool vertical;
    int bs;
    bool hasThumb, hasNull;
    Rect tl, br, null;
};
class ButtonLayout : public ::testing::TestWithParam<LayoutCase> {};
TEST_P(ButtonLayout, PlacesButtonsAndNullTrack) {
    const auto& c = GetParam();
    ScrollBarGeometry g;
    // A previous layout with a thumb leaves nothing behind.
    g.LayoutButtons(c.vertical ? 17 : 200, c.vertical ? 200 : 17, c.vertical, 16);
    // LayoutTrack reads thumbLen and thumbPos, so both are filled in before it runs. That gives
    // this earlier layout real track and thumb rectangles, which the next LayoutButtons call has
    // to clear.
    g.thumbLen = 20;
    g.thumbPos = 50;
    g.LayoutTrack();
    g.LayoutButtons(c.w, c.h, c.vertical, c.bs);
    EXPECT_EQ(c.hasThumb, g.hasThumb);
    EXPECT_EQ(c.hasNull, g.hasNullTrack);
    EXPECT_EQ(c.tl, g.tlButton);
    EXPECT_EQ(c.br, g.brButton);
    if (c.hasNull) {
        EXPECT_EQ(c.null, g.nullTrack);
    }
    // LayoutTrack is not called again after the second layout, so these rectangles can only be
    // empty if LayoutButtons itself resets them.
    if (!c.hasThumb) {
        EXPECT_TRUE(g.tlTrack.isEmpty());
        EXPECT_TRUE(g.brTrack.isEmpty());
        EXPECT_TRUE(g.thumb.isEmpty());
    }
}
const LayoutCase kLayoutCases[] = {
    {"vertical_room", 17, 100, true, 16, true, false, {0, 0, 17, 16}, {0, 84, 17, 100}, {}},
    {"horizontal_room", 100, 17, false, 16, true, false, {0, 0, 16, 17}, {84, 0, 100, 17}, {}},
    {"exact_fit", 17, 40, true, 16, true, false, {0, 0, 17, 16}, {0, 24, 17, 40}, {}},
    {"null_track", 17, 39, true, 16, false, true, {0, 0, 17, 16}, {0, 23, 17, 39}, {0, 16, 17, 23}},
    {"null_track_one_pixel", 17, 33, true, 16, false, true, {0, 0, 17, 16}, {0, 17, 17, 33}, {0, 16, 17, 17}},
    {"shared_odd", 17, 31, true, 16, false, true, {0, 0, 17, 15}, {0, 16, 17, 31}, {0, 15, 17, 16}},
    {"shared_even", 17, 30, true, 16, false, false, {0, 0, 17, 15}, {0, 15, 17, 30}, {}},
    {"shared_odd_horizontal", 31, 17, false, 16, false, true, {0, 0, 15, 17}, {16, 0, 31, 17}, {15, 0, 16, 17}},
    {"no_buttons", 17, 100, true, 0, true, false, {0, 0, 17, 0}, {0, 100, 17, 100}, {}},
    {"no_buttons_short", 17, 5, true, 0, false, true, {0, 0, 17, 0}, {0, 5, 17, 5}, {0, 0, 17, 5}},
    {"zero_length", 17, 0, true, 16, false, false, {0, 0, 17, 0}, {0, 0, 17, 0}, {}},
};
INSTANTIATE_TEST_SUITE_P(, ButtonLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The limit lies 250 beyond the bar across it and 25 beyond it along it: 17 + 250 = 267 and 100 +
// 25 = 125. The second layout reuses the object to show that the axes swap with the orientation.
TEST(DragLimit, WideAcrossAndShortAlong) {
    ScrollBarGeometry g;
    g.LayoutButtons(17, 100, true, 16);
    EXPECT_EQ((Rect{-250, -25, 267, 125}), g.dragLimit);
    g.LayoutButtons(100, 17, false, 16);
    EXPECT_EQ((Rect{-25, -250, 125, 267}), g.dragLimit);
}

struct ThumbSizeCase {
    const char* name;
    int bs;  // on a bar 100 long
    std::int64_t range;
    int largeChange;
    int want;
};
class ThumbSize : public ::testing::TestWithParam<ThumbSizeCase> {};
TEST_P(ThumbSize, FromRangeAndPage) {
    const auto& c = GetParam();
    ScrollBarGeometry g;
    g.LayoutButtons(17, 100, true, c.bs);
    EXPECT_EQ(c.want, g.ThumbSize(c.range, c.largeChange));
}
const ThumbSizeCase kThumbSizeCases[] = {
    {"raised_to_eight", 16, 100, 10, 8},  // 68 \ 11 = 6
    {"range_zero_fills_track", 16, 0, 10, 68},
    {"range_below_page", 16, 9, 10, 68},
    {"three_pages", 16, 100, 50, 22},
    {"five_pages", 16, 100, 25, 13},
    {"page_zero", 16, 100, 0, 8},
    {"divisor_zero", 16, -10, 10, 8},
    {"negative_range", 16, -50, 10, 8},
    {"negative_page", 16, 100, -10, 8},
    {"huge_range", 16, std::int64_t(1) << 32, 1, 8},
    {"no_buttons", 0, 1, 1, 50},
};
INSTANTIATE_TEST_SUITE_P(, ThumbSize, ::testing::ValuesIn(kThumbSizeCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A vertical bar 100 long with buttons of 16: the track runs from 16 to 84.
ScrollBarGeometry bar(int thumbLen, int thumbPos = 16) {
    ScrollBarGeometry g;
    g.LayoutButtons(17, 100, true, 16);
    g.thumbLen = thumbLen;
    g.thumbPos = thumbPos;
    // This comes last because it builds the track and thumb rectangles from the buttons and from
    // the two thumb fields set above.
    g.LayoutTrack();
    return g;
}

struct ToPosCase {
    const char* name;
    int thumbLen, value, min;
    std::int64_t range;
    int want;
};
class ValueToPos : public ::testing::TestWithParam<ToPosCase> {};
TEST_P(ValueToPos, PlacesTheThumb) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, bar(c.thumbLen).ValueToPos(c.value, c.min, c.range));
}
// The free length is 68 less the thumb, so 60 for a thumb of 8, and the position is 16 + 60 *
// (value - min) / range. Value 50 of 100 gives 16 + 30 = 46. Values outside the range are held at
// 16 or 76, and a zero range or zero free length gives the track's start.
const ToPosCase kToPosCases[] = {
    {"at_min", 8, 0, 0, 100, 16},
    {"at_max", 8, 100, 0, 100, 76},
    {"middle", 8, 50, 0, 100, 46},
    {"half_rounds_to_even_up", 8, 1, 0, 40, 18},    // 17.5
    {"half_rounds_to_even_down", 8, 3, 0, 40, 20},  // 20.5
    {"negative_min", 8, 0, -50, 100, 46},
    {"range_zero", 68, 7, 7, 0, 16},
    {"thumb_fills_track", 68, 50, 0, 100, 16},
    {"stored_value_below_min", 8, -20, 0, 100, 16},
    {"stored_value_above_max", 8, 500, 0, 100, 76},
};
INSTANTIATE_TEST_SUITE_P(, ValueToPos, ::testing::ValuesIn(kToPosCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct ToValueCase {
    const char* name;
    int thumbLen, thumbPos, min;
    std::int64_t range;
    int want;
};
class PosToValue : public ::testing::TestWithParam<ToValueCase> {};
TEST_P(PosToValue, ReadsTheThumb) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, bar(c.thumbLen, c.thumbPos).PosToValue(c.min, c.range));
}
// This is the inverse of ValueToPos: min + (thumbPos - 16) * range / 60, so position 46 gives 30 *
// 100 / 60 = 50. A thumb of 68 leaves no free length to divide by, and the result is then min.
const ToValueCase kToValueCases[] = {
    {"start", 8, 16, 0, 100, 0},
    {"end", 8, 76, 0, 100, 100},
    {"middle", 8, 46, 0, 100, 50},
    {"rounded", 8, 17, 0, 100, 2},  // 1.67
    {"half_to_even_down", 8, 17, 0, 30, 0},  // 0.5
    {"half_to_even_up", 8, 19, 0, 30, 2},  // 1.5
    {"negative_min", 8, 46, -50, 100, 0},
    {"no_free_length", 68, 16, 5, 100, 5},
};
INSTANTIATE_TEST_SUITE_P(, PosToValue, ::testing::ValuesIn(kToValueCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Neighbouring parts share an edge: the track ends at 46 where the thumb starts, and the thumb
// ends at 54 where the next track starts. Right and bottom are exclusive, so no pixel belongs to
// two parts.
TEST(LayoutTrack, PlacesTracksAroundTheThumb) {
    ScrollBarGeometry v = bar(8, 46);
    EXPECT_EQ((Rect{0, 16, 17, 46}), v.tlTrack);
    EXPECT_EQ((Rect{0, 46, 17, 54}), v.thumb);
    EXPECT_EQ((Rect{0, 54, 17, 84}), v.brTrack);

    ScrollBarGeometry h;
    h.LayoutButtons(100, 17, false, 16);
    h.thumbLen = 8;
    h.thumbPos = 46;
    h.LayoutTrack();
    EXPECT_EQ((Rect{16, 0, 46, 17}), h.tlTrack);
    EXPECT_EQ((Rect{46, 0, 54, 17}), h.thumb);
    EXPECT_EQ((Rect{54, 0, 84, 17}), h.brTrack);
}

struct HitCase {
    const char* name;
    bool vertical;
    QPoint p;  // (across, along)
    int want;
};
class HitTest : public ::testing::TestWithParam<HitCase> {};
TEST_P(HitTest, FindsThePart) {
    const auto& c = GetParam();
    ScrollBarGeometry g;
    g.LayoutButtons(c.vertical ? 17 : 100, c.vertical ? 100 : 17, c.vertical, 16);
    g.thumbLen = 8;
    g.thumbPos = 46;
    g.LayoutTrack();
    // The table gives points as (across, along), so a horizontal bar needs them swapped: {8, 30}
    // becomes x = 30, y = 8.
    const QPoint p = c.vertical ? c.p : QPoint(c.p.y(), c.p.x());
    EXPECT_EQ(c.want, g.HitTest(p));
}
// The codes are 1 and 2 for the buttons, 3 and 4 for the tracks, 5 for the thumb and 0 for a miss.
// Each vertical part is probed at its first and last pixel: the thumb 46..54 owns 46 and 53, while
// 54 already belongs to the track after it.
const HitCase kHitCases[] = {
    {"tl_button_first", true, {8, 0}, 1},   {"tl_button_last", true, {8, 15}, 1},
    {"tl_track_first", true, {8, 16}, 3},   {"tl_track_last", true, {8, 45}, 3},
    {"thumb_first", true, {8, 46}, 5},      {"thumb_last", true, {8, 53}, 5},
    {"br_track_first", true, {8, 54}, 4},   {"br_track_last", true, {8, 83}, 4},
    {"br_button_first", true, {8, 84}, 2},  {"br_button_last", true, {8, 99}, 2},
    {"below", true, {8, 100}, 0},           {"right_edge_excluded", true, {17, 50}, 0},
    {"last_column", true, {16, 50}, 5},     {"left_of_bar", true, {-1, 50}, 0},
    {"h_tl_button", false, {8, 3}, 1},      {"h_tl_track", false, {8, 30}, 3},
    {"h_thumb", false, {8, 50}, 5},         {"h_br_track", false, {8, 70}, 4},
    {"h_br_button", false, {8, 90}, 2},     {"h_below", false, {17, 50}, 0},
};
INSTANTIATE_TEST_SUITE_P(, HitTest, ::testing::ValuesIn(kHitCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
