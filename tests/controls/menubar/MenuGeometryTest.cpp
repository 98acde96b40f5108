// Menu geometry, fill plans, colours, icon choice by tag and access-key lookup, without a window.
#include <gtest/gtest.h>

#include <QPalette>

#include "MenuColor.h"
#include "MenuGeometry.h"

namespace {

using namespace corvella;

// Checks the menu code's calculations against fixed numbers: rectangles and sizes from
// MenuGeometry, line lists from selectionFill, colour arithmetic, image choice by tag and the
// answer to a typed access key. No painter or widget is involved, so a failure here points at the
// arithmetic and not at the drawing. Each parameterised suite runs one table of cases, and a
// case's name becomes part of the test's name. Rectangles built with ltrb have an exclusive right
// and bottom edge, and colours are integers with red in the low byte.
struct IconCase {
    const char* name;
    int ih, bw;
    QPoint want;  // for an item at (10, 30)
};
class IconPosition : public ::testing::TestWithParam<IconCase> {};
TEST_P(IconPosition, HalvesTruncate) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, MenuGeometry(c.ih, c.bw).iconPos(QRect(10, 30, 100, c.ih)));
}
// With a 24-pixel item and a 16-pixel bitmap the offset is (24 - 16) / 2 = 4, giving (14, 34). The
// odd bitmap pins how halves are dropped in each direction: x stays at 4, as 24 / 2 - 17 / 2 = 12
// - 8 does, while y falls to 3, as (24 - 17) / 2 does. Merging both into one formula would break
// that row.
const IconCase kIcons[] = {
    {"defaults", 24, 16, {14, 34}},
    {"smallerItem", 20, 16, {12, 32}},
    {"oddItem", 25, 16, {14, 34}},
    {"oddBitmap", 24, 17, {14, 33}},
    {"large", 30, 20, {15, 35}},
};
INSTANTIATE_TEST_SUITE_P(, IconPosition, ::testing::ValuesIn(kIcons),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuGeometry, ItemParts) {
    const MenuGeometry g(24, 16);
    const QRect item = ltrb(3, 27, 123, 51);
    EXPECT_EQ(ltrb(3, 27, 27, 51), g.iconColumn(item));
    EXPECT_EQ(ltrb(27, 27, 123, 51), g.textPart(item));
    EXPECT_EQ(ltrb(3, 27, 27, 51), g.iconCell(item));
    // The text part starts at 27; the text itself is inset by 4 on the left and 8 on the right and
    // moved one row down, so 27 + 4 = 31 and 123 - 8 = 115. The two calls below start from the
    // whole item, without the icon column, and the last one adds a further pixel right and down.
    EXPECT_EQ(ltrb(31, 28, 115, 52), g.textRect(item, true, false));
    EXPECT_EQ(ltrb(3, 28, 123, 52), g.textRect(item, false, false));
    EXPECT_EQ(ltrb(4, 29, 123, 53), g.textRect(item, false, true));
    // The separator starts one pixel right of the icon column (27 + 1) and half an item down (27 +
    // 12 = 39).
    EXPECT_EQ(ltrb(28, 39, 123, 51), g.separatorLine(item));
}

struct HighlightCase {
    const char* name;
    bool hotBar, hasIcon;
    int border;
    QRect want;
};
class Highlight : public ::testing::TestWithParam<HighlightCase> {};
TEST_P(Highlight, StartsWhereTheStyleSays) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, MenuGeometry(24, 16).highlightRect(ltrb(0, 0, 100, 24), c.hotBar, c.hasIcon, c.border));
}
// Borders 4 and 5 draw a cell around the icon, so the highlight begins one pixel after the
// 24-pixel column, at 25. Without an icon there is no cell and the full width is used. A hot bar
// item leaves its top row free.
const HighlightCase kHighlights[] = {
    {"flat", false, true, 1, ltrb(0, 0, 100, 24)},
    {"raisedCellWithIcon", false, true, 4, ltrb(25, 0, 100, 24)},
    {"sunkenCellWithIcon", false, true, 5, ltrb(25, 0, 100, 24)},
    {"raisedCellNoIcon", false, false, 4, ltrb(0, 0, 100, 24)},
    {"hotBar", true, false, 1, ltrb(0, 1, 100, 24)},
};
INSTANTIATE_TEST_SUITE_P(, Highlight, ::testing::ValuesIn(kHighlights),
                         [](const auto& i) { return std::string(i.param.name); });

