// The list forms' grid: rows and columns, twips, selection, clicks, merging and painting.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "grid/FlexGrid.h"
#include "grid/FlexGridModel.h"

namespace {

using grid::FlexGrid;
using grid::FlexGridModel;

// Exercises the grid widget and its model from the outside: sizes and texts first, then selection,
// input, scrolling, merging, fitted columns and painted pixels. Most groups are tables of named
// cases run by one parameterized test, which builds a fresh grid, applies the case and compares
// the result with the wanted values. Widths and heights are set in twips and checked in pixels at
// 15 twips each. Events are counted with signal spies, and painting is checked by grabbing the
// widget into an image and reading single pixels at places derived from cellRect.
QString cellText(int r, int c) { return QStringLiteral("%1,%2").arg(r).arg(c); }

// Gives each cell a text that names its own position, so a cell that moved or was overwritten
// shows up in a later comparison.
void fill(FlexGrid& g) {
    for (int r = 0; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c) g.setTextMatrix(r, c, cellText(r, c));
}

// Turns a case's name into the std::string that googletest expects as a test name suffix. Such
// names must be unique within a table and made of letters and digits.
std::string name(const char* n) { return n; }

// ---- twips ----

struct TwipsCase {
    const char* name;
    int twips;
    int pixels;
};
// Fifteen twips make a pixel. Because 15 is odd, a whole number of twips never falls exactly
// halfway between two pixels, so no tie rule is needed. Negative values mirror positive ones: -113
// / 15 is -7.53 and gives -8.
const TwipsCase kTwips[] = {
    {.name = "zero", .twips = 0, .pixels = 0},
    {.name = "onePixel", .twips = 15, .pixels = 1},
    {.name = "rowHeight240", .twips = 240, .pixels = 16},
    {.name = "col1200", .twips = 1200, .pixels = 80},
    {.name = "col1000roundsUp", .twips = 1000, .pixels = 67},      // 66.67
    {.name = "below7point5", .twips = 112, .pixels = 7},           // 7.47
    {.name = "above7point5", .twips = 113, .pixels = 8},           // 7.53
    {.name = "belowHalf", .twips = 7, .pixels = 0},                // 0.47
    {.name = "aboveHalf", .twips = 8, .pixels = 1},                // 0.53
    {.name = "negative", .twips = -113, .pixels = -8},
    {.name = "negativeSmall", .twips = -112, .pixels = -7},
};
class Twips : public ::testing::TestWithParam<TwipsCase> {};
TEST_P(Twips, RoundToNearestPixel) {
    EXPECT_EQ(GetParam().pixels, grid::twipsToPixels(GetParam().twips));
    // The way back is exact only from whole pixels. 1000 twips become 67 pixels, and those become
    // 1005 twips, not 1000.
    EXPECT_EQ(GetParam().pixels * 15, grid::pixelsToTwips(GetParam().pixels));
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Twips, ::testing::ValuesIn(kTwips), [](const auto& i) { return name(i.param.name); });

TEST(FlexGridGeometry, ColumnWidthsInTwipsDriveCellRects) {
    FlexGrid g;
    g.resize(400, 300);
    g.setCols(3);
    g.setColWidth(0, 1200);
    g.setColWidth(1, 1000);
    g.setRowHeight(0, 300);
    // The width is kept in twips as it was set. Had it been stored in pixels, 1000 would come back
    // as 1005.
    EXPECT_EQ(1000, g.ColWidth(1));
    const QRect client = g.clientRect();
    EXPECT_EQ(QRect(client.left(), client.top(), 80, 20), g.cellRect(0, 0));
    // Column 1 starts after the 80 pixels of column 0, and row 1 after the 20 pixels of row 0 (300
    // twips). Its own height of 16 is the default.
    EXPECT_EQ(QRect(client.left() + 80, client.top() + 20, 67, 16), g.cellRect(1, 1));
    g.setColWidth(1, -1);  // back to the default
    EXPECT_EQ(FlexGridModel::kDefaultColWidth, g.ColWidth(1));
    // The grid has three columns, so asking for column 7 gives a width of 0 instead of failing.
    EXPECT_EQ(0, g.ColWidth(7));
}

// ---- size ----

struct SizeCase {
    const char* name;
    int rows, cols;          // set on a 4 x 3 grid with every cell filled
    int wantRows, wantCols;  // what the grid then has
};
// A count equal to the one fixed row is allowed and leaves just the header. A count below the
// fixed rows or columns is ignored, so the grid keeps its 4 rows or 3 columns.
const SizeCase kSizes[] = {
    {.name = "growRows", .rows = 6, .cols = 3, .wantRows = 6, .wantCols = 3},
    {.name = "shrinkRows", .rows = 2, .cols = 3, .wantRows = 2, .wantCols = 3},
    {.name = "growCols", .rows = 4, .cols = 5, .wantRows = 4, .wantCols = 5},
    {.name = "shrinkCols", .rows = 4, .cols = 2, .wantRows = 4, .wantCols = 2},
    {.name = "shrinkBoth", .rows = 2, .cols = 1, .wantRows = 2, .wantCols = 1},
    {.name = "headerOnly", .rows = 1, .cols = 3, .wantRows = 1, .wantCols = 3},
    {.name = "rowsBelowFixedIgnored", .rows = 0, .cols = 3, .wantRows = 4, .wantCols = 3},
    {.name = "colsBelowFixedIgnored", .rows = 4, .cols = 0, .wantRows = 4, .wantCols = 3},
};
class Size : public ::testing::TestWithParam<SizeCase> {};
TEST_P(Size, KeepsCellsInsideAndDropsCellsCutOff) {
    const SizeCase& k = GetParam();
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    fill(g);
    // Both counts are set one after the other, and each is checked against what the grid really
    // took, which may differ from what was asked.
    g.setRows(k.rows);
    g.setCols(k.cols);
    EXPECT_EQ(k.wantRows, g.Rows());
    EXPECT_EQ(k.wantCols, g.Cols());
    // Grow back: cells that were cut off come back empty.
    g.setRows(6);
    g.setCols(5);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) {
            // A cell survives if it was filled at first and was never outside the grid. For
            // shrinkBoth (2 rows, 1 column) only (0,0) and (1,0) keep their texts; for growRows
            // the added rows 4 and 5 are empty.
            const bool kept = r < std::min(4, k.wantRows) && c < std::min(3, k.wantCols);
            EXPECT_EQ(kept ? cellText(r, c) : QString(), g.TextMatrix(r, c)) << r << "," << c;
        }
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Size, ::testing::ValuesIn(kSizes), [](const auto& i) { return name(i.param.name); });

