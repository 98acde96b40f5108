// The viewer's widget-free pipeline: windowing, colour tables, tools, subtraction, tiles.
#include <gtest/gtest.h>

#include <cmath>

#include "dicomviewer/ImagePipeline.h"
#include "dicomviewer/TileLayout.h"

using namespace dicomviewer;

namespace {

// A frame of 32-bit values (as a subtraction gives).
Frame monoFrame(int w, int h, std::vector<int32_t> values) {
    Frame f;
    f.width = w;
    f.height = h;
    f.wide = std::move(values);
    return f;
}

// A frame of stored 16-bit words, as decoded from a file.
Frame storedFrame(std::vector<int32_t> values, bool isSigned, double slope = 1, double intercept = 0) {
    Frame f;
    f.width = int(values.size());
    f.height = 1;
    f.isSigned = isSigned;
    f.slope = slope;
    f.intercept = intercept;
    for (int32_t v : values) f.mono.push_back(uint16_t(v));
    return f;
}

struct WindowCase {
    const char* name;
    double value;
    Window window;
    int want;
};
const WindowCase kWindowCases[] = {
    {.name = "belowIsBlack", .value = 0, .window = {100, 50}, .want = 0},
    {.name = "lowEdgeIsBlack", .value = 74.5, .window = {100, 51}, .want = 0},
    {.name = "aboveIsWhite", .value = 200, .window = {100, 50}, .want = 255},
    {.name = "centreIsMidGrey", .value = 99.5, .window = {100, 256}, .want = 128},
    {.name = "fullByteRange", .value = 200, .window = {128, 256}, .want = 200},
    {.name = "widthOneThreshold", .value = 10, .window = {10, 1}, .want = 255},
    {.name = "widthOneBelow", .value = 9, .window = {10, 1}, .want = 0},
    {.name = "negativeValues", .value = -1024, .window = {40, 400}, .want = 0},
};
class WindowByte : public ::testing::TestWithParam<WindowCase> {};
TEST_P(WindowByte, FollowsTheLinearFunction) {
    EXPECT_EQ(GetParam().want, windowByte(GetParam().value, GetParam().window));
}
INSTANTIATE_TEST_SUITE_P(, WindowByte, ::testing::ValuesIn(kWindowCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RenderWindow, AgreesWithTheByteFunction) {
    std::vector<int32_t> values;
    for (int v = -20; v < 300; ++v) values.push_back(v);
    const Frame f = monoFrame(int(values.size()), 1, values);
    for (const Window w : {Window{128, 256}, Window{100, 37}, Window{0.5, 2}, Window{50, 1}}) {
        const QImage image = renderFrame(f, w, 1);
        for (int x = 0; x < f.width; ++x)
            ASSERT_EQ(windowByte(values[x], w), qRed(image.pixel(x, 0))) << "value " << values[x];
    }
}

struct StoredCase {
    const char* name;
    std::vector<int32_t> stored;
    bool isSigned;
    double slope;
    double intercept;
};
const StoredCase kStoredCases[] = {
    {.name = "unsigned12Bits", .stored = {0, 100, 2047, 2048, 4095}, .isSigned = false, .slope = 1, .intercept = 0},
    {.name = "unsigned16Bits", .stored = {0, 32767, 32768, 65535}, .isSigned = false, .slope = 1, .intercept = 0},
    {.name = "signed", .stored = {-32768, -1000, -1, 0, 1, 32767}, .isSigned = true, .slope = 1, .intercept = 0},
    {.name = "rescaled", .stored = {0, 1000, 2000, 4095}, .isSigned = false, .slope = 2, .intercept = -1024},
};
class RenderStored : public ::testing::TestWithParam<StoredCase> {};
// Stored words go through one table of all words; it must agree with the value function,
// and a cached table must follow the window.
TEST_P(RenderStored, AgreesWithTheByteFunctionOfTheModalityValues) {
    const auto& c = GetParam();
    const Frame f = storedFrame(c.stored, c.isSigned, c.slope, c.intercept);
    WordColours cache;
    for (const Window w : {Window{2048, 4096}, Window{0, 2000}, Window{40000, 20000}, Window{100, 1}}) {
        const QImage image = renderFrame(f, w, 1, false, &cache);
        for (int x = 0; x < f.width; ++x) {
            const double value = std::lround(c.slope * c.stored[size_t(x)] + c.intercept);
            ASSERT_EQ(windowByte(value, w), qRed(image.pixel(x, 0))) << "stored " << c.stored[size_t(x)];
            EXPECT_EQ(int32_t(value), f.at(x, 0));
        }
    }
    const auto range = valueRange(f);
    ASSERT_TRUE(range);
    EXPECT_EQ(f.at(0, 0), range->first);
    EXPECT_EQ(f.at(f.width - 1, 0), range->second);
}
INSTANTIATE_TEST_SUITE_P(, RenderStored, ::testing::ValuesIn(kStoredCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SubtractFrames, StoredWordsGiveSignedDifferences) {
    const Frame a = storedFrame({4095, 0, 65535}, false);
    const Frame m = storedFrame({0, 4095, 0}, false);
    const auto diff = subtractFrames(a, m);
    ASSERT_TRUE(diff);
    EXPECT_EQ((std::vector<int32_t>{4095, -4095, 65535}), diff->wide);
    // The mean of stored words stays a stored word of the same kind.
    const auto avg = averageFrames({&a, &m});
    ASSERT_TRUE(avg);
    EXPECT_FALSE(avg->isWide());
    EXPECT_EQ(2048, avg->at(0, 0));
    EXPECT_EQ(32768, avg->at(2, 0));
}

struct TableCase {
    const char* name;
    int table;
    int inverseOf;
};
const TableCase kTableCases[] = {
    {.name = "grey", .table = -1, .inverseOf = 1},
    {.name = "enhanced", .table = -2, .inverseOf = 2},
};
class ColourTable : public ::testing::TestWithParam<TableCase> {};
TEST_P(ColourTable, NegativeIsTheSameTableReversed) {
    const auto inverted = colourTable(GetParam().table);
    const auto plain = colourTable(GetParam().inverseOf);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(plain[255 - i], inverted[i]) << i;
}
INSTANTIATE_TEST_SUITE_P(, ColourTable, ::testing::ValuesIn(kTableCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ColourTables, GreyAndEnhancedDiffer) {
    const auto grey = colourTable(1);
    const auto enhanced = colourTable(2);
    EXPECT_EQ(qRgb(0, 0, 0), grey[0]);
    EXPECT_EQ(qRgb(255, 255, 255), grey[255]);
    EXPECT_EQ(qRgb(255, 255, 255), enhanced[255]);
    EXPECT_NE(qRed(enhanced[100]), qBlue(enhanced[100]));  // coloured, not grey
}

TEST(RenderFrame, InvertedTableAndMonochrome1TurnPixels) {
    const Frame f = monoFrame(3, 1, {0, 64, 255});
    const Window w{128, 256};
    const QImage plain = renderFrame(f, w, 1);
    const QImage inverted = renderFrame(f, w, -1);
    const QImage mono1 = renderFrame(f, w, 1, true);
    const int want[] = {0, 64, 255};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(want[x], qGray(plain.pixel(x, 0)));
        EXPECT_EQ(255 - want[x], qGray(inverted.pixel(x, 0)));
        EXPECT_EQ(255 - want[x], qGray(mono1.pixel(x, 0)));
    }
}

TEST(RenderFrame, ColourKeepsColoursAndInverts) {
    Frame f;
    f.width = 1;
    f.height = 1;
    f.color = true;
    f.rgb = {10, 20, 30};
    EXPECT_EQ(qRgb(10, 20, 30), renderFrame(f, {}, 2).pixel(0, 0));
    EXPECT_EQ(qRgb(245, 235, 225), renderFrame(f, {}, -1).pixel(0, 0));
}

TEST(WindowFromValues, SpansTheRegionOnly) {
    // 4x2: region x 1..2, y 0..1 holds 20..60.
    const Frame f = monoFrame(4, 2, {0, 20, 30, 900, -5, 40, 60, 1000});
    const auto whole = windowFromValues(f);
    ASSERT_TRUE(whole);
    EXPECT_EQ(0, windowByte(-5, *whole));
    EXPECT_EQ(255, windowByte(1000, *whole));
    const auto region = windowFromValues(f, QRect(1, 0, 2, 2));
    ASSERT_TRUE(region);
    EXPECT_DOUBLE_EQ(40.5, region->centre);
    EXPECT_DOUBLE_EQ(41, region->width);
    EXPECT_EQ(0, windowByte(20, *region));
    EXPECT_EQ(255, windowByte(60, *region));
    EXPECT_FALSE(windowFromValues(f, QRect(10, 10, 2, 2)));
}

struct DragCase {
    const char* name;
    QPoint delta;
    double range;
    Window want;
};
const DragCase kDragCases[] = {
    {.name = "rightWidens", .delta = {10, 0}, .range = 4096, .want = {2048, 1160}},
    {.name = "downRaisesCentre", .delta = {0, 4}, .range = 4096, .want = {2112, 1000}},
    {.name = "leftNarrowsToOne", .delta = {-1000, 0}, .range = 4096, .want = {2048, 1}},
    {.name = "smallRangeStep", .delta = {8, -8}, .range = 16, .want = {2047, 1001}},
};
class DragWindow : public ::testing::TestWithParam<DragCase> {};
TEST_P(DragWindow, MovesByTheRange) {
    const Window got = dragWindow(Window{2048, 1000}, GetParam().delta, GetParam().range);
    EXPECT_DOUBLE_EQ(GetParam().want.centre, got.centre);
    EXPECT_DOUBLE_EQ(GetParam().want.width, got.width);
}
INSTANTIATE_TEST_SUITE_P(, DragWindow, ::testing::ValuesIn(kDragCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SubtractFrames, DifferenceAndAverageMask) {
    const Frame a = monoFrame(2, 1, {100, 50});
    const Frame m1 = monoFrame(2, 1, {30, 60});
    const Frame m2 = monoFrame(2, 1, {40, 71});
    const auto diff = subtractFrames(a, m1);
    ASSERT_TRUE(diff);
    EXPECT_EQ((std::vector<int32_t>{70, -10}), diff->wide);
    const auto avg = averageFrames({&m1, &m2});
    ASSERT_TRUE(avg);
    EXPECT_EQ((std::vector<int32_t>{35, 66}), avg->wide);  // 65.5 rounds away from zero
    EXPECT_FALSE(subtractFrames(a, monoFrame(1, 1, {0})));
}

struct MeasureCase {
    const char* name;
    QPointF from, to;
    std::optional<Spacing> spacing;
    double want;
    bool mm;
    const char* text;
};
const MeasureCase kMeasureCases[] = {
    {.name = "pixels", .from = {0, 0}, .to = {3, 4}, .spacing = std::nullopt, .want = 5, .mm = false,
     .text = "5.0 像素（无像素间距）"},
    {.name = "square", .from = {0, 0}, .to = {3, 4}, .spacing = Spacing{0.5, 0.5}, .want = 2.5, .mm = true,
     .text = "2.5 mm"},
    // Row spacing scales y, column spacing scales x.
    {.name = "rowsAndColumns", .from = {10, 10}, .to = {40, 50}, .spacing = Spacing{0.2, 0.3},
     .want = std::hypot(30 * 0.3, 40 * 0.2), .mm = true, .text = "12.0 mm"},
    {.name = "zeroSpacing", .from = {0, 0}, .to = {6, 8}, .spacing = Spacing{0, 0}, .want = 10, .mm = false,
     .text = "10.0 像素（无像素间距）"},
};
class Measure : public ::testing::TestWithParam<MeasureCase> {};
TEST_P(Measure, Length) {
    const Measurement m = measure(GetParam().from, GetParam().to, GetParam().spacing);
    EXPECT_NEAR(GetParam().want, m.value, 1e-9);
    EXPECT_EQ(GetParam().mm, m.millimetres);
    EXPECT_EQ(QString::fromUtf8(GetParam().text), m.text());
}
INSTANTIATE_TEST_SUITE_P(, Measure, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct TileCase {
    const char* name;
    TileLayout layout;
    QSize area;
    int index;
    QRect want;
};
const TileCase kTileCases[] = {
    {.name = "single", .layout = {1, 1}, .area = {400, 300}, .index = 0, .want = {0, 0, 400, 300}},
    {.name = "twoByTwoLast", .layout = {2, 2}, .area = {400, 300}, .index = 3, .want = {200, 150, 200, 150}},
    {.name = "twoColumnsThreeRows", .layout = {2, 3}, .area = {400, 300}, .index = 5, .want = {200, 200, 200, 100}},
    {.name = "remainderToLast", .layout = {3, 3}, .area = {100, 100}, .index = 8, .want = {66, 66, 34, 34}},
    {.name = "outside", .layout = {2, 2}, .area = {100, 100}, .index = 4, .want = {}},
};
class Tiles : public ::testing::TestWithParam<TileCase> {};
TEST_P(Tiles, RectAndHit) {
    const auto& c = GetParam();
    EXPECT_EQ(c.want, c.layout.tileRect(c.area, c.index));
    if (!c.want.isNull()) {
        EXPECT_EQ(c.index, c.layout.tileAt(c.area, c.want.center()));
    }
}
INSTANTIATE_TEST_SUITE_P(, Tiles, ::testing::ValuesIn(kTileCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Placement, FitZoomAndPanMapBothWays) {
    const QRect tile(100, 0, 200, 100);
    const QSize image(50, 50);
    Placement fit;
    EXPECT_DOUBLE_EQ(2.0, fit.scale(tile, image));
    EXPECT_EQ(QRectF(150, 0, 100, 100), fit.imageRect(tile, image));
    Placement zoom{.fit = false, .zoomPercent = 50, .pan = QPointF(10, -5)};
    EXPECT_DOUBLE_EQ(0.5, zoom.scale(tile, image));
    const QPointF p = zoom.toScreen(tile, image, QPointF(20, 30));
    EXPECT_EQ(QPointF(207.5, 47.5), p);
    EXPECT_EQ(QPointF(20, 30), zoom.toImage(tile, image, p));
}

}  // namespace
