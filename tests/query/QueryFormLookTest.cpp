// How the query, statistics and grid print settings forms look, read from their rendered pixels.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QDateEdit>
#include <QTest>

#include "Chrome.h"
#include "FrmQZ.h"
#include "Frmfind.h"
#include "FrmfindGrid.h"
#include "QueryFixture.h"
#include "component/ComponentHost.h"
#include "grid/FlexGrid.h"

namespace {

using querytest::QueryEnv;

QColor slot(foundation::PaletteSlot s) { return foundation::colorOf(foundation::SkinPalette[s]); }

QImage shot(QWidget* w) { return w->grab().toImage(); }

// A form shown at a size of its own (not maximised), then resized.
void showAt(QWidget* w, int width, int height) {
    w->setWindowState(Qt::WindowNoState);
    w->show();
    w->resize(width, height);
    QApplication::processEvents();
}

// The rows of pixel column x that show colour.
std::set<int> rowsIn(const QImage& img, int x, const QColor& colour) {
    std::set<int> out;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == colour) out.insert(y);
    return out;
}

// ---- query form: the two panels after a shrink and a grow ----

struct PanelCase {
    const char* name;
    int panel;  // 1 conditions, 2 column choice
    bool openAtLeft;
};
const PanelCase kPanels[] = {
    {.name = "conditions", .panel = 1, .openAtLeft = true},
    {.name = "columnChoice", .panel = 2, .openAtLeft = false},
};
class QueryPanels : public ::testing::TestWithParam<PanelCase> {};

TEST_P(QueryPanels, OneFrameAtTheCurrentEdgesWithTheOpeningUnderItsTab) {
    const PanelCase& c = GetParam();
    QueryEnv env;
    foundation::SetSkinColors(2);
    query::Frmfind form;
    form.Form_Load();
    form.ShowPanel(c.panel);
    showAt(&form, 1200, 800);
    form.resize(1024, 600);
    QApplication::processEvents();
    form.resize(1200, 800);
    QApplication::processEvents();
    QWidget* panel = c.panel == 1 ? form.Pictiaojian() : form.Picturexm();
    const QImage img = shot(panel);
    const int w = img.width(), h = img.height();
    ASSERT_GT(h, 600);
    const QColor frame = slot(foundation::FrameColor), back = slot(foundation::PanelBackColor);
    // Beside the inputs: frame lines only on the edges, nothing left of the smaller size.
    const std::set<int> edges = c.openAtLeft ? std::set<int>{0, h - 1} : std::set<int>{h - 1};
    EXPECT_EQ(edges, rowsIn(img, w - 8, frame));
    EXPECT_EQ(edges, rowsIn(img, w - 40, frame));
    EXPECT_EQ(h, int(rowsIn(img, w - 1, frame).size()));
    EXPECT_EQ(h, int(rowsIn(img, 0, frame).size()));
    // The top edge is open for 111 pixels under the panel's own tab.
    const int inOpening = c.openAtLeft ? 50 : w - 50;
    const int onEdge = c.openAtLeft ? w - 50 : 50;
    EXPECT_EQ(back, img.pixelColor(inOpening, 0));
    EXPECT_EQ(back, img.pixelColor(c.openAtLeft ? 110 : w - 111, 0));
    EXPECT_EQ(frame, img.pixelColor(c.openAtLeft ? 111 : w - 112, 0));
    EXPECT_EQ(frame, img.pixelColor(onEdge, 0));
}