// The current cell starts in the last row and column, (5,3). Cutting the grid to 3 x 2 must pull
// it to the new last cell, (2,1), or it would point at a cell that is gone.
TEST(FlexGridSize, ShrinkingMovesCurrentCellInside) {
    FlexGrid g;
    g.setRows(6);
    g.setCols(4);
    g.setRow(5);
    g.setCol(3);
    g.setRows(3);
    g.setCols(2);
    EXPECT_EQ(2, g.Row());
    EXPECT_EQ(1, g.Col());
}

struct RangeCase {
    const char* name;
    int row, col;
};
// The grid under test has 3 rows and 2 columns, so row 3 and column 2 are the first indexes past
// the end, and -1 is the last one before the start.
const RangeCase kOutOfRange[] = {
    {.name = "negativeRow", .row = -1, .col = 0}, {.name = "negativeCol", .row = 0, .col = -1},
    {.name = "rowPastEnd", .row = 3, .col = 0},   {.name = "colPastEnd", .row = 0, .col = 2},
    {.name = "bothPastEnd", .row = 9, .col = 9},
};
class OutOfRange : public ::testing::TestWithParam<RangeCase> {};
TEST_P(OutOfRange, ReadsEmptyAndWritesNothing) {
    FlexGrid g;
    g.setRows(3);
    g.setCols(2);
    fill(g);
    // A write outside the grid must neither store the text nor grow the grid, which is why the
    // size is compared again below.
    g.setTextMatrix(GetParam().row, GetParam().col, QStringLiteral("x"));
    EXPECT_EQ(QString(), g.TextMatrix(GetParam().row, GetParam().col));
    EXPECT_EQ(3, g.Rows());
    EXPECT_EQ(2, g.Cols());
    // Rereading the whole grid catches a write that landed in another cell. With two columns to a
    // row, position (0,2) could be mistaken for (1,0).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(cellText(r, c), g.TextMatrix(r, c));
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, OutOfRange, ::testing::ValuesIn(kOutOfRange), [](const auto& i) { return name(i.param.name); });

// ---- AddItem / RemoveItem on a grid: header "H0 H1", rows "a1 a2" and "b1 b2" ----

