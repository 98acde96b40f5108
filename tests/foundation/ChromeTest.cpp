// Form chrome drawn on persistent panels: rules, frames, title bands and shadings.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Chrome.h"
#include "Mmain.h"
#include "drawpanel/DrawPanel.h"

using namespace foundation;
using drawpanel::DrawPanel;

namespace {

QRgb px(const DrawPanel& p, int x, int y) { return p.image().pixel(x, y); }
QRgb rgbOf(std::int32_t bgr) { return colorOf(bgr).rgb(); }

class Chrome : public ::testing::Test {
protected:
    void SetUp() override {
        SetSkinColors(2);
        panel.resize(120, 80);
        panel.setBackColor(QColor(0x12, 0x34, 0x56));
    }
    QRgb back() const { return QColor(0x12, 0x34, 0x56).rgb(); }
    DrawPanel panel;
};

TEST_F(Chrome, ToolLineIsExactlyTheBottomOrTopRow) {
    DrawToolLine(panel);
    for (int x : {0, 60, 119}) EXPECT_EQ(rgbOf(0x9C3801), px(panel, x, 79));
    EXPECT_EQ(back(), px(panel, 60, 78));
    EXPECT_EQ(back(), px(panel, 60, 0));
    panel.Cls();
    DrawToolLine(panel, ToolLineEdge::Top);
    EXPECT_EQ(rgbOf(0x9C3801), px(panel, 119, 0));
    EXPECT_EQ(back(), px(panel, 60, 79));
}

TEST_F(Chrome, ToolLineWithUnfilledPaletteIsBlack) {
    SkinPalette.fill(0);
    DrawToolLine(panel);
    EXPECT_EQ(QColor(Qt::black).rgb(), px(panel, 5, 79));
}

TEST_F(Chrome, DataFrameOutlinesTheOutermostPixels) {
    DrawDataFrame(panel);
    const QRgb f = rgbOf(SkinPalette[FrameColor]);
    for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 79}, {119, 79}, {60, 0}, {60, 79}, {0, 40}, {119, 40}})
        EXPECT_EQ(f, px(panel, x, y)) << x << "," << y;
    EXPECT_EQ(back(), px(panel, 1, 1));
    EXPECT_EQ(back(), px(panel, 118, 78));
}

struct OpeningCase {
    const char* name;
    OpeningSide side;
    int openX;    // a pixel of the top row inside the opening
    int closedX;  // a pixel of the top row on the frame
};

class TabbedFrame : public Chrome, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(TabbedFrame, LeavesItsOpeningAndOneFrameAfterResizing) {
    const OpeningCase& c = GetParam();
    DrawTabbedFrame(panel, c.side);
    panel.resize(200, 60);
    DrawTabbedFrame(panel, c.side);
    const QRgb f = rgbOf(SkinPalette[FrameColor]);
    const int openX = c.side == OpeningSide::Left ? c.openX : 200 - 1 - c.openX;
    const int closedX = c.side == OpeningSide::Left ? c.closedX : 200 - 1 - c.closedX;
    EXPECT_EQ(back(), px(panel, openX, 0));
    EXPECT_EQ(f, px(panel, closedX, 0));
    EXPECT_EQ(f, px(panel, 199, 30));
    EXPECT_EQ(f, px(panel, 100, 59));
    // The old bottom edge and right edge are gone.
    EXPECT_EQ(back(), px(panel, 60, 79));
    EXPECT_EQ(back(), px(panel, 119, 30));
}

INSTANTIATE_TEST_SUITE_P(, TabbedFrame,
                         ::testing::Values(OpeningCase{"left", OpeningSide::Left, 110, 111},
                                           OpeningCase{"right", OpeningSide::Right, 110, 111}),
                         [](const auto& i) { return std::string(i.param.name); });

// A frame or band drawn again after its panel shrank and grew keeps nothing of the smaller size.
struct RedrawCase {
    const char* name;
    void (*draw)(DrawPanel&);
};
const RedrawCase kRedraws[] = {
    {"dataFrame", [](DrawPanel& p) { DrawDataFrame(p); }},
    {"titleBand", [](DrawPanel& p) { DrawGradientTitle(p, QString()); }},
    {"strip", [](DrawPanel& p) { DrawGradientStrip(p, QString()); }},
};
class Redraw : public Chrome, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(Redraw, LeavesNoEdgeOfAnEarlierSize) {
    GetParam().draw(panel);
    panel.resize(100, 50);
    GetParam().draw(panel);
    panel.resize(120, 80);
    GetParam().draw(panel);
    const QRgb f = rgbOf(SkinPalette[FrameColor]);
    EXPECT_NE(f, px(panel, 60, 49));  // the bottom edge at the smaller size
    EXPECT_NE(f, px(panel, 99, 40));  // the right edge at the smaller size
    EXPECT_EQ(f, px(panel, 60, 79));
    EXPECT_EQ(f, px(panel, 119, 40));
}