struct MeasureCase {
    const char* name;
    int ih, bw;
    SystemMetrics m;
    int tw;
    QSize popup, bar;
    int popupExtent, barExtent;
};
class Measure : public ::testing::TestWithParam<MeasureCase> {};
TEST_P(Measure, ReportedAndShownSizes) {
    const auto& c = GetParam();
    const MenuGeometry g(c.ih, c.bw, c.m);
    EXPECT_EQ(c.popup, g.measurePopupItem(c.tw));
    EXPECT_EQ(c.bar, g.measureBarItem(c.tw));
    EXPECT_EQ(c.popupExtent, g.popupItemExtent(c.tw));
    EXPECT_EQ(c.barExtent, g.barItemExtent(c.tw));
}
// For the first row 45 + 50 - (15 - 1) = 81 is reported and 81 + 14 = 95 is shown; a bar item
// reports only its text width, so 50 becomes 64. The 45 holds for 24-pixel items with 16-pixel
// bitmaps; with 32 and 24 it is 61, hence 61 + 50 - 14 = 97. The check width is the middle number
// of the metrics.
const MeasureCase kMeasures[] = {
    // 45 + tw - (check - 1) reported; the system adds its check width back.
    {"defaults", 24, 16, {20, 15, 19}, 50, {81, 24}, {50, 24}, 95, 64},
    {"withShortcutText", 24, 16, {20, 15, 19}, 120, {151, 24}, {120, 24}, 165, 134},
    {"narrowCheck", 24, 16, {19, 13, 18}, 50, {83, 24}, {50, 24}, 95, 62},
    {"bigIcons", 32, 24, {20, 15, 19}, 50, {97, 32}, {50, 32}, 111, 64},
};
INSTANTIATE_TEST_SUITE_P(, Measure, ::testing::ValuesIn(kMeasures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuGeometry, SeparatorIsHalfABarRow) {
    // Half of 20 is 10, and below half of 19 is 9 because the fraction is dropped.
    EXPECT_EQ(QSize(0, 10), MenuGeometry(24, 16, {20, 15, 19}).measureSeparator());
    EXPECT_EQ(QSize(0, 9), MenuGeometry(24, 16, {19, 13, 18}).measureSeparator());
}

TEST(MenuGeometry, PopupFrame) {
    const MenuGeometry g(24, 16);
    const auto raised = g.popupFrame(100, 80, false);
    // The size is asserted, not just expected, because the following lines index into the vector.
    ASSERT_EQ(3u, raised.size());
    // The band covers the whole inner area and has to come first: the two column fills are laid
    // over it and leave just a two-pixel ring visible.
    EXPECT_EQ(ltrb(1, 1, 99, 79), raised[0].rect);
    EXPECT_EQ(FrameFill::Colour::Band, raised[0].colour);
    EXPECT_EQ(ltrb(3, 3, 27, 77), raised[1].rect);
    EXPECT_EQ(ltrb(27, 3, 97, 77), raised[2].rect);
    // A flat frame has no band, so its columns reach out to pixel 1. The split between icon and
    // text stays at x = 27 in both frames, which makes the flat icon column 26 wide instead of 24.
    const auto flat = g.popupFrame(100, 80, true);
    ASSERT_EQ(2u, flat.size());
    EXPECT_EQ(ltrb(1, 1, 27, 79), flat[0].rect);
    EXPECT_EQ(ltrb(27, 1, 99, 79), flat[1].rect);
}

struct FillCase {
    const char* name;
    int style;
    QRect rect;
    FillPlan::Base base;
    size_t lines;
    // The divisor of the gradient steps, not the number of lines: a 30-column fill has steps 0 to
    // 29 of 30, so its last line stops just short of the end colour.
    int n;  // of the first line
    QPoint lastFrom;
};
class SelectionFill : public ::testing::TestWithParam<FillCase> {};
TEST_P(SelectionFill, Lines) {
    const auto& c = GetParam();
    const FillPlan plan = selectionFill(c.style, c.rect);
    EXPECT_EQ(c.base, plan.base);
    ASSERT_EQ(c.lines, plan.lines.size());
    // front() and back() are undefined on an empty vector, and solid or unknown styles give no
    // lines.
    if (c.lines == 0) return;
    EXPECT_EQ(c.n, plan.lines.front().n);
    EXPECT_EQ(c.lastFrom, plan.lines.back().p1);
}
// The middle fills keep the End base where no line falls. By rows, 11 lines from each edge make
// 22, the last at 23 - 10 = 13, so rows 11 and 12 show the base. By columns, 44 from each side
// make 88, the last at 99 - 43 = 56. An unknown or negative style has neither base nor lines, so
// nothing is painted.
const FillCase kFills[] = {
    {"solid", 0, ltrb(0, 0, 100, 24), FillPlan::Base::Start, 0, 0, {}},
    {"leftRight", 1, ltrb(0, 0, 30, 24), FillPlan::Base::None, 30, 30, {29, 0}},
    {"topBottom", 2, ltrb(0, 0, 30, 24), FillPlan::Base::None, 24, 24, {0, 23}},
    // round(72 / 7) = 10: rows 0..10 from each edge
    {"toMiddleRows", 3, ltrb(0, 0, 100, 24), FillPlan::Base::End, 22, 10, {0, 13}},
    // round(300 / 7) = 43: columns 0..43 from each side
    {"toMiddleColumns", 4, ltrb(0, 0, 100, 24), FillPlan::Base::End, 88, 43, {56, 0}},
    {"unknown", 7, ltrb(0, 0, 100, 24), FillPlan::Base::None, 0, 0, {}},
    {"negative", -1, ltrb(0, 0, 100, 24), FillPlan::Base::None, 0, 0, {}},
};
INSTANTIATE_TEST_SUITE_P(, SelectionFill, ::testing::ValuesIn(kFills),
                         [](const auto& i) { return std::string(i.param.name); });

struct GradientCase {
    const char* name;
    int start, end, i, n, want;
};
class Gradient : public ::testing::TestWithParam<GradientCase> {};
TEST_P(Gradient, RoundsHalfToEven) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, gradientColor(c.start, c.end, c.i, c.n));
}
// Each channel is blended on its own: halfway from 0 to 0x0A1400 gives 0x05 and 0x0A. A falling
// channel works the same way, 255 - 255 / 3 = 170 = 0xAA.
const GradientCase kGradients[] = {
    {"first", 0x102030, 0xFFFFFF, 0, 10, 0x102030},
    {"last", 0x102030, 0xFFFFFF, 10, 10, 0xFFFFFF},
    {"halfDown", 0, 10, 1, 4, 2},     // 2.5 -> 2
    {"halfUp", 0, 10, 3, 4, 8},       // 7.5 -> 8
    {"eachChannel", 0x000000, 0x0A1400, 1, 2, 0x050A00},
    {"downward", 0xFF, 0x00, 1, 3, 0xAA},
};
INSTANTIATE_TEST_SUITE_P(, Gradient, ::testing::ValuesIn(kGradients),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuColor, SplitRGB) {
    const Rgb16 c = SplitRGB(0x123456);
    EXPECT_EQ(0x56, c.red);
    EXPECT_EQ(0x34, c.green);
    EXPECT_EQ(0x12, c.blue);
    // With the top bit set the value is negative, and blue comes from a division that truncates
    // towards zero: -2147483633 / 65536 is -32767. An arithmetic right shift would give -32768
    // instead.
    const Rgb16 s = SplitRGB(int(0x8000000F));
    EXPECT_EQ(15, s.red);
    EXPECT_EQ(0, s.green);
    EXPECT_EQ(-32767, s.blue);
}

