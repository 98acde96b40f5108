// The overlay text of the viewer's tiles: every line inside its tile and clear of the others,
// all of it in a large tile, fewer lines or a smaller font in small ones.
#include <gtest/gtest.h>

#include "DicomFixtures.h"
#include "TestSupport.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/TileLayout.h"

using namespace dicomviewer;

namespace {

void expectApart(const QRect& area, const QVector<PlacedLine>& lines) {
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(area.contains(lines[i].rect)) << lines[i].text.toStdString();
        for (int j = i + 1; j < lines.size(); ++j)
            EXPECT_FALSE(lines[i].rect.intersects(lines[j].rect))
                << lines[i].text.toStdString() << " / " << lines[j].text.toStdString();
    }
}

struct Case {
    const char* name;
    QSize area;
    int placed;  // lines that fit
};
// Seven lines, 7 pixels a character, 14 high.
const Case kCases[] = {
    {.name = "Whole", .area = {520, 520}, .placed = 7},
    {.name = "Half", .area = {250, 250}, .placed = 7},
    {.name = "Quarter", .area = {120, 120}, .placed = 3},
    {.name = "Narrow", .area = {60, 200}, .placed = 3},
    {.name = "Low", .area = {300, 20}, .placed = 2},
    {.name = "Tiny", .area = {10, 10}, .placed = 0},
};
class Overlay : public ::testing::TestWithParam<Case> {};
TEST_P(Overlay, LinesStayApartInsideTheTile) {
    OverlayText text{.topLeft = {"WANG^LEI", "P001", "2024-03-05"},
                     .topRight = {"C 128 W 256", "Z 100%"},
                     .bottomLeft = {"S 3", "F 1/3"}};
    const QRect area(QPoint(6, 4), GetParam().area);
    const QVector<PlacedLine> lines =
        placeOverlay(area, text, 14, [](const QString& s) { return int(s.size()) * 7; });
    EXPECT_EQ(GetParam().placed, lines.size());
    expectApart(area, lines);
}
INSTANTIATE_TEST_SUITE_P(, Overlay, ::testing::ValuesIn(kCases), [](const auto& i) { return std::string(i.param.name); });

TEST(OverlayTiles, FourByFourTilesKeepTheirTextApart) {
    testsupport::TempDir dir;
    const QString path = dir.file("run.dcm");
    ASSERT_TRUE(dicomfixtures::writeXa(path, dicomfixtures::XaFile{
                                                 .rows = 64, .columns = 64, .frames = 20,
                                                 .patientName = "ZHANG^WEIGUO^LONGNAME", .patientId = "DSA20240305001"}));
    DicomView view;
    view.resize(537, 537);
    ASSERT_TRUE(view.setFile(path));
    view.setTiles(1, 1);
    const QVector<PlacedLine> whole = view.overlayLines(0);
    EXPECT_EQ(7, whole.size());  // name, id, date, window, zoom, series, frame
    expectApart(QRect(QPoint(), view.size()), whole);

    view.setTiles(4, 4);
    for (int t = 0; t < 16; ++t) {
        const QVector<PlacedLine> lines = view.overlayLines(t);
        const QRect tile = TileLayout{4, 4}.tileRect(view.size(), t);
        expectApart(tile, lines);
        // The frame's number is the last line given up.
        ASSERT_FALSE(lines.isEmpty()) << t;
        EXPECT_EQ(QStringLiteral("帧 %1/20").arg(t + 1), lines.last().text);
    }
}

struct NameCase {
    const char* name;
    const char* stored;
    const char* shown;
};
const NameCase kNames[] = {
    {.name = "ideographic", .stored = "Wang^XiaoDong=王^小东=", .shown = "王小东"},
    {.name = "alphabetic", .stored = "ZHANG^WEIGUO", .shown = "ZHANG WEIGUO"},
    {.name = "emptyIdeographic", .stored = "Li^Ming=", .shown = "Li Ming"},
};
class OverlayName : public ::testing::TestWithParam<NameCase> {};
// The overlay's first line is the patient's name as the lists and the report show it.
TEST_P(OverlayName, IsTheNameAPersonReads) {
    testsupport::TempDir dir;
    const QString path = dir.file("name.dcm");
    ASSERT_TRUE(dicomfixtures::writeXa(path, dicomfixtures::XaFile{.patientName = GetParam().stored}));
    DicomView view;
    view.resize(400, 400);
    ASSERT_TRUE(view.setFile(path));
    const QVector<PlacedLine> lines = view.overlayLines(0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QString::fromUtf8(GetParam().shown), lines.first().text);
}
INSTANTIATE_TEST_SUITE_P(, OverlayName, ::testing::ValuesIn(kNames),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