INSTANTIATE_TEST_SUITE_P(, QueryPanels, ::testing::ValuesIn(kPanels),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- query form: the close button and the grid's current cell ----

class QueryGeometry : public ::testing::TestWithParam<int> {};

TEST_P(QueryGeometry, CloseButtonSixteenPixelsFromTheRightEnd) {
    QueryEnv env;
    query::Frmfind form;
    form.Form_Load();
    showAt(&form, GetParam(), 700);
    QWidget* quit = form.button(QStringLiteral("ButtnQuit"));
    QWidget* pictool = quit->parentWidget();
    ASSERT_EQ(GetParam(), pictool->width());
    EXPECT_EQ(16, pictool->width() - quit->geometry().right() - 1);
}

INSTANTIATE_TEST_SUITE_P(, QueryGeometry, ::testing::Values(1024, 1280));

TEST(QueryGrid, TheCurrentCellHasNoFocusRectangle) {
    QueryEnv env;
    for (int i = 0; i < 3; ++i) env.addReport({{"pgdate", QDate::currentDate().toString(Qt::ISODate)}});
    query::Frmfind form;
    form.Form_Load();
    showAt(&form, 1200, 800);
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.buttonYes_Click();
    grid::FlexGrid* g = form.MGrid();
    ASSERT_EQ(4, g->Rows());
    const QRect box = g->cellRect(2, 1);
    QTest::mouseClick(g, Qt::LeftButton, {}, box.center());
    ASSERT_TRUE(g->hasFocus());
    ASSERT_EQ(2, g->Row());
    ASSERT_EQ(1, g->Col());
    const QImage img = shot(g);
    const QColor cellBack = g->CellBackColor(2, 1);
    // The dotted rectangle would run along the top row and the left column of the cell.
    for (int x = box.left(); x < box.right() - 1; ++x)
        EXPECT_EQ(cellBack.name(), img.pixelColor(x, box.top()).name()) << x;
    for (int y = box.top(); y < box.bottom() - 1; ++y)
        EXPECT_EQ(cellBack.name(), img.pixelColor(box.left(), y).name()) << y;
}

// ---- statistics form ----

class StatisticsStrip : public ::testing::TestWithParam<int> {};

TEST_P(StatisticsStrip, ShadedWholeAfterANarrowingAndAWidening) {
    QueryEnv env;
    foundation::SetSkinColors(GetParam());
    query::FrmQZ form;
    form.Form_Load();
    showAt(&form, 1200, 800);
    form.resize(900, 700);
    QApplication::processEvents();
    form.resize(1200, 800);
    QApplication::processEvents();
    auto* strip = form.findChild<QWidget*>(QStringLiteral("Pictitle"));
    ASSERT_TRUE(strip);
    const QImage img = shot(strip);
    const int w = img.width(), h = img.height();
    ASSERT_GE(h, 23);
    const int n = h - 1;
    const QColor frame = slot(foundation::FrameColor);
    auto shade = [&](int row) {
        return foundation::colorOf(foundation::shadeColor(foundation::SkinPalette[foundation::GradientColorA],
                                                          foundation::SkinPalette[foundation::GradientColorB], row, n));
    };
    // Row 22 and every row below the caption are shaded across the whole width, edges aside.
    for (int y = 22; y < h - 1; ++y) {
        EXPECT_EQ(frame, img.pixelColor(0, y));
        EXPECT_EQ(frame, img.pixelColor(w - 1, y));
        for (int x = 1; x < w - 1; ++x) ASSERT_EQ(shade(y), img.pixelColor(x, y)) << x << "," << y;
    }
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(frame, img.pixelColor(x, 0)) << x;
        EXPECT_EQ(frame, img.pixelColor(x, h - 1)) << x;
    }
    // Left of the caption the shading runs from the top to the bottom.
    for (int y = 1; y < h - 1; ++y) EXPECT_EQ(shade(y), img.pixelColor(5, y)) << y;
}

INSTANTIATE_TEST_SUITE_P(Skin, StatisticsStrip, ::testing::Values(1, 2, 3));

TEST(StatisticsList, ButtonsUseTenAndAHalfPointType) {
    QueryEnv env;
    query::FrmQZ form;
    form.Form_Load();
    for (int i = 0; i < 6; ++i) {
        const QFont f = component::property(form.BtnList(i), QStringLiteral("Font")).value<QFont>();
        EXPECT_DOUBLE_EQ(10.5, f.pointSizeF()) << i;
    }
}

// ---- colours per form and skin ----

struct ColourCase {
    const char* name;
    int skin;
};
const ColourCase kSkins[] = {{"metal", 1}, {"ocean", 2}, {"autumn", 3}};
class FormColours : public ::testing::TestWithParam<ColourCase> {
protected:
    void SetUp() override { foundation::SetSkinColors(GetParam().skin); }
    QueryEnv env;
};

TEST_P(FormColours, GridPrintSettingsWhitePanelOnTheSkinsBackground) {
    foundation::SetSkinColors(GetParam().skin);
    query::FrmfindGrid dialog;
    dialog.Form_Load();
    dialog.show();
    QApplication::processEvents();
    auto* picdata = dialog.findChild<QWidget*>(QStringLiteral("Picdata"));
    ASSERT_TRUE(picdata);
    const QImage img = shot(&dialog);
    const QRect p = picdata->geometry();
    EXPECT_EQ(slot(foundation::PanelBackColor), img.pixelColor(2, 2));
    EXPECT_EQ(slot(foundation::PanelBackColor), img.pixelColor(p.right() + 3, p.center().y()));
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(p.right() - 8, p.top() + 100));
    EXPECT_EQ(slot(foundation::FrameColor), img.pixelColor(p.left(), p.center().y()));
    EXPECT_EQ(slot(foundation::FrameColor), img.pixelColor(p.right(), p.center().y()));
}

TEST_P(FormColours, QueryToolbarSeparatorInTheFrameColour) {
    query::Frmfind form;
    form.Form_Load();
    showAt(&form, 1024, 700);
    auto* line = form.findChild<QWidget*>(QStringLiteral("Linetool1"));
    ASSERT_TRUE(line);
    QWidget* pictool = line->parentWidget();
    EXPECT_EQ(QStringLiteral("Pictool"), pictool->objectName());
    const QImage img = shot(pictool);
    const QRect g = line->geometry();
    ASSERT_GT(g.height(), 20);
    for (int y = g.top(); y <= g.bottom(); ++y) EXPECT_EQ(slot(foundation::FrameColor), img.pixelColor(g.left(), y));
    EXPECT_EQ(slot(foundation::ToolbarBackColor), img.pixelColor(g.left(), g.top() - 2));
}

INSTANTIATE_TEST_SUITE_P(, FormColours, ::testing::ValuesIn(kSkins),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