struct SysCase {
    const char* name;
    int number;
    QPalette::ColorRole role;
};
class SystemColour : public ::testing::TestWithParam<SysCase> {};
TEST_P(SystemColour, ComesFromThePalette) {
    QPalette pal;
    const QColor c(0x12, 0x34, 0x56);
    pal.setColor(QPalette::Active, GetParam().role, c);
    // The top bit marks a system colour number, which is looked up in the palette. The result has
    // the bytes in the other order than the usual RRGGBB notation: red 0x12 ends up lowest.
    EXPECT_EQ(0x563412, translateColor(int(0x80000000) | GetParam().number, pal));
}
const SysCase kSystem[] = {
    {"menu", 4, QPalette::Window},          {"menuText", 7, QPalette::WindowText},
    {"highlight", 13, QPalette::Highlight}, {"buttonFace", 15, QPalette::Button},
    {"buttonShadow", 16, QPalette::Dark},   {"highlight3D", 20, QPalette::Light},
    {"light3D", 22, QPalette::Midlight},
};
INSTANTIATE_TEST_SUITE_P(, SystemColour, ::testing::ValuesIn(kSystem),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuColor, PlainColoursStayAndUnknownNumbersAreBlack) {
    EXPECT_EQ(0x123456, translateColor(0x123456, QPalette()));
    EXPECT_EQ(0, translateColor(int(0x800000FE), QPalette()));
}