INSTANTIATE_TEST_SUITE_P(, Redraw, ::testing::ValuesIn(kRedraws),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Chrome, TitleBandRowsInSkin2) {
    DrawGradientTitle(panel, QString());
    const QRgb f = rgbOf(0x9C3801);
    EXPECT_EQ(f, px(panel, 60, 0));
    EXPECT_EQ(f, px(panel, 60, 21));
    EXPECT_EQ(rgbOf(0xF9D9AD), px(panel, 60, 10));  // halves go to the even neighbour
    EXPECT_EQ(rgbOf(SkinPalette[GradientColorA]), px(panel, 60, 20));
    EXPECT_EQ(f, px(panel, 0, 50));
    EXPECT_EQ(f, px(panel, 119, 50));
    EXPECT_EQ(f, px(panel, 60, 79));
    EXPECT_EQ(back(), px(panel, 60, 50));
}

TEST_F(Chrome, TitleBandVariants) {
    DrawGradientTitle(panel, QString(), {.bottomEdge = false, .whiteBackFirst = true, .extraRuleRow = 60});
    EXPECT_EQ(QColor(Qt::white).rgb(), px(panel, 60, 79));
    EXPECT_EQ(rgbOf(SkinPalette[FrameColor]), px(panel, 60, 60));
    panel.Cls();
    DrawGradientTitle(panel, QString(), {.bottomEdge = false, .pictureRules = true});
    EXPECT_EQ(rgbOf(0xC0C0C0), px(panel, 60, 43));
    EXPECT_EQ(QColor(Qt::white).rgb(), px(panel, 60, 44));
}

TEST_F(Chrome, CaptionIsCentredOnTheBand) {
    panel.setBackColor(Qt::white);
    DrawGradientTitle(panel, QStringLiteral("模板分类"));
    int minX = 1000, maxX = -1;
    for (int y = 1; y < 21; ++y)
        for (int x = 1; x < 119; ++x)
            if (qGray(px(panel, x, y)) < 60) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0) << "no caption drawn";
    EXPECT_NEAR(60, (minX + maxX) / 2.0, 3);
}

TEST_F(Chrome, StatusBarRowsInSkin2) {
    panel.resize(120, 25);
    PaintStatusBar(panel);
    EXPECT_EQ(rgbOf(0xFFEDD5), px(panel, 60, 0));
    EXPECT_EQ(rgbOf(0xF9D3A2), px(panel, 60, 12));
    EXPECT_EQ(rgbOf(SkinPalette[FrameColor]), px(panel, 60, 24));
}

TEST_F(Chrome, BottomGradientRows) {
    panel.resize(120, 30);
    PaintBottomGradient(panel);
    EXPECT_EQ(rgbOf(SkinPalette[FormBackColor]), px(panel, 60, 3));
    EXPECT_EQ(rgbOf(SkinPalette[FrameColor]), px(panel, 60, 4));
    EXPECT_EQ(rgbOf(SkinPalette[StatusGradientB]), px(panel, 60, 5));
}

TEST(DrawPanel, DrawingPersistsAcrossResizeUntilCleared) {
    DrawPanel panel;
    panel.resize(50, 20);
    panel.setBackColor(Qt::white);
    panel.setForeColor(Qt::red);
    panel.Line(0, 5, 50, 5);
    panel.resize(80, 40);
    EXPECT_EQ(QColor(Qt::red).rgb(), panel.image().pixel(49, 5));
    EXPECT_EQ(QColor(Qt::white).rgb(), panel.image().pixel(50, 5));  // the end point is not painted
    panel.Cls();
    EXPECT_EQ(QColor(Qt::white).rgb(), panel.image().pixel(10, 5));
}

// A panel inside a window that is not shown yet has its size but no resize event:
// a band drawn then must cover the whole panel, and stay whole once the window shows.
TEST(DrawPanel, ChromeDrawnBeforeTheFirstShowCoversThePanel) {
    SetSkinColors(1);
    QWidget window;
    auto* panel = new DrawPanel(&window);
    panel->setGeometry(0, 0, 240, 320);
    TitleBandOptions o;
    o.bottomEdge = false;
    o.whiteBackFirst = true;
    o.extraRuleRow = 200;
    DrawGradientTitle(*panel, QStringLiteral("列表控制台"), o);
    const QRgb frame = rgbOf(SkinPalette[FrameColor]);
    auto whole = [&] {
        for (int x : {0, 120, 200, 239}) {
            EXPECT_EQ(frame, px(*panel, x, 0)) << x;
            EXPECT_EQ(frame, px(*panel, x, 21)) << x;
            EXPECT_EQ(frame, px(*panel, x, 200)) << x;
        }
        EXPECT_EQ(frame, px(*panel, 239, 300));
        EXPECT_EQ(QColor(Qt::white).rgb(), px(*panel, 120, 230));
    };
    whole();
    window.resize(400, 400);
    window.show();
    QCoreApplication::processEvents();
    whole();
}

}  // namespace