struct ItemCase {
    const char* name;
    // Performs the change and returns the value to compare. Cases built on AddItem return a
    // constant, or a check of their own, since it is the rows that matter there.
    std::function<bool(FlexGrid&)> act;
    bool wantResult;
    std::vector<const char*> wantRows;  // "col0|col1" per row
};
// AddItem splits its text at tabs: missing fields stay empty and surplus ones are dropped. An
// index equal to the row count (3) appends, while one beyond it (5) does nothing. RemoveItem
// refuses the fixed row, an index past the end and the last data row. Clear empties the header
// texts too but keeps the three rows.
const ItemCase kItems[] = {
    {.name = "append",
     .act = [](FlexGrid& g) { g.AddItem(QStringLiteral("x1\tx2")); return true; },
     .wantResult = true,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2", "x1|x2"}},
    {.name = "insertBeforeFirstDataRow",
     .act = [](FlexGrid& g) { g.AddItem(QStringLiteral("x1\tx2"), 1); return true; },
     .wantResult = true,
     .wantRows = {"H0|H1", "x1|x2", "a1|a2", "b1|b2"}},
    {.name = "insertAtRowsAppends",
     .act = [](FlexGrid& g) { g.AddItem(QStringLiteral("x1"), 3); return true; },
     .wantResult = true,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2", "x1|"}},
    {.name = "indexPastEndIgnored",
     .act = [](FlexGrid& g) { g.AddItem(QStringLiteral("x1"), 5); return true; },
     .wantResult = true,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2"}},
    {.name = "extraFieldsDropped",
     .act = [](FlexGrid& g) { g.AddItem(QStringLiteral("x1\tx2\tx3")); return g.TextMatrix(3, 2).isEmpty(); },
     .wantResult = true,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2", "x1|x2"}},
    {.name = "removeDataRow",
     .act = [](FlexGrid& g) { return g.RemoveItem(1); },
     .wantResult = true,
     .wantRows = {"H0|H1", "b1|b2"}},
    {.name = "removeLastDataRowRefused",
     .act = [](FlexGrid& g) { return g.RemoveItem(2) && g.RemoveItem(1); },
     .wantResult = false,
     .wantRows = {"H0|H1", "a1|a2"}},
    {.name = "removeFixedRowRefused",
     .act = [](FlexGrid& g) { return g.RemoveItem(0); },
     .wantResult = false,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2"}},
    {.name = "removePastEndRefused",
     .act = [](FlexGrid& g) { return g.RemoveItem(3); },
     .wantResult = false,
     .wantRows = {"H0|H1", "a1|a2", "b1|b2"}},
    {.name = "clearKeepsSize",
     .act = [](FlexGrid& g) { g.Clear(); return true; },
     .wantResult = true,
     .wantRows = {"|", "|", "|"}},
};
class Items : public ::testing::TestWithParam<ItemCase> {};
TEST_P(Items, ChangeRowsAsListed) {
    FlexGrid g;
    // The grid starts with the header row alone, so the two AddItem calls below put their rows at
    // 1 and 2.
    g.setRows(1);
    g.setCols(2);
    g.setTextMatrix(0, 0, QStringLiteral("H0"));
    g.setTextMatrix(0, 1, QStringLiteral("H1"));
    g.AddItem(QStringLiteral("a1\ta2"));
    g.AddItem(QStringLiteral("b1\tb2"));
    // The change runs here, once, and the rows are read only afterwards.
    EXPECT_EQ(GetParam().wantResult, GetParam().act(g));
    QStringList got;
    // Each row is folded into one string so that a failure prints the whole grid. An empty second
    // field leaves the bar at the end, as in "x1|".
    for (int r = 0; r < g.Rows(); ++r) got << g.TextMatrix(r, 0) + "|" + g.TextMatrix(r, 1);
    QStringList want;
    for (const char* w : GetParam().wantRows) want << QString::fromLatin1(w);
    EXPECT_EQ(want, got);
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Items, ::testing::ValuesIn(kItems), [](const auto& i) { return name(i.param.name); });

// Merge flag and height belong to the row, not to its index. Inserting at 1 pushes the flagged row
// of 450 twips to 2, and the new row starts unmerged at the default height.
TEST(FlexGridItems, InsertedRowCarriesItsOwnMergeFlagAndHeight) {
    FlexGrid g;
    g.setRows(3);
    g.setMergeRow(1, true);
    g.setRowHeight(1, 450);
    g.AddItem(QStringLiteral("new"), 1);
    EXPECT_FALSE(g.MergeRow(1));
    EXPECT_EQ(FlexGridModel::kDefaultRowHeight, g.RowHeight(1));
    EXPECT_TRUE(g.MergeRow(2));
    EXPECT_EQ(450, g.RowHeight(2));
}

// ---- selection ----

struct SelCase {
    const char* name;
    int mode;
    int row, col, rowSel, colSel;                 // -1: not set
    std::vector<std::pair<int, int>> selected;    // on a 5 x 4 grid with one fixed row and column
};
// Mode 0 selects the block between the current cell and the far corner, whichever of the two is
// higher; mode 1 takes whole rows and mode 2 whole columns. Fixed cells are left out of the
// result, so the row case at column 0 still selects columns 1 to 3. With row 0 as the current row
// nothing is selected.
const SelCase kSelections[] = {
    {.name = "row0SelectsNothing", .mode = 0, .row = 0, .col = 1, .rowSel = -1, .colSel = -1, .selected = {}},
    {.name = "row0ByRowSelectsNothing", .mode = 1, .row = 0, .col = 1, .rowSel = -1, .colSel = -1, .selected = {}},
    {.name = "fixedColSelectsNothing", .mode = 0, .row = 2, .col = 0, .rowSel = -1, .colSel = -1, .selected = {}},
    {.name = "singleCell", .mode = 0, .row = 2, .col = 2, .rowSel = -1, .colSel = -1, .selected = {{2, 2}}},
    {.name = "block", .mode = 0, .row = 3, .col = 2, .rowSel = 2, .colSel = 3,
     .selected = {{2, 2}, {2, 3}, {3, 2}, {3, 3}}},
    {.name = "byRowWholeRow", .mode = 1, .row = 2, .col = 2, .rowSel = -1, .colSel = -1,
     .selected = {{2, 1}, {2, 2}, {2, 3}}},
    {.name = "byRowFromFixedCol", .mode = 1, .row = 4, .col = 0, .rowSel = -1, .colSel = -1,
     .selected = {{4, 1}, {4, 2}, {4, 3}}},
    {.name = "byRowTwoRows", .mode = 1, .row = 1, .col = 1, .rowSel = 2, .colSel = -1,
     .selected = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}},
    {.name = "byColumn", .mode = 2, .row = 1, .col = 3, .rowSel = -1, .colSel = -1,
     .selected = {{1, 3}, {2, 3}, {3, 3}, {4, 3}}},
};
class Selection : public ::testing::TestWithParam<SelCase> {};
TEST_P(Selection, CoversListedCellsOnly) {
    const SelCase& k = GetParam();
    FlexGrid g;
    g.setRows(5);
    g.setCols(4);
    g.setSelectionMode(k.mode);
    // The current cell has to be set before the far corner, because setRow collapses the selection
    // and would undo an earlier setRowSel.
    g.setRow(k.row);
    g.setCol(k.col);
    if (k.rowSel >= 0) g.setRowSel(k.rowSel);
    if (k.colSel >= 0) g.setColSel(k.colSel);
    EXPECT_EQ(k.row, g.Row());
    const std::set<std::pair<int, int>> want(k.selected.begin(), k.selected.end());
    // All 20 cells are compared, so a cell selected by mistake fails the test just as a missing
    // one does.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(want.count({r, c}) == 1, g.model().isSelected(r, c)) << r << "," << c;
    // hasSelection must agree with the cells: it is true exactly when the case lists at least one.
    EXPECT_EQ(!want.empty(), g.model().hasSelection());
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Selection, ::testing::ValuesIn(kSelections), [](const auto& i) { return name(i.param.name); });

TEST(FlexGridSelection, SettingRowCollapsesSelectionAndReportsChanges) {
    FlexGrid g;
    g.setRows(5);
    g.setCols(4);
    // The spies are connected after the grid has its size, so the counts below come from the
    // selection calls alone.
    QSignalSpy rowCol(&g, &FlexGrid::RowColChange);
    QSignalSpy enter(&g, &FlexGrid::EnterCell);
    QSignalSpy sel(&g, &FlexGrid::SelChange);
    g.setRow(3);
    g.setRowSel(4);
    EXPECT_EQ(4, g.RowSel());
    EXPECT_EQ(1, rowCol.count());
    EXPECT_EQ(1, enter.count());
    // One SelChange came from moving to row 3, the other from stretching the selection to row 4.
    // Stretching does not move the current cell, so the other two signals stay at one.
    EXPECT_EQ(2, sel.count());
    g.setRow(3);  // same row: the selection collapses, the current cell stays
    EXPECT_EQ(3, g.RowSel());
    EXPECT_EQ(1, rowCol.count());
    EXPECT_EQ(3, sel.count());
    g.setRow(3);  // nothing changes: nothing is reported
    EXPECT_EQ(3, sel.count());
    // Row 0 is a legal current row that means no selection. Going there counts as a move and as a
    // selection change, raising the counts to 2 and 4.
    g.setRow(0);
    EXPECT_FALSE(g.model().hasSelection());
    EXPECT_EQ(2, rowCol.count());
    EXPECT_EQ(4, sel.count());
    g.setRow(9);  // out of range: ignored
    EXPECT_EQ(0, g.Row());
}

// ---- mouse ----

struct ClickCase {
    const char* name;
    int mode;
    int row, col;          // cell clicked
    int wantRow, wantCol;  // current cell after the click (starts at 1, 1)
    int wantRowColChange, wantSelChange;
};
// A click on the header or the fixed column still raises Click and MouseUp but leaves the current
// cell at (1,1). A click on the cell that is already current changes nothing either, so it reports
// no change.
const ClickCase kClicks[] = {
    {.name = "dataCell", .mode = 0, .row = 3, .col = 2, .wantRow = 3, .wantCol = 2, .wantRowColChange = 1, .wantSelChange = 1},
    {.name = "sameCell", .mode = 0, .row = 1, .col = 1, .wantRow = 1, .wantCol = 1, .wantRowColChange = 0, .wantSelChange = 0},
    {.name = "headerCell", .mode = 0, .row = 0, .col = 2, .wantRow = 1, .wantCol = 1, .wantRowColChange = 0, .wantSelChange = 0},
    {.name = "fixedColumn", .mode = 0, .row = 2, .col = 0, .wantRow = 1, .wantCol = 1, .wantRowColChange = 0, .wantSelChange = 0},
    {.name = "byRow", .mode = 1, .row = 4, .col = 3, .wantRow = 4, .wantCol = 3, .wantRowColChange = 1, .wantSelChange = 1},
};
class Click : public ::testing::TestWithParam<ClickCase> {};
TEST_P(Click, SetsCurrentCellAndRaisesEvents) {
    const ClickCase& k = GetParam();
    FlexGrid g;
    g.resize(400, 200);
    g.setRows(6);
    g.setCols(4);
    g.setSelectionMode(k.mode);
    g.show();
    // Connected after the setup, so that setting the size and the selection mode is not counted as
    // part of the click.
    QSignalSpy click(&g, &FlexGrid::Click);
    QSignalSpy sel(&g, &FlexGrid::SelChange);
    QSignalSpy rowCol(&g, &FlexGrid::RowColChange);
    QSignalSpy up(&g, &FlexGrid::MouseUp);
    const QPoint at = g.cellRect(k.row, k.col).center();
    // cellAt packs its answer into a point with the column as x and the row as y, the reverse of
    // the (row, column) order used elsewhere.
    EXPECT_EQ(QPoint(k.col, k.row), g.cellAt(at));
    QTest::mouseClick(&g, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(k.wantRow, g.Row());
    EXPECT_EQ(k.wantCol, g.Col());
    EXPECT_EQ(1, click.count());
    EXPECT_EQ(k.wantSelChange, sel.count());
    EXPECT_EQ(k.wantRowColChange, rowCol.count());
    ASSERT_EQ(1, up.count());
    // MouseUp carries the button as its first argument, 1 for the left one, and the position as
    // its third and fourth. The position is in twips, so a click at pixel 100 is reported as 1500.
    EXPECT_EQ(1, up.at(0).at(0).toInt());
    EXPECT_DOUBLE_EQ(at.x() * 15.0, up.at(0).at(2).toDouble());
    EXPECT_DOUBLE_EQ(at.y() * 15.0, up.at(0).at(3).toDouble());
    // In row mode the whole data part of the row ends up selected, whichever of its cells was
    // clicked. Column 0 is fixed and not checked.
    if (k.mode == 1) {
        for (int c = 1; c < 4; ++c) EXPECT_TRUE(g.model().isSelected(k.wantRow, c));
    }
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Click, ::testing::ValuesIn(kClicks), [](const auto& i) { return name(i.param.name); });

// A double click also moves the current cell, from its starting row to row 2, as a single click
// would.
TEST(FlexGridMouse, DoubleClickSelectsTheCellAndRaisesDblClick) {
    FlexGrid g;
    g.resize(300, 200);
    g.setRows(4);
    g.show();
    QSignalSpy dbl(&g, &FlexGrid::DblClick);
    QTest::mouseDClick(&g, Qt::LeftButton, Qt::NoModifier, g.cellRect(2, 1).center());
    EXPECT_EQ(1, dbl.count());
    EXPECT_EQ(2, g.Row());
}

TEST(FlexGridMouse, OutsideTheCellsHitsNothing) {
    FlexGrid g;
    g.resize(300, 200);
    g.setRows(3);
    g.setCols(2);
    // Three default rows of 16 pixels end near y 49, so a point at y 190 lies in the empty
    // background below them.
    EXPECT_EQ(QPoint(-1, -1), g.cellAt(QPoint(290, 190)));
    EXPECT_EQ(QPoint(-1, -1), g.cellAt(QPoint(0, 0)));  // the border
}

// ---- keyboard and scrolling ----

struct KeyCase {
    const char* name;
    int fromRow, fromCol;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int wantRow, wantCol;
};
// The grid has 40 rows and 4 columns with one of each fixed, so the data cells run from (1,1) to
// (39,3). Moves stop at these limits and do not enter the fixed cells: Ctrl+Home goes to (1,1),
// not (0,0). From row 0, where nothing is selected, Down enters the first data row.
const KeyCase kKeys[] = {
    {.name = "down", .fromRow = 1, .fromCol = 1, .key = Qt::Key_Down, .mods = {}, .wantRow = 2, .wantCol = 1},
    {.name = "downFromNoSelection", .fromRow = 0, .fromCol = 1, .key = Qt::Key_Down, .mods = {}, .wantRow = 1, .wantCol = 1},
    {.name = "upStopsAtFirstDataRow", .fromRow = 1, .fromCol = 2, .key = Qt::Key_Up, .mods = {}, .wantRow = 1, .wantCol = 2},
    {.name = "right", .fromRow = 3, .fromCol = 1, .key = Qt::Key_Right, .mods = {}, .wantRow = 3, .wantCol = 2},
    {.name = "leftStopsAtFixedCol", .fromRow = 3, .fromCol = 1, .key = Qt::Key_Left, .mods = {}, .wantRow = 3, .wantCol = 1},
    {.name = "end", .fromRow = 3, .fromCol = 1, .key = Qt::Key_End, .mods = {}, .wantRow = 3, .wantCol = 3},
    {.name = "ctrlEnd", .fromRow = 3, .fromCol = 1, .key = Qt::Key_End, .mods = Qt::ControlModifier, .wantRow = 39, .wantCol = 3},
    {.name = "ctrlHome", .fromRow = 30, .fromCol = 3, .key = Qt::Key_Home, .mods = Qt::ControlModifier, .wantRow = 1, .wantCol = 1},
};
class Keys : public ::testing::TestWithParam<KeyCase> {};
TEST_P(Keys, MoveTheCurrentCellAndKeepItInView) {
    const KeyCase& k = GetParam();
    FlexGrid g;
    g.resize(300, 150);
    g.setRows(40);
    g.setCols(4);
    g.show();
    g.setRow(k.fromRow);
    g.setCol(k.fromCol);
    QTest::keyClick(&g, k.key, k.mods);
    EXPECT_EQ(k.wantRow, g.Row());
    EXPECT_EQ(k.wantCol, g.Col());
    // A cell scrolled out of view has a null rectangle. A client area under 150 pixels holds nine
    // full rows of 16, so Ctrl+End passes only if the grid has scrolled to row 39.
    EXPECT_FALSE(g.cellRect(k.wantRow, k.wantCol).isNull());
    // Being partly visible is not enough: the whole cell has to lie inside the client area.
    EXPECT_TRUE(g.clientRect().contains(g.cellRect(k.wantRow, k.wantCol)));
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Keys, ::testing::ValuesIn(kKeys), [](const auto& i) { return name(i.param.name); });

TEST(FlexGridKeys, KeyPressCarriesTheCharacter) {
    FlexGrid g;
    g.show();
    int seen = 0;
    // The key code comes by reference, so the handler must take an int& to match the signal. It is
    // a character code: 'a' without Shift, and 13 for Return.
    QObject::connect(&g, &FlexGrid::KeyPress, [&seen](int& key) { seen = key; });
    QTest::keyClick(&g, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ('a', seen);
    QTest::keyClick(&g, Qt::Key_Return);
    EXPECT_EQ(13, seen);
}

struct TopRowCase {
    const char* name;
    int set;
    int want;  // on a 30-row grid of 16-pixel rows with a client area 160 pixels high
};
// The header takes 16 of the 160 pixels, which leaves 144, or nine rows. The largest top row is
// therefore 30 - 9 = 21, and a request for 29 stops there. Requests below the first data row give
// 1.
const TopRowCase kTopRows[] = {
    {.name = "inRange", .set = 5, .want = 5},
    {.name = "headerClampsToFirstDataRow", .set = 0, .want = 1},
    {.name = "negative", .set = -3, .want = 1},
    {.name = "pastEndStopsWithLastRowAtBottom", .set = 29, .want = 21},  // rows 21..29 fill 144 px
};
class TopRow : public ::testing::TestWithParam<TopRowCase> {};
TEST_P(TopRow, ClampsToScrollableRange) {
    FlexGrid g;
    g.setRows(30);
    g.setCols(2);
    // A border of one pixel on each side turns the height of 162 into the 160 that the cases are
    // worked out for.
    g.resize(200, 162);
    ASSERT_EQ(160, g.clientRect().height());
    g.setTopRow(GetParam().set);
    EXPECT_EQ(GetParam().want, g.TopRow());
    EXPECT_FALSE(g.cellRect(GetParam().want, 0).isNull());
    // The row just above the top row must be scrolled away. With a top row of 1 that neighbour is
    // the fixed header, which stays visible, so the check is skipped.
    if (GetParam().want > 1) {
        EXPECT_TRUE(g.cellRect(GetParam().want - 1, 0).isNull());
    }
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, TopRow, ::testing::ValuesIn(kTopRows), [](const auto& i) { return name(i.param.name); });

// Changing the fixed count of a 12 x 12 grid of 64-pixel columns and 16-pixel rows seen
// through a 200 x 100 viewport, after scrolling to scrollTo (-1: not scrolled).
struct FixedChangeCase {
    const char* name;
    bool rows;  // the fixed rows and the top row, else the fixed columns and the left column
    int scrollTo;
    std::vector<int> fixed;  // set in this order
    int want;                // the first scrolling row or column shown
};
// A grid that was not scrolled follows its fixed count: with none fixed it opens at 0, with two at
// 2. One scrolled to 5 stays there when the fixed count drops to 0. Fixing 4 columns while
// scrolled to 2 pushes the position to 4, because a fixed column cannot also be the first
// scrolling one.
const FixedChangeCase kFixedChanges[] = {
    {.name = "noFixedColumnOpensAtColumn0", .rows = false, .scrollTo = -1, .fixed = {0}, .want = 0},
    {.name = "noFixedRowOpensAtRow0", .rows = true, .scrollTo = -1, .fixed = {0}, .want = 0},
    {.name = "twoFixedColumns", .rows = false, .scrollTo = -1, .fixed = {2}, .want = 2},
    {.name = "fixedRowsLoweredAndRaised", .rows = true, .scrollTo = -1, .fixed = {0, 1}, .want = 1},
    {.name = "scrolledColumnsStay", .rows = false, .scrollTo = 5, .fixed = {0}, .want = 5},
    {.name = "scrolledRowsStay", .rows = true, .scrollTo = 5, .fixed = {0}, .want = 5},
    {.name = "raisedPastTheScrollPosition", .rows = false, .scrollTo = 2, .fixed = {4}, .want = 4},
};
class FixedChange : public ::testing::TestWithParam<FixedChangeCase> {};
TEST_P(FixedChange, KeepsAGridAtItsStartThere) {
    const FixedChangeCase& k = GetParam();
    FlexGridModel m;
    m.setRows(12);
    m.setCols(12);
    // 960 twips are 64 pixels, so the columns take 768 of the 200 available and the default rows
    // 192 of 100. Both directions can scroll, which the cases with a scroll position need.
    for (int c = 0; c < 12; ++c) m.setColWidth(c, 960);
    const QRect vp(0, 0, 200, 100);
    if (k.scrollTo >= 0) {
        // The model has no widget to ask, so the caller passes the size of the viewport along with
        // the position.
        ASSERT_TRUE(k.rows ? m.setTopRow(k.scrollTo, vp.height()) : m.setLeftCol(k.scrollTo, vp.width()));
    }
    for (int n : k.fixed) ASSERT_TRUE(k.rows ? m.setFixedRows(n) : m.setFixedCols(n));
    // Clamping follows the change of the fixed count, so the position compared below is one that
    // also survives it.
    m.clampScroll(vp.width(), vp.height());
    EXPECT_EQ(k.want, k.rows ? m.topRow() : m.leftCol());
    // The first row or column of the grid is on screen when the grid is at its start.
    if (k.scrollTo < 0) {
        // The cell checked is (0,1) for rows and (1,0) for columns. The other direction still has
        // its one fixed line, so index 1 there is the first scrolling one and is in view.
        EXPECT_FALSE(m.cellRect(k.rows ? 0 : 1, k.rows ? 1 : 0, vp).isEmpty());
    }
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, FixedChange, ::testing::ValuesIn(kFixedChanges),
                         [](const auto& i) { return name(i.param.name); });

TEST(FlexGridScroll, ScrollBarsOnlyWhenNeeded) {
    FlexGrid g;
    g.setRows(3);
    g.setCols(2);
    g.resize(300, 200);
    g.show();
    // With three rows and two columns everything fits, and only the border of one pixel is taken
    // off each side.
    EXPECT_EQ(QRect(1, 1, 298, 198), g.clientRect());
    // Fifty rows of 16 pixels need 800, far more than 198. The vertical bar takes its space from
    // the width alone; the height shrinks only once ten columns call for the horizontal bar.
    g.setRows(50);
    EXPECT_LT(g.clientRect().width(), 298);
    EXPECT_EQ(198, g.clientRect().height());
    g.setCols(10);
    EXPECT_LT(g.clientRect().height(), 198);
}

TEST(FlexGridScroll, WheelScrollsThreeRowsPerNotch) {
    FlexGrid g;
    g.setRows(50);
    g.resize(200, 160);
    g.show();
    const QPointF at(50, 50);
    // Qt reports 120 units for one notch of an ordinary wheel, negative towards the user. One
    // notch down moves the top row from 1 to 4.
    QWheelEvent down(at, g.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &down);
    EXPECT_EQ(4, g.TopRow());
    QWheelEvent up(at, g.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &up);
    // The first notch up already returns from 4 to 1. The second must stop there and not scroll
    // into the header.
    QApplication::sendEvent(&g, &up);
    EXPECT_EQ(1, g.TopRow());
}

// ---- merging ----

struct MergeCase {
    const char* name;
    // In the test the row flag goes to the case's own row, or to row 1 if that is outside the
    // grid, and the column flag to columns 1 and 2 together.
    bool mergeCells, mergeRow1, mergeCol1;
    int row, col;
    grid::CellRange want;
};
// Rows of the 5 x 4 grid (one fixed row and column):
//   0: H  H  H  H
//   1: x  x  x  y
//   2: a  x  x  z
//   3: b  x  q  ""
//   4: b  "" "" ""
const MergeCase kMerges[] = {
    {.name = "offMergesNothing", .mergeCells = false, .mergeRow1 = true, .mergeCol1 = true, .row = 1, .col = 1, .want = {1, 1, 1, 1}},
    {.name = "rowRun", .mergeCells = true, .mergeRow1 = true, .mergeCol1 = false, .row = 1, .col = 2, .want = {1, 1, 1, 2}},
    {.name = "rowRunStopsAtFixedCol", .mergeCells = true, .mergeRow1 = true, .mergeCol1 = false, .row = 1, .col = 1, .want = {1, 1, 1, 2}},
    {.name = "rowFlagOffNoRun", .mergeCells = true, .mergeRow1 = false, .mergeCol1 = false, .row = 1, .col = 1, .want = {1, 1, 1, 1}},
    {.name = "colRunStopsAtFixedRow", .mergeCells = true, .mergeRow1 = false, .mergeCol1 = true, .row = 2, .col = 1, .want = {1, 1, 3, 1}},
    {.name = "emptyNeverMerges", .mergeCells = true, .mergeRow1 = true, .mergeCol1 = true, .row = 4, .col = 2, .want = {4, 2, 4, 2}},
    {.name = "outOfRange", .mergeCells = true, .mergeRow1 = true, .mergeCol1 = true, .row = 9, .col = 1, .want = {}},
};
// Neighbours join only if their texts are equal and not empty, the row or column has its flag and
// merging is on for the grid. In row 1 the fixed cell also holds "x", yet the run covers columns 1
// to 2 because it may not cross into the fixed column. Downwards, the "x" run of column 1 covers
// rows 1 to 3 and ends at the empty cell in row 4.
class Merge : public ::testing::TestWithParam<MergeCase> {};
TEST_P(Merge, JoinsEqualNeighbours) {
    const MergeCase& k = GetParam();
    FlexGrid g;
    g.setRows(5);
    g.setCols(4);
    const char* rows[5][4] = {{"H", "H", "H", "H"}, {"x", "x", "x", "y"}, {"a", "x", "x", "z"}, {"b", "x", "q", ""}, {"b", "", "", ""}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) g.setTextMatrix(r, c, QString::fromLatin1(rows[r][c]));
    g.setMergeCells(k.mergeCells);
    g.setMergeRow(k.row >= 0 && k.row < 5 ? k.row : 1, k.mergeRow1);
    g.setMergeCol(1, k.mergeCol1);
    g.setMergeCol(2, k.mergeCol1);
    // The grid's own switch is passed in, as the model takes it as an argument. A cell outside the
    // grid gives a default range.
    const grid::CellRange got = g.model().mergedRange(k.row, k.col, g.MergeCells());
    EXPECT_EQ(k.want.top, got.top);
    EXPECT_EQ(k.want.left, got.left);
    EXPECT_EQ(k.want.bottom, got.bottom);
    EXPECT_EQ(k.want.right, got.right);
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Merge, ::testing::ValuesIn(kMerges), [](const auto& i) { return name(i.param.name); });

TEST(FlexGridMerge, BlockOverRowsAndColumnsNeedsEveryColumnMerged) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    // Without a fixed column, column 0 is an ordinary one and can be part of a merged block.
    g.setFixedCols(0);
    for (int r = 1; r < 3; ++r) {
        g.setMergeRow(r, true);
        for (int c = 0; c < 2; ++c) g.setTextMatrix(r, c, QStringLiteral("m"));
    }
    g.setMergeCells(true);
    g.setMergeCol(0, true);
    // Both rows are flagged but only column 0 is, so cell (1,1) joins its neighbour in the row and
    // nothing below it.
    EXPECT_EQ((grid::CellRange{1, 0, 1, 1}), g.model().mergedRange(1, 1, true));
    g.setMergeCol(1, true);
    // With column 1 flagged too, the four equal cells form one block. It is asked for from another
    // corner this time and must still be reported whole.
    EXPECT_EQ((grid::CellRange{1, 0, 2, 1}), g.model().mergedRange(2, 0, true));
}

// ---- texts wider than their cells, and columns fitted to their texts ----

struct ElideCase {
    const char* name;
    const char* text;
    int widthTwips;
    const char* shown;  // nullptr: cut at its end with "…"
};
// At 3000 twips (200 pixels) the texts fit; at 600 (40 pixels) the long number is cut. A line
// break at the end is dropped and one inside becomes a space. Such a text still counts as shown
// whole and gets no tooltip.
const ElideCase kElide[] = {
    {.name = "fits", .text = "D20261217001", .widthTwips = 3000, .shown = "D20261217001"},
    {.name = "tooNarrow", .text = "D20261217001", .widthTwips = 600, .shown = nullptr},
    {.name = "trailingLineBreak", .text = "随访\r\n", .widthTwips = 3000, .shown = "随访"},
    {.name = "innerLineBreak", .text = "多行\n建议", .widthTwips = 3000, .shown = "多行 建议"},
    {.name = "empty", .text = "", .widthTwips = 300, .shown = ""},
};
class Elide : public ::testing::TestWithParam<ElideCase> {};
TEST_P(Elide, CutsAtTheEndAndOffersTheWholeTextAsTip) {
    const ElideCase& c = GetParam();
    FlexGrid g;
    g.setColWidth(1, c.widthTwips);
    g.setTextMatrix(1, 1, QString::fromUtf8(c.text));
    const QString shown = g.DisplayedText(1, 1);
    if (c.shown) {
        EXPECT_EQ(QString::fromUtf8(c.shown), shown);
        EXPECT_EQ(QString(), g.CellToolTip(1, 1));
    } else {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without the ellipsis, what is left must be the beginning of the text. The next check
        // asks for at least one real character, since an ellipsis alone would pass this one.
        EXPECT_TRUE(QString::fromUtf8(c.text).startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), 1);
        EXPECT_EQ(QString::fromUtf8(c.text), g.CellToolTip(1, 1));
    }
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Elide, ::testing::ValuesIn(kElide), [](const auto& i) { return name(i.param.name); });

// A cut text of several lines (a report's advice in the report list or the query results) shows
// them line by line in its tooltip, whatever breaks an older program stored.
struct TipLinesCase {
    const char* name;
    const char* text;
    int lines;
};
// A carriage return followed by a line feed is one break, not two, so the second text has four
// lines and not five.
const TipLinesCase kTipLines[] = {
    {.name = "loneReturns", .text = "定期复查\r三月后随访\r一年后复诊", .lines = 3},
    {.name = "everyBreak", .text = "定期复查\r三月后随访\n半年后造影\r\n一年后复诊", .lines = 4},
};
class TipLines : public ::testing::TestWithParam<TipLinesCase> {};
TEST_P(TipLines, ShowEveryLineOnALineOfItsOwn) {
    const TipLinesCase& c = GetParam();
    FlexGrid g;
    g.resize(300, 100);
    // 40 pixels are too narrow for these texts. The cut is what makes the grid offer a tooltip at
    // all.
    g.setColWidth(1, 600);
    g.setTextMatrix(1, 1, QString::fromUtf8(c.text));
    const QRect box = g.cellRect(1, 1);
    // The help event is sent by hand at the middle of the cell, which avoids waiting for the hover
    // delay.
    QHelpEvent help(QEvent::ToolTip, box.center(), g.mapToGlobal(box.center()));
    QApplication::sendEvent(&g, &help);
    const QWidget* tip = nullptr;
    // Qt has no public access to the tooltip's widget, so it is found among the top-level windows
    // by its internal class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_NE(nullptr, tip);
    const QFontMetrics fm(tip->font());
    EXPECT_GE(tip->sizeHint().height(), c.lines * fm.height());
    // The text measured is the first two lines run together. A tip that joined them would be at
    // least this wide, so a narrower one has broken the lines.
    EXPECT_LT(tip->sizeHint().width(), fm.horizontalAdvance(QStringLiteral("定期复查三月后随访")));
    // The tip is a window of its own and does not go away with the grid. Left visible, it could be
    // found by the next case in place of its own.
    QToolTip::hideText();
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, TipLines, ::testing::ValuesIn(kTipLines),
                         [](const auto& i) { return name(i.param.name); });

// The pixels of the first and the last dark column drawn in a cell's box.
std::pair<int, int> inkSpan(const QImage& img, const QRect& box) {
    // Both stay -1 if nothing dark is found, which the caller has to check before using them as
    // positions.
    int first = -1, last = -1;
    // The last column and the last row of the box are left out because the grid lines are drawn
    // there and could be taken for text.
    for (int x = box.left(); x < box.right(); ++x)
        for (int y = box.top(); y < box.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(FlexGridElide, TheCutTextIsWhatIsDrawnAndKeepsItsBeginning) {
    FlexGrid g;
    g.resize(300, 100);
    g.setColWidth(0, 600);
    g.setColWidth(1, 600);
    // Centring is the hard case: a text wider than its cell, centred without being cut, would lose
    // its beginning as well as its end.
    g.setColAlignment(0, Qt::AlignCenter);
    g.setTextMatrix(1, 0, QStringLiteral("D20261217001"));
    const QImage img = g.grab().toImage();
    const QRect box = g.cellRect(1, 0);
    const auto [first, last] = inkSpan(img, box);
    ASSERT_GE(first, 0);
    // Cut at its end only: the text starts at the cell's left margin, nothing spills out.
    EXPECT_LE(first - box.left(), 3);
    // Ink at the right edge would mean that the text runs on into the next cell.
    EXPECT_LT(last, box.right());
    QTest::mouseMove(&g, box.center());
    QHelpEvent tip(QEvent::ToolTip, box.center(), g.mapToGlobal(box.center()));
    QApplication::sendEvent(&g, &tip);
    EXPECT_EQ(QStringLiteral("D20261217001"), QToolTip::text());
    QToolTip::hideText();
}

struct FitCase {
    const char* name;
    int width;      // twips before fitting
    int cap;        // twips
    const char* longest;
    bool whole;     // the longest text shows whole afterwards
};
// The cap limits only what fitting adds; a column that is already wide enough keeps its width.
// With a cap of 1200 the column goes from 600 to 1200 and its longest text is still cut.
const FitCase kFit[] = {
    {.name = "widens", .width = 600, .cap = grid::kMaxFitTwips, .longest = "D20261217001", .whole = true},
    {.name = "neverNarrows", .width = 2400, .cap = grid::kMaxFitTwips, .longest = "D1", .whole = true},
    {.name = "stopsAtTheCap", .width = 600, .cap = 1200, .longest = "P12345678901234567890123456789", .whole = false},
};
class Fit : public ::testing::TestWithParam<FitCase> {};
TEST_P(Fit, WidensToTheLongestTextUpToTheCap) {
    const FitCase& c = GetParam();
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    g.setColWidth(1, c.width);
    // The giver is made wide enough to pay for what column 1 gains in these cases, so its own
    // lower limit does not come into play.
    g.setColWidth(2, 6000);
    g.setTextMatrix(0, 1, QStringLiteral("DSA号"));
    g.setTextMatrix(1, 1, QStringLiteral("D7"));
    g.setTextMatrix(2, 1, QString::fromUtf8(c.longest));
    g.setTextMatrix(0, 2, QStringLiteral("诊疗建议"));
    // Column 1 is the one fitted and column 2 the one that gives up width for it.
    grid::fitColumns(g, {1}, 2, c.cap);
    const int need = grid::pixelsToTwips(g.ColTextExtent(1));
    // The needed width depends on the font, so it is measured instead of written down. In the cap
    // case the result is max(600, min(need, 1200)) = 1200, and the giver drops from 6000 to 5400.
    const int want = std::max(c.width, std::min(need, c.cap));
    EXPECT_EQ(want, g.ColWidth(1));
    // What the column gained came out of the giver.
    EXPECT_EQ(6000 - (want - c.width), g.ColWidth(2));
    EXPECT_EQ(c.whole, g.DisplayedText(2, 1) == QString::fromUtf8(c.longest));
    EXPECT_EQ(c.whole ? QString() : QString::fromUtf8(c.longest), g.CellToolTip(2, 1));
}
INSTANTIATE_TEST_SUITE_P(FlexGrid, Fit, ::testing::ValuesIn(kFit), [](const auto& i) { return name(i.param.name); });

TEST(FlexGridFit, HiddenColumnsStayHiddenAndTheGiverKeepsItsHeader) {
    FlexGrid g;
    g.setCols(3);
    // A width of 0 hides the column. Fitting must not bring it back, even though its text is as
    // long as that of column 1.
    g.setColWidth(0, 0);
    g.setColWidth(1, 300);
    g.setColWidth(2, 900);
    g.setTextMatrix(0, 2, QStringLiteral("状态"));
    for (int c = 0; c < 2; ++c) g.setTextMatrix(1, c, QStringLiteral("P1234567890123456789012345678901234567890"));
    grid::fitColumns(g, {0, 1}, 2);
    EXPECT_EQ(0, g.ColWidth(0));
    EXPECT_EQ(grid::kMaxFitTwips, g.ColWidth(1));
    // The giver has 900 twips and stops shrinking at the width of its header text. Column 1 still
    // reaches the full cap, so the columns together may become wider than before.
    EXPECT_EQ(grid::pixelsToTwips(g.TextExtent(0, 2)), g.ColWidth(2));
    EXPECT_EQ(QStringLiteral("状态"), g.DisplayedText(0, 2));
}

// ---- painting ----

class Painting : public ::testing::Test {
protected:
    // The grid lines, fixed cells, data cells and background each get a colour of their own, so a
    // single pixel tells which part was painted there. The cells stay empty, which keeps their
    // centres free of text.
    void SetUp() override {
        g.resize(400, 200);
        g.setRows(4);
        g.setCols(3);
        g.setGridColor(QColor(0x12, 0x34, 0x56));
        g.setBackColorFixed(QColor(0xA0, 0xB0, 0xC0));
        g.setBackColor(QColor(0xFF, 0xFF, 0xF0));
        g.setBackColorBkg(QColor(0x30, 0x60, 0x90));
    }
    QImage shot() { return g.grab().toImage(); }
    FlexGrid g;
};

TEST_F(Painting, GridLinesHeaderAndBackground) {
    const QImage img = shot();
    const QRect cell = g.cellRect(1, 1);
    // A cell's rectangle includes its grid lines: they are its last pixel column and its last
    // pixel row.
    EXPECT_EQ(g.GridColor(), img.pixelColor(cell.right(), cell.center().y()));
    EXPECT_EQ(g.GridColor(), img.pixelColor(cell.center().x(), cell.bottom()));
    EXPECT_EQ(g.BackColor(), img.pixelColor(cell.center()));
    EXPECT_EQ(g.BackColorFixed(), img.pixelColor(g.cellRect(0, 1).center()));
    EXPECT_EQ(g.BackColorFixed(), img.pixelColor(g.cellRect(2, 0).center()));
    const QRect last = g.cellRect(3, 2);
    // Five pixels past the last cell is outside the grid lines but still inside the widget, where
    // only the background shows.
    EXPECT_EQ(g.BackColorBkg(), img.pixelColor(last.right() + 5, last.center().y()));
    EXPECT_EQ(g.BackColorBkg(), img.pixelColor(last.center().x(), last.bottom() + 5));
}

TEST_F(Painting, RowSelectionHighlightsWholeRowAndRow0Nothing) {
    g.setSelectionMode(1);
    g.setRow(2);
    // The colour is read from the active palette group by name, because the grid is never shown
    // here and the current group might be another.
    const QColor highlight = g.palette().color(QPalette::Active, QPalette::Highlight);
    QImage img = shot();
    for (int c = 1; c < 3; ++c) EXPECT_EQ(highlight, img.pixelColor(g.cellRect(2, c).center())) << c;
    EXPECT_EQ(g.BackColor(), img.pixelColor(g.cellRect(1, 1).center()));
    g.setRow(0);
    img = shot();
    for (int c = 1; c < 3; ++c) EXPECT_EQ(g.BackColor(), img.pixelColor(g.cellRect(2, c).center())) << c;
    g.setRow(2);
    // Row 2 is selected again, but with highlighting set to 0 it must be painted like an ordinary
    // row.
    g.setHighLight(0);
    img = shot();
    EXPECT_EQ(g.BackColor(), img.pixelColor(g.cellRect(2, 1).center()));
}

TEST_F(Painting, MergedCellsShareOneBox) {
    g.setTextMatrix(1, 1, QStringLiteral("same"));
    g.setTextMatrix(1, 2, QStringLiteral("same"));
    g.setMergeRow(1, true);
    const QRect left = g.cellRect(1, 1);
    // The last pixel column of the left cell, where the line between the two cells runs. One pixel
    // below the top keeps the probe clear of the letters.
    const QPoint boundary(left.right(), left.top() + 1);  // above the text
    // The row's merge flag alone changes nothing; the line goes only once merging is switched on
    // for the whole grid.
    EXPECT_EQ(g.GridColor(), shot().pixelColor(boundary));
    g.setMergeCells(true);
    EXPECT_EQ(g.BackColor(), shot().pixelColor(boundary));
    // Only the line between the merged cells disappears. The one below them has to stay.
    EXPECT_EQ(g.GridColor(), shot().pixelColor(left.left() + 1, left.bottom()));
}

TEST_F(Painting, CellColoursOverrideTheGrid) {
    g.setCellBackColor(2, 2, QColor(Qt::green));
    EXPECT_EQ(QColor(Qt::green), g.CellBackColor(2, 2));
    // A cell without a colour of its own reports the grid's, so callers get the colour that is
    // really in effect.
    EXPECT_EQ(g.BackColor(), g.CellBackColor(2, 1));
    EXPECT_EQ(QColor(Qt::green), shot().pixelColor(g.cellRect(2, 2).center()));
}

TEST_F(Painting, AfterPaintRunsLastWithAnActivePainter) {
    int calls = 0;
    QObject::connect(&g, &FlexGrid::afterPaint, [&calls](QPainter* p) {
        ++calls;
        // A failed ASSERT leaves only this handler, not the test. That is enough to keep the
        // painter from being used when it is missing or inactive.
        ASSERT_TRUE(p && p->isActive());
        p->fillRect(QRect(0, 0, 5, 5), Qt::red);
    });
    const QImage img = shot();
    EXPECT_EQ(1, calls);
    // The square covers the border and the corner of the header cell. Finding it red shows that
    // neither was painted after the handler ran.
    EXPECT_EQ(QColor(Qt::red), img.pixelColor(2, 2));
}

}  // namespace