struct TagCase {
    const char* name;
    const char* text;
    QStringList tags;
    int want;
};
class ButtonIndex : public ::testing::TestWithParam<TagCase> {};
TEST_P(ButtonIndex, TagBeginsTheCaption) {
    EXPECT_EQ(GetParam().want, GetButtonIndex(QString::fromUtf8(GetParam().text), GetParam().tags));
}
// The compared length starts from the shorter text and is carried from tag to tag without growing
// again. In the second row "Xy" cuts it to 2, so "Open" then matches "Opera" on "Op" alone. An
// empty tag or caption cuts it to 0, and the tag being compared matches at once. Tag order
// therefore affects the result.
const TagCase kTags[] = {
    {"shortTagFirst", "Opera", {"OP", "Open"}, 0},
    {"lengthOnlyShrinks", "Opera", {"Xy", "Open"}, 1},
    {"caseIgnored", "save as", {"SAVE"}, 0},
    {"accessKeyPartOfText", "&New\tCtrl+N", {"&Open", "&New"}, 1},
    {"chinese", "新建(&N)", {"打开", "新建"}, 1},
    {"noMatch", "Save", {"Open", "Print"}, -1},
    {"emptyTagMatchesAll", "Save", {"", "Save"}, 0},
    {"emptyTextMatchesFirst", "", {"A", "B"}, 0},
    {"noImages", "Open", {}, -1},
};
INSTANTIATE_TEST_SUITE_P(, ButtonIndex, ::testing::ValuesIn(kTags),
                         [](const auto& i) { return std::string(i.param.name); });

struct CharCase {
    const char* name;
    char ch;
    int highlighted;
    int want;
};
class MenuChar : public ::testing::TestWithParam<CharCase> {};
TEST_P(MenuChar, AnswersTheTypedKey) {
    // The empty text keeps its place in the numbering, so Save answers with position 3, not 2.
    const QStringList texts = {QStringLiteral("&Open"), QString(), QStringLiteral("&Options"),
                               QStringLiteral("&Save\tCtrl+S"), QStringLiteral("Pr&int")};
    EXPECT_EQ(GetParam().want, MenuCharLookup(QLatin1Char(GetParam().ch), texts, GetParam().highlighted).code());
}
// The high word is the action, 3 to select and 2 to execute, and the low word the item's position.
// A key shared by Open and Options only selects: the highlighted item if it has that key,
// otherwise the first one. 0 means no item has the key.
const CharCase kChars[] = {
    {"sharedSelectsFirst", 'o', -1, (3 << 16) | 0},
    {"sharedKeepsHighlighted", 'o', 2, (3 << 16) | 2},
    {"sharedHighlightElsewhere", 'O', 3, (3 << 16) | 0},
    {"uniqueExecutes", 's', -1, (2 << 16) | 3},
    {"keyInsideText", 'I', -1, (2 << 16) | 4},
    {"nothingPassesOn", 'x', 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, MenuChar, ::testing::ValuesIn(kChars),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MenuGeometry, ItemTextSplitsAtFirstTab) {
    const ItemText t = splitItemText(QStringLiteral("&Open\tCtrl+O\tx"));
    EXPECT_EQ(QStringLiteral("&Open"), t.label);
    // Only the first tab separates; a later one stays inside the shortcut text.
    EXPECT_EQ(QStringLiteral("Ctrl+O\tx"), t.shortcut);
    EXPECT_TRUE(splitItemText(QStringLiteral("Plain")).shortcut.isEmpty());
}

}  // namespace
