// The editor's layout rules and writing aids without widgets: panel geometry for window
// and screen sizes, tab colours per skin, the suggestion lookup, layout and insertion,
// the symbol buttons, InsertPhrase and the common-description grid and store.
#include <gtest/gtest.h>

#include <QProcess>

#include "CommonDescriptions.h"
#include "EditorFixture.h"
#include "EditorLayout.h"
#include "Mmain.h"
#include "WritingAids.h"

using namespace editor;
using editor::layout::Box;

namespace {

// ---- window geometry ----

struct WindowCase {
    const char* name;
    layout::WindowSize size;  // inner and outer, twips
    int fit, view;
    int picpicW, picpicH, picdata2W, pictitleW, picdataH, rptLeft, rptH;
};

// 141 pixels of tool panel are 2115 twips. The heights: inner height - top - 495.
const WindowCase kWindows[] = {
    // Thresholds: exactly 8000 high and 9000 wide change nothing; one twip more does.
    {"h8000_w9000_unchanged", {8880, 7600, 9000, 8000}, 0, 0, 10095, 8685, 9975, 9855, 9000, 12900, 8880},
    {"h8001_heights_only", {8880, 7700, 9000, 8001}, 0, 0, 10095, 5805, 9975, 9855, 6125, 12900, 6125},
    {"w9001_widths_too", {8940, 7700, 9001, 8001}, 0, 0, 3560, 5805, 9975, 9855, 6125, 12915, 6125},
    // 1024 pixels wide: the free width is below what the square viewer wants.
    {"s1024_fit0_info", {15300, 10500, 15360, 11070}, 0, 0, 9920, 8605, 9975, 9855, 8925, 12915, 8925},
    {"s1024_fit0_picture", {15300, 10500, 15360, 11070}, 0, 1, 9920, 8605, 9975, 9855, 8925, 12860, 8925},
    {"s1024_fit1", {15300, 10500, 15360, 11070}, 1, 0, 9920, 8605, 9920, 9920, 8925, 12860, 8925},
    // 1280 pixels wide.
    {"s1280_fit0_info", {19170, 14850, 19200, 15360}, 0, 0, 13790, 12955, 9975, 9855, 13275, 12915, 13275},
    {"s1280_fit0_picture", {19170, 14850, 19200, 15360}, 0, 1, 13790, 12955, 9975, 9855, 13275, 16730, 13275},
    {"s1280_fit1", {19170, 14850, 19200, 15360}, 1, 1, 13790, 12955, 13790, 13790, 13275, 16730, 13275},
    // Wide enough for the square viewer: tool column + panel height + 30.
    {"s1920_fit0_square", {28800, 15600, 28800, 16200}, 0, 1, 15850, 13705, 9975, 9855, 14025, 18790, 14025},
    // Another fitToScreen value keeps the widths and the picture column.
    {"fit2_keeps_widths", {19170, 14850, 19200, 15360}, 2, 1, 10095, 12955, 9975, 9855, 13275, 12900, 13275},
};

class WindowLayout : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowLayout, FollowsTheWindowSize) {
    const WindowCase& c = GetParam();
    layout::FormPanels p = layout::designPanels();
    layout::layoutWindow(p, c.size, c.fit, c.view, 141);
    EXPECT_EQ(c.picpicW, p.Picpic.width);
    EXPECT_EQ(c.picpicH, p.Picpic.height);
    EXPECT_EQ(c.size.h > 8000 ? c.picpicH : 8550, p.Picdata2.height);  // design heights differ
    EXPECT_EQ(c.picdata2W, p.Picdata2.width);
    EXPECT_EQ(c.pictitleW, p.Pictitle.width);
    EXPECT_EQ(c.picdataH, p.Picdata.height);
    EXPECT_EQ(c.rptLeft, p.RptPictureBox.left);
    EXPECT_EQ(c.rptH, p.RptPictureBox.height);
    // Lefts and tops of the columns never change; the docked strips follow the window.
    EXPECT_EQ((Box{60, 1080, 2760, c.picdataH}), p.Picdata);
    EXPECT_EQ(2880, p.Picpic.left);
    EXPECT_EQ(1400, p.Picdata2.top);
    EXPECT_EQ(c.size.sw, p.Pictool.width);
    EXPECT_EQ(c.size.sh - 495, p.Picbottom.top);
}

INSTANTIATE_TEST_SUITE_P(, WindowLayout, ::testing::ValuesIn(kWindows),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ViewSwitch, MovesThePictureColumnOnlyWithFitToScreen0) {
    layout::FormPanels p = layout::designPanels();
    layout::layoutWindow(p, {19170, 14850, 19200, 15360}, 0, 0, 141);
    layout::placePictureColumn(p, 0, 1);
    EXPECT_EQ(2880 + 13790 + 60, p.RptPictureBox.left);
    layout::placePictureColumn(p, 0, 0);
    EXPECT_EQ(2880 + 9975 + 60, p.RptPictureBox.left);
    layout::placePictureColumn(p, 1, 1);
    layout::placePictureColumn(p, 0, 7);
    EXPECT_EQ(2880 + 9975 + 60, p.RptPictureBox.left);
}

// The picture panel in pixels: the square viewer is the smaller of the width left of the
// tool column and the height, less 6; the column keeps one pixel to the right edge.
struct PicpicCase {
    const char* name;
    int sw, sh;
    int side, toolLeft, dcmtoolH;
};
const PicpicCase kPicpic[] = {
    {"square_from_height", 1057, 914, 908, 915, 681},
    {"square_from_width", 600, 800, 453, 458, 567},
    {"s1280", 919, 864, 772, 777, 631},
};
class PicpicLayout : public ::testing::TestWithParam<PicpicCase> {};
TEST_P(PicpicLayout, SquareViewerAndToolColumn) {
    const PicpicCase& c = GetParam();
    const auto l = layout::layoutPicpic(c.sw, c.sh, 141, 141, 228);
    EXPECT_EQ(c.side, l.viewerSide);
    EXPECT_EQ(c.toolLeft, l.toolLeft);
    EXPECT_EQ(c.dcmtoolH, l.dcmtoolHeight);
    EXPECT_EQ(229, l.treeSeparatorY);
    EXPECT_EQ(c.sw - 143, l.columnSeparatorX);
}
INSTANTIATE_TEST_SUITE_P(, PicpicLayout, ::testing::ValuesIn(kPicpic),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(InfoPanelLayout, SidePanelFillsTheRestAndNarrativeBoxesFollowOnlyWithFitToScreen1) {
    auto l = layout::layoutInfoPanel(665, 863, 560, 1);
    EXPECT_TRUE(l.widen);
    EXPECT_EQ(663, l.sidePanelWidth);
    EXPECT_EQ(302, l.sidePanelHeight);
    EXPECT_EQ(280, l.viewportHeight);
    EXPECT_EQ(660, l.narrativeRight);
    EXPECT_EQ(0, layout::layoutInfoPanel(665, 863, 560, 0).narrativeRight);
    // 24 pixels or less below the side panel's top: its height stays.
    EXPECT_FALSE(layout::layoutInfoPanel(665, 584, 560, 0).heighten);
    EXPECT_TRUE(layout::layoutInfoPanel(665, 585, 560, 0).heighten);
    EXPECT_FALSE(layout::layoutInfoPanel(1, 585, 560, 0).widen);
}

TEST(ScreenAdjustment, OnlyAbove768Pixels) {
    EXPECT_EQ((layout::ScreenAdjustment{128, 64, 64, 64, 64}), layout::screenHeightAdjustment(1024));
    EXPECT_EQ(layout::ScreenAdjustment{}, layout::screenHeightAdjustment(768));
    EXPECT_EQ(layout::ScreenAdjustment{}, layout::screenHeightAdjustment(600));
}

// ---- tab colours per skin ----

struct TabCase {
    const char* name;
    int skin;
    std::int32_t unselPicture, unselCaption, selPicture, selCaption;
    std::int32_t sideSelPicture, sideSelCaption, sideOtherPicture, sideOtherCaption;
};
const TabCase kTabs[] = {
    {"metal", 1, 0xDCDCDC, 0xA5A5A5, 0xFAFAFA, 0x8C8C8C, 0xBEBEBE, 0xAAAAAA, 0xF0F0F0, 0xC8C8C8},
    {"ocean", 2, 0xFFF6AB, 0xF7BF74, 0xFFFBF1, 0xDEA65B, 0xFFD88D, 0xFCC479, 0xFFFFBF, 0xFFE297},
    {"autumn", 3, 0x3CFFBC, 0x05D585, 0xDAFAFA, 0x00BC6C, 0x1EEE9E, 0x0ADA8A, 0x50FFD0, 0x28F8A8},
};
class TabColours : public ::testing::TestWithParam<TabCase> {};
TEST_P(TabColours, PerSkin) {
    const TabCase& c = GetParam();
    foundation::SetSkinColors(c.skin);
    EXPECT_EQ((layout::TabColours{c.unselPicture, c.unselCaption}), layout::unselectedViewTab());
    EXPECT_EQ((layout::TabColours{c.selPicture, c.selCaption}), layout::selectedViewTab());
    EXPECT_EQ((layout::TabColours{c.sideSelPicture, c.sideSelCaption}), layout::selectedSideTab());
    EXPECT_EQ((layout::TabColours{c.sideOtherPicture, c.sideOtherCaption}), layout::unselectedSideTab());
}
INSTANTIATE_TEST_SUITE_P(, TabColours, ::testing::ValuesIn(kTabs),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- word suggestions ----

TEST(SuggestionLayout, ThreeCaptionsInAWidePanel) {
    const auto l = layoutSuggestions({900, 900, 900}, {210, 210, 210}, 210, 3000);
    EXPECT_EQ((QVector<QPoint>{{0, 30}, {1020, 30}, {0, 270}}), l.positions);
    EXPECT_EQ(480, l.height);
}

TEST(SuggestionLayout, LastLabelEndingARowAddsAnEmptyRow) {
    const auto l = layoutSuggestions({900, 900}, {210, 210}, 210, 2100);
    EXPECT_EQ((QVector<QPoint>{{0, 30}, {1020, 30}}), l.positions);
    EXPECT_EQ(480, l.height);
}

TEST(SuggestionLayout, ACaptionWiderThanThePanelGetsARowOfItsOwn) {
    const auto l = layoutSuggestions({500, 5000, 500}, {210, 210, 210}, 210, 3000);
    EXPECT_EQ((QVector<QPoint>{{0, 30}, {0, 270}, {0, 510}}), l.positions);
    EXPECT_EQ(720, l.height);
}

TEST(SuggestionLayout, NoLabelsLeaveOneLineHigh) { EXPECT_EQ(240, layoutSuggestions({}, {}, 210, 3000).height); }

TEST(SuggestionPool, GrowsInBlocksOf50AndNeverShrinks) {
    EXPECT_EQ(50, grownPoolSize(50, 50));
    EXPECT_EQ(100, grownPoolSize(50, 51));
    EXPECT_EQ(100, grownPoolSize(100, 3));
    EXPECT_EQ(150, grownPoolSize(100, 120));
}

TEST(SuggestionScroll, StepsOf250WithinThePanel) {
    int top = 0;
    std::vector<int> tops;
    for (int i = 0; i < 4; ++i) tops.push_back(top = scrolledDown(top, 720));
    EXPECT_EQ((std::vector<int>{-250, -500, -750, -750}), tops);
    tops.clear();
    for (int i = 0; i < 4; ++i) tops.push_back(top = scrolledUp(top));
    EXPECT_EQ((std::vector<int>{-500, -250, 0, 0}), tops);
    EXPECT_EQ(0, scrolledDown(0, 0));  // a collapsed panel does not move
}

TEST(TermQuery, KeysOnTheCharacterBeforeTheCaret) {
    EXPECT_FALSE(termQuery("Text15", "", 0));
    EXPECT_FALSE(termQuery("Text15", "血管", 0));  // caret at the start: program-set text
    const auto q = termQuery("Text15", "左血管", 2);
    ASSERT_TRUE(q);
    EXPECT_EQ(QVariantList{QStringLiteral("%血%")}, q->params);
    EXPECT_TRUE(q->sql.contains("order by id"));
    const auto blank14 = termQuery("Text14", " ", 1);
    ASSERT_TRUE(blank14);
    EXPECT_TRUE(blank14->sql.contains("建议"));
    EXPECT_TRUE(blank14->params.isEmpty());
    EXPECT_EQ(QVariantList{QStringLiteral("% %")}, termQuery("Text16", " ", 1)->params);
}

class TermLookup : public ::testing::Test {
protected:
    void SetUp() override {
        env.fx.exec("delete from zymc");  // the shipped symbols: these tests arrange their own terms
        for (auto [name, fl] : {std::pair{"血管造影", ""}, {"冠状动脉", "血"}, {"O'Brien征", ""}, {"建议复查", ""},
                                {"出血", "V"}})
            env.fx.exec("insert into zymc (name, fl) values (?, ?)", {QString::fromUtf8(name), QString::fromUtf8(fl)});
    }
    editortest::EditorEnv env;
};

TEST_F(TermLookup, FindsByNameOrKeywordInIdOrder) {
    const auto terms = lookupTerms(*termQuery("Text15", "左血", 2));
    ASSERT_TRUE(terms);
    EXPECT_EQ((QStringList{"血管造影", "冠状动脉", "出血"}), *terms);
    EXPECT_FALSE(lookupTerms(*termQuery("Text15", "z", 1)));
}

TEST_F(TermLookup, AnApostropheFindsItsTerms) {
    const auto terms = lookupTerms(*termQuery("Text15", "O'", 2));
    ASSERT_TRUE(terms);
    EXPECT_EQ(QStringList{"O'Brien征"}, *terms);
}

TEST_F(TermLookup, ABlankInText14FindsTheRecommendations) {
    EXPECT_EQ(QStringList{"建议复查"}, lookupTerms(*termQuery("Text14", " ", 1)).value_or(QStringList{}));
}

TEST_F(TermLookup, SymbolsAreTheRowsOfKindV) {
    EXPECT_EQ(QStringList{"出血"}, loadSymbols().value_or(QStringList{"failed"}));
    env.fx.exec("delete from zymc where fl = 'V'");
    EXPECT_EQ(QStringList{}, loadSymbols().value_or(QStringList{"failed"}));
}

// ---- insertion ----

struct InsertCase {
    const char* name;
    const char* text;
    int caret, selection;
    bool wordInserted;
    const char* word;
    const char* want;
    int wantCaret;
};
const InsertCase kSuggestionInserts[] = {
    {"typed_at_end", "左血", 2, 0, false, "血管造影", "左血管造影", 5},
    {"second_word_appends", "左血管造影", 5, 0, true, "狭窄", "左血管造影狭窄", 7},
    {"at_start", "abc", 0, 0, false, "词", "词abc", 1},
    {"at_start_with_selection", "abc", 0, 2, false, "词", "词abc", 1},
    {"middle_typed", "abcdef", 3, 0, false, "X", "abXdef", 3},
    {"middle_typed_with_selection", "abcdef", 2, 2, false, "X", "aXef", 2},
    {"middle_inserted_with_selection", "abcdef", 2, 2, true, "X", "abXef", 3},
    {"end_inserted", "abc", 3, 0, true, "X", "abcX", 4},
};
class SuggestionInsert : public ::testing::TestWithParam<InsertCase> {};
TEST_P(SuggestionInsert, Table) {
    const InsertCase& c = GetParam();
    const FieldText got = insertSuggestion({c.text, c.caret, c.selection}, c.word, c.wordInserted);
    EXPECT_EQ((FieldText{c.want, c.wantCaret, 0}), got) << got.text.toStdString() << " " << got.caret;
}
INSTANTIATE_TEST_SUITE_P(, SuggestionInsert, ::testing::ValuesIn(kSuggestionInserts),
                         [](const auto& i) { return std::string(i.param.name); });

const InsertCase kPhraseInserts[] = {
    {"middle_replaces_selection", "abcdef", 3, 1, false, "★", "abc★ef", 4},
    {"start_keeps_selected_text", "abcdef", 0, 2, false, "★", "★abcdef", 1},
    {"end", "abcdef", 6, 0, false, "★★", "abcdef★★", 8},
    {"empty_field", "", 0, 0, false, "正常", "正常", 2},
    {"empty_phrase", "abc", 2, 0, false, "", "abc", 2},
};
class PhraseInsert : public ::testing::TestWithParam<InsertCase> {};
TEST_P(PhraseInsert, Table) {
    const InsertCase& c = GetParam();
    const FieldText got = insertPhrase({c.text, c.caret, c.selection}, c.word);
    EXPECT_EQ((FieldText{c.want, c.wantCaret, 0}), got) << got.text.toStdString() << " " << got.caret;
}
INSTANTIATE_TEST_SUITE_P(, PhraseInsert, ::testing::ValuesIn(kPhraseInserts),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- symbol buttons ----

TEST(SymbolButtons, PerRowFromTheScreenWidth) {
    EXPECT_EQ(19, symbolsPerRow(0, 1280, 2760, 2390, 480));  // 9980 \ 510, whatever the screen
    EXPECT_EQ(19, symbolsPerRow(1, 1024, 2760, 2390, 480));
    EXPECT_EQ(27, symbolsPerRow(1, 1280, 2760, 2390, 480));  // 13820 \ 510
    EXPECT_EQ(0, symbolsPerRow(5, 1280, 2760, 2390, 480));
}

TEST(SymbolButtons, TwentySymbolsInRowsOf19) {
    const auto pos = symbolPositions(20, 19, 480, 450);
    ASSERT_EQ(20, pos.size());
    EXPECT_EQ(QPoint(30, 30), pos[0]);
    EXPECT_EQ(QPoint(540, 30), pos[1]);
    EXPECT_EQ(QPoint(30 + 18 * 510, 30), pos[18]);
    EXPECT_EQ(QPoint(30, 510), pos[19]);
}

// ---- common descriptions ----

struct GridCase {
    const char* name;
    int fit, screenW, screenH;
    QVector<int> cols, rows;
};
const GridCase kGrids[] = {
    {"fit0_1024x768", 0, 1024, 768, {1600, 1600, 1600, 1925, 1925}, QVector<int>(7, 272)},
    {"fit1_1280x1024", 1, 1280, 1024, {1760, 1760, 1760, 1760, 1760, 1845, 1845}, QVector<int>(12, 319)},
    {"fit0_1280x1024", 0, 1280, 1024, {1600, 1600, 1600, 1925, 1925}, QVector<int>(14, 273)},
};
class DescriptionGrid : public ::testing::TestWithParam<GridCase> {};
TEST_P(DescriptionGrid, ColumnsAndRowsForTheScreen) {
    const GridCase& c = GetParam();
    const auto l = layoutDescriptionGrid(c.fit, c.screenW, c.screenH, 2760, 2390, 1260);
    EXPECT_EQ(c.cols, l.colWidths);
    EXPECT_EQ(c.rows, l.rowHeights);
}
INSTANTIATE_TEST_SUITE_P(, DescriptionGrid, ::testing::ValuesIn(kGrids),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DescriptionEditorPlace, OverTheCellOrScrolledOrNot) {
    const QVector<int> cols(5, 1600), rows(7, 272);
    auto p = placeDescriptionEditor(cols, rows, 0, 0, 2, 3, 1260, 1905);
    ASSERT_TRUE(p);
    EXPECT_EQ((DescriptionEditorPlace{1260 + 4800, 544, 1590, 262, false}), *p);
    // The bottom row is cut off: one row on, the editor one height plus one twip higher.
    p = placeDescriptionEditor(cols, rows, 0, 0, 6, 0, 1260, 1700);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->scrollOneRow);
    EXPECT_EQ(1632 - 263, p->top);
    EXPECT_FALSE(placeDescriptionEditor(cols, rows, 0, 0, 6, 0, 1260, 1600));
}

class DescriptionStore : public ::testing::Test {
protected:
    // The phrase of a cell as another process sees it.
    QString cellInFile(int flid, int row, int col) {
        QProcess cli;
        cli.start("sqlite3", {env.fx.file("data.mdb"),
                              QString("select quote(txtms) from cyms where flid=%1 and \"row\"=%2 and col=%3;")
                                  .arg(flid).arg(row).arg(col)});
        EXPECT_TRUE(cli.waitForFinished(10000));
        return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    }
    qint64 totalChanges() { return editortest::count("select total_changes()"); }
    editortest::EditorEnv env;
};

TEST_F(DescriptionStore, AnEditedCellStoresItsTrimmedTextInItsRow) {
    const auto s = saveDescriptionCell(3, 2, 4, QString(), QStringLiteral("  左心室 '扩大'  "));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->ok()) << s->errorText().toStdString();
    EXPECT_EQ(QStringLiteral("'左心室 ''扩大'''"), cellInFile(3, 2, 4));
    EXPECT_EQ(QStringLiteral("NULL"), cellInFile(3, 2, 3));
    EXPECT_EQ(QStringLiteral("NULL"), cellInFile(2, 2, 4));
    const auto load = loadDescriptions(3);
    ASSERT_TRUE(load.status.ok());
    EXPECT_EQ(16 * 64, load.cells.size());
    int found = 0;
    for (const auto& c : load.cells)
        if (c.row == 2 && c.col == 4) found += c.text == QStringLiteral("左心室 '扩大'");
    EXPECT_EQ(1, found);
}

TEST_F(DescriptionStore, AnUnchangedCellRunsNoStatement) {
    const qint64 before = totalChanges();
    EXPECT_FALSE(saveDescriptionCell(1, 0, 0, QStringLiteral("正常"), QStringLiteral("正常")));
    EXPECT_EQ(before, totalChanges());
    ASSERT_TRUE(saveDescriptionCell(1, 0, 0, QStringLiteral("正常"), QStringLiteral("异常")));
    EXPECT_EQ(before + 1, totalChanges());
}

TEST_F(DescriptionStore, ACategoryWithoutRowsLoadsNothing) {
    const auto load = loadDescriptions(0);
    EXPECT_EQ(foundation::StatusCollection::kNoRows, load.status.errorNumber());
    EXPECT_TRUE(load.cells.isEmpty());
}

}  // namespace
