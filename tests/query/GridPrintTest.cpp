// Grid printing: settings from options.ini, pages of row and column bands on the
// recording surface, a statistics table printed to PDF, and failing printers.
#include <QDir>
#include <QFile>
#include <QProcess>

#include "Frmfind.h"
#include "GridPrinting.h"
#include "Modini.h"
#include "QueryFixture.h"
#include "RecordingSurface.h"
#include "WorkloadStatistics.h"
#include "printers/FakePrinterCatalog.h"

using namespace querytest;
using printing::DrawCall;

namespace {

// ---- bands ----

struct BandCase {
    const char* name;
    // Row heights or column widths in their order; 0 stands for a hidden one.
    std::vector<int> sizes;
    double available;
    // First and last index of each band, both included.
    std::vector<std::pair<int, int>> want;
};

// Sizes are added up until the next one would exceed the room: 400 + 600 is exactly 1000 and stays
// together, 400 + 601 starts a new band. A size above 1000 gets a band of its own and is neither
// dropped nor split, and normal filling goes on after it. Hidden columns cost no room, and an
// empty list gives no band, not an empty one.
const BandCase kBands[] = {
    {"allFit", {100, 100, 100}, 1000, {{0, 2}}},
    {"exactFitStaysOnOnePage", {400, 600}, 1000, {{0, 1}}},
    {"oneOverStartsTheNext", {400, 601}, 1000, {{0, 0}, {1, 1}}},
    {"oversizedAlone", {300, 1500, 300}, 1000, {{0, 0}, {1, 1}, {2, 2}}},
    {"oversizedFirst", {1500, 300, 300}, 1000, {{0, 0}, {1, 2}}},
    {"hiddenColumnsRideAlong", {0, 500, 0, 500}, 1000, {{0, 3}}},
    {"none", {}, 1000, {}},
};

class Bands : public ::testing::TestWithParam<BandCase> {};

TEST_P(Bands, Split) { EXPECT_EQ(GetParam().want, query::pageBands(GetParam().sizes, GetParam().available)); }

INSTANTIATE_TEST_SUITE_P(, Bands, ::testing::ValuesIn(kBands), [](const auto& i) { return std::string(i.param.name); });

// ---- pages on the recording surface (one device unit is one twip) ----

query::GridPrintSettings page(int width, int height, double margin = 0) {
    query::GridPrintSettings s;
    s.PageWidth = width;
    s.PageHeight = height;
    // One value serves all four sides, so with a margin of 10 the first cell starts at 10, 10.
    s.MarginTop = s.MarginBottom = s.MarginLeft = s.MarginRight = margin;
    return s;
}

// Every character 100 twips wide and a line 100 twips high (fonts of 9 points).
std::shared_ptr<printing::TextMetrics> metrics() { return std::make_shared<printing::FixedTextMetrics>(0.09, 1); }

// Cells are named by row letter and column number (a0, a1, b0), so the texts of a page show which
// cells landed on it. Without fixed rows and columns, row 0 and column 0 are ordinary cells.
void fill(grid::FlexGrid& g, int rows, int cols, int rowHeight, int colWidth) {
    g.setFixedRows(0);
    g.setFixedCols(0);
    g.setRows(rows);
    g.setCols(cols);
    QFont f = g.font();
    // metrics() gives 100 twips a character at this size, and the positions and cuts expected
    // below are worked out from that.
    f.setPointSizeF(9);
    g.setFont(f);
    for (int r = 0; r < rows; ++r) {
        g.setRowHeight(r, rowHeight);
        for (int c = 0; c < cols; ++c) g.setTextMatrix(r, c, QStringLiteral("%1%2").arg(QChar('a' + r)).arg(c));
    }
    for (int c = 0; c < cols; ++c) g.setColWidth(c, colWidth);
}

// Three rows of 300 fit into 1000 and two columns of 2000 into 4500, so 9 rows and 3 columns make
// 3 * 2 = 6 pages. The column bands of one row band all come before the next row band.
TEST(GridPages, RowBandsTimesColumnBandsInOrder) {
    grid::FlexGrid g;
    fill(g, 9, 3, 300, 2000);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    QString error;
    ASSERT_TRUE(query::drawGridPages(g, page(4500, 1000), surface, &error));
    const QList<QStringList> want{{"a0", "a1", "b0", "b1", "c0", "c1"}, {"a2", "b2", "c2"},
                                  {"d0", "d1", "e0", "e1", "f0", "f1"}, {"d2", "e2", "f2"},
                                  {"g0", "g1", "h0", "h1", "i0", "i1"}, {"g2", "h2", "i2"}};
    EXPECT_EQ(want, surface.pageTexts());
    EXPECT_EQ(DrawCall::Line, surface.calls.first().kind);  // no page break before the first page
}

TEST(GridPages, CellsAndBordersAtTheirPlaces) {
    grid::FlexGrid g;
    fill(g, 1, 2, 300, 1000);
    g.setCellAlignment(0, 0, Qt::AlignRight | Qt::AlignVCenter);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    ASSERT_TRUE(query::drawGridPages(g, page(10000, 10000, 10), surface, nullptr));
    const DrawCall* a0 = surface.findText("a0");
    ASSERT_NE(nullptr, a0);
    // Right aligned in a cell from x 10 to 1010: 1010 - 200 - 20; centred in 300.
    EXPECT_NEAR(790, a0->x, 1e-6);
    EXPECT_NEAR(10 + 100, a0->y, 1e-6);
    const auto lines = surface.ofKind(DrawCall::Line);
    // Four borders for each of the two cells. With one device unit to the twip, the pen below is 5
    // twips wide.
    ASSERT_EQ(8, lines.size());
    EXPECT_EQ(5, lines[0].penWidth);
    EXPECT_NEAR(10, lines[0].x, 1e-6);    // left border of the first cell
    EXPECT_NEAR(1010, lines[1].x, 1e-6);  // its right border
}

// Row 1 is 5000 high on a page of 1000. It is still printed, on a page of its own, and rows 0 and
// 2 do not share that page although they are small.
TEST(GridPages, AnOversizedRowStandsAlone) {
    grid::FlexGrid g;
    fill(g, 3, 1, 300, 1000);
    g.setRowHeight(1, 5000);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    ASSERT_TRUE(query::drawGridPages(g, page(2000, 1000), surface, nullptr));
    EXPECT_EQ((QList<QStringList>{{"a0"}, {"b0"}, {"c0"}}), surface.pageTexts());
}

// Row 0 holds the same text in three columns and is merged. The columns split into 0 to 1 and 2,
// and the merged area splits with them, so the title is drawn once on both pages and not three
// times in all.
TEST(GridPages, MergedTitleOncePerPagePart) {
    grid::FlexGrid g;
    fill(g, 2, 3, 300, 2000);
    for (int c = 0; c < 3; ++c) g.setTextMatrix(0, c, "title");
    g.setMergeRow(0, true);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    ASSERT_TRUE(query::drawGridPages(g, page(4500, 1000), surface, nullptr));
    EXPECT_EQ((QList<QStringList>{{"title", "b0", "b1"}, {"title", "b2"}}), surface.pageTexts());
    // On the first page the title spans both columns: no border between them in row 0.
    int innerTitleBorders = 0;
    // No NewPage call comes ahead of the first page, so stopping at the first one keeps the search
    // on that page. The border looked for stands at x 2000, the end of column 0, and runs down row
    // 0 from 0 to 300.
    for (const DrawCall& c : surface.calls) {
        if (c.kind == DrawCall::NewPage) break;
        if (c.kind == DrawCall::Line && c.x == 2000 && c.x2 == 2000 && c.y == 0 && c.y2 == 300) ++innerTitleBorders;
    }
    EXPECT_EQ(0, innerTitleBorders);
}

TEST(GridPages, CutAtCarriageReturnAndAtTheCellWidth) {
    grid::FlexGrid g;
    fill(g, 1, 3, 300, 1000);
    g.setTextMatrix(0, 0, "ab\r\ncd");
    g.setTextMatrix(0, 1, "abcdefghijklmn");
    // 40 twips are just the room kept free inside a cell. Nothing is left for a2, so it is missing
    // from the page's texts below.
    g.setColWidth(2, 40);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    ASSERT_TRUE(query::drawGridPages(g, page(10000, 10000), surface, nullptr));
    // A cut text ends in "…": 1000 twips take eight characters, "…" and 40 twips of room.
    EXPECT_EQ((QList<QStringList>{{"ab…", "abcdefgh…"}}), surface.pageTexts());
}

// A value in a column of the given width on screen (-1: just wide enough to show it whole
// there), printed 100 twips a character: whole, or cut with "…"; never over the next column.
struct PrintedCase {
    // header goes into row 0 and value into row 1 of the first column; whole tells whether the
    // value must be printed uncut.
    const char* name;
    const char* header;
    const char* value;
    int widthTwips;
    bool whole;
};
// On paper a value needs 100 twips a character and 40 of room: D20261217001 takes 1240, so its
// column of 900 has to grow. The screen width alone does not decide: at the same 600 twips
// ZY0012345 comes out whole and Same Patient cut. The last value is cut at its line break even
// though its column was fitted to it on screen.
const PrintedCase kPrinted[] = {
    {"dsaNumber", "DSA号", "D20261217001", 900, true},
    {"inpatientNumber", "住院号", "ZY0012345", 600, true},
    {"outpatientNumber", "门诊号", "MZ20261217", 600, true},
    {"patientId", "病人ID", "P2026121700", 600, true},
    {"wholeOnScreen", "姓名", "Same Patient", -1, true},
    {"cutOnScreen", "姓名", "Same Patient", 600, false},
    {"lineBreakInside", "诊疗建议", "定期复查\r\n三月后随访", -1, false},
};
class PrintedColumns : public ::testing::TestWithParam<PrintedCase> {};

TEST_P(PrintedColumns, AreSizedInTheFontTheyPrintIn) {
    const PrintedCase& k = GetParam();
    grid::FlexGrid g;
    fill(g, 2, 2, 300, 1000);
    g.setTextMatrix(0, 0, QString::fromUtf8(k.header));
    g.setTextMatrix(1, 0, QString::fromUtf8(k.value));
    g.setTextMatrix(1, 1, "next");
    // For -1 the grid measures the value in its own screen font, so the text and the font must be
    // set before this line. The printed characters may be wider than that extent.
    g.setColWidth(0, k.widthTwips >= 0 ? k.widthTwips : grid::pixelsToTwips(g.TextExtent(1, 0)));
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    ASSERT_TRUE(query::drawGridPages(g, page(20000, 10000), surface, nullptr));
    const QString value = QString::fromUtf8(k.value);
    // A marker in the second column of the same row: its x shows where that column landed once the
    // first one was sized for paper.
    const DrawCall* next = surface.findText("next");
    ASSERT_NE(nullptr, next);
    const DrawCall* drawn = nullptr;
    for (const DrawCall& c : surface.ofKind(DrawCall::Text))
        if (c.y > 300 && c.x < next->x) drawn = &c;
    ASSERT_NE(nullptr, drawn);
    if (k.whole) {
        EXPECT_EQ(value, drawn->text);
    } else {
        EXPECT_TRUE(drawn->text.endsWith(QStringLiteral("…"))) << drawn->text.toStdString();
        // What stands before the "…" must be the beginning of the value: a cut drops the end and
        // changes nothing else.
        EXPECT_TRUE(value.startsWith(drawn->text.chopped(1))) << drawn->text.toStdString();
    }
    // The text ends 20 twips before its column does; the next column starts after it.
    EXPECT_LE(drawn->x + drawn->text.size() * 100 + 20, next->x - 20);
}
INSTANTIATE_TEST_SUITE_P(, PrintedColumns, ::testing::ValuesIn(kPrinted),
                         [](const auto& i) { return std::string(i.param.name); });

// The first page has no size; on the second, margins of 500 + 500 use up all 1000 twips in both
// directions. Both are refused before a single drawing call, and the reason is left in error.
TEST(GridPages, NoPrintableAreaIsRefused) {
    grid::FlexGrid g;
    fill(g, 1, 1, 300, 1000);
    printing::RecordingSurface surface(metrics(), query::kTwipsPerMm);
    QString error;
    EXPECT_FALSE(query::drawGridPages(g, page(0, 0), surface, &error));
    EXPECT_FALSE(query::drawGridPages(g, page(1000, 1000, 500), surface, &error));
    EXPECT_TRUE(surface.calls.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// ---- settings ----

TEST(GridPrintSettings, ShippedFileHasTheSection) {
    QueryEnv env;
    // A missing key gives the empty default, so this fails both for a key that is absent and for
    // one without a value.
    for (const char* key : {"mPrinter", "mPaper", "mColor", "mDirection", "mQuality", "bTop", "bBotton", "bLeft",
                            "bRight"})
        EXPECT_FALSE(foundation::ReadIni("gridprint", key, "", env.fx.settings()).isEmpty()) << key;
}

// An empty optional means no error, and a missing file is none. MarginTop starts at 1 to prove
// that reading replaces it with the default, 15 mm expressed in twips.
TEST(GridPrintSettings, MissingSectionTakesDefaults) {
    QueryEnv env;
    QFile::remove(env.fx.settings());
    query::GridPrintSettings s;
    s.MarginTop = 1;
    EXPECT_FALSE(query::ReadGridPrintSettings(s, env.fx.settings()).has_value());
    EXPECT_EQ(9, s.PaperCode);
    EXPECT_DOUBLE_EQ(15 * query::kTwipsPerMm, s.MarginTop);
    query::LoadGridPrintSet(s);
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_GT(s.PageWidth, 0);
    EXPECT_GT(s.PageHeight, 0);
}

// The printer name could be read but the left margin cannot. PrinterName keeps its old value, so a
// failed read does not leave s half filled. ReadGridPrintSettings just returns the error and
// LoadGridPrintSet shows it, which is why one message is expected after both calls.
TEST(GridPrintSettings, ANonNumericValueIsReportedAndChangesNothing) {
    QueryEnv env;
    foundation::WriteIni("gridprint", "bLeft", "abc", env.fx.settings());
    foundation::WriteIni("gridprint", "mPrinter", "elsewhere", env.fx.settings());
    query::GridPrintSettings s;
    s.PrinterName = "kept";
    EXPECT_TRUE(query::ReadGridPrintSettings(s, env.fx.settings()).has_value());
    EXPECT_EQ(QString("kept"), s.PrinterName);
    query::LoadGridPrintSet(s);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("错误"), shown[0].title);
    EXPECT_TRUE(shown[0].text.startsWith("13："));
}

// 25.4 mm are one inch, that is 1440 twips, which also pins kTwipsPerMm to 1440 / 25.4. Blanks
// around a number and an exponent are accepted: "1e1" is 10 mm.
TEST(GridPrintSettings, MarginsInMillimetresBecomeTwips) {
    QueryEnv env;
    foundation::WriteIni("gridprint", "bTop", " 25.4 ", env.fx.settings());
    foundation::WriteIni("gridprint", "bRight", "1e1", env.fx.settings());
    query::GridPrintSettings s;
    ASSERT_FALSE(query::ReadGridPrintSettings(s, env.fx.settings()).has_value());
    EXPECT_DOUBLE_EQ(1440, s.MarginTop);
    EXPECT_DOUBLE_EQ(10 * query::kTwipsPerMm, s.MarginRight);
}

// ---- printing ----

using testsupport::pdfText;

TEST(GridPrint, ThreePageStatisticsTableToPdf) {
    QueryEnv env;
    // The recursive query counts i from 1 to 150 and makes that many reports for one day at 100
    // each, which gives enough rows for three pages and the total of 15000.00.
    env.fx.exec("insert into reports(obligate5,brname,rpdate,rpdr,times) "
                "with recursive n(i) as (select 1 union all select i+1 from n where i<150) "
                "select 'DSA'||(1000+i),'病人'||i,'2024-03-15','张医生',100 from n");
    const auto r = query::runStatistic(0, QDate(2024, 3, 15), QDate(2024, 3, 15));
    ASSERT_EQ(0, r.errorNumber);
    grid::FlexGrid g;
    query::fillStatisticsGrid(g, r.table);
    const QString pdf = env.fx.file("statistics.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    query::GridPrintSettings s;
    query::LoadGridPrintSet(s);
    // Stops unless the settings led to the PDF printer, since with another one there would be no
    // file to read.
    ASSERT_EQ(QString("PDF"), printers::currentPrinter().printer);
    query::PrintGrid(g, s, "工作量明细统计");
    EXPECT_TRUE(env.fx.messages().isEmpty());
    const QString text = pdfText(pdf);
    // The extracted text has one form feed per page, so counting them counts pages, and the split
    // below puts the third page at index 2.
    EXPECT_EQ(3, text.count('\f')) << text.toStdString();
    EXPECT_TRUE(text.contains("工作量明细统计"));
    EXPECT_TRUE(text.contains("金额合计：15000.00")) << text.toStdString();
    // DSA1001 to DSA1150 all have the same length, so none is found as part of another, and a row
    // lost at a page break would be noticed.
    for (int i = 1; i <= 150; ++i) EXPECT_TRUE(text.contains(QStringLiteral("DSA%1").arg(1000 + i))) << i;
    const QStringList pages = text.split('\f');
    EXPECT_TRUE(pages[0].contains("DSA1001"));
    EXPECT_TRUE(pages[2].contains("DSA1150"));
}

// The query list on paper: 12-character DSA numbers and 9-character 住院号 whole, a vessel
// text the list shows cut ended with "…".
TEST(GridPrint, QueryListPrintsIdentifiersWhole) {
    QueryEnv env;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString vessels = QStringLiteral("右冠状动脉中段及左前降支近段");
    QStringList dsa, inpatient;
    for (int i = 1; i <= 12; ++i) {
        // Padding with zeros, 001 to 012, keeps the numbers of a kind equally long, so none is the
        // beginning of another.
        dsa << QStringLiteral("D20261217%1").arg(i, 3, 10, QLatin1Char('0'));
        inpatient << QStringLiteral("ZY2026%1").arg(i, 3, 10, QLatin1Char('0'));
        // Dated today because the search below runs with the criteria that Form_Load leaves in the
        // form.
        env.addReport({{"obligate5", dsa.last()}, {"inpatientid", inpatient.last()}, {"pgdate", today},
                       {"part", vessels}, {"brname", QStringLiteral("王五")}});
    }
    query::Frmfind form;
    form.Form_Load();
    form.resize(1024, 700);
    form.show();
    // A screen font with narrower digits than the printed one: columns fitted on screen are
    // too narrow on paper.
    form.MGrid()->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    form.buttonYes_Click();
    // Twelve reports and the header row. Stopping here separates a search that finds too little
    // from a fault in printing.
    ASSERT_EQ(13, form.MGrid()->Rows());
    const QString pdf = env.fx.file("query.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    form.CmdPrint_Click();
    EXPECT_TRUE(env.fx.messages().isEmpty());
    const QList<testsupport::PdfWord> words = testsupport::pdfWords(pdf);
    ASSERT_FALSE(words.isEmpty());
    QStringList printed;
    for (const auto& w : words) printed << w.text;
    // Whole words are compared, so an identifier that was cut short is not found.
    for (const QString& id : dsa + inpatient) EXPECT_TRUE(printed.contains(id)) << id.toStdString();
    int cut = 0;
    for (const QString& w : printed) {
        // The check from the other side: a word that begins like an identifier, with D2026 or
        // ZY2026, must be a complete one, so no cut piece may appear even beside a whole copy.
        if (w.startsWith(dsa.first().left(5)) || w.startsWith(QStringLiteral("ZY2026"))) {
            EXPECT_TRUE(dsa.contains(w) || inpatient.contains(w)) << w.toStdString();
        }
        if (w.startsWith(vessels.left(2))) {
            EXPECT_TRUE(w == vessels || (w.endsWith(QStringLiteral("…")) && vessels.startsWith(w.chopped(1))))
                << w.toStdString();
            // The comparison adds 1 for a cut text and 0 for a whole one. With one vessel text per
            // report, the 12 expected below means that all of them were cut.
            cut += w != vessels;
        }
    }
    EXPECT_EQ(12, cut);
}

// arrange sets one failure in the fake; finished and aborted are the counts its log must show
// after printing.
struct FailureCase {
    const char* name;
    std::function<void(printers::FakePrinterCatalog&)> arrange;
    int finished, aborted;
};

// A job that is refused a further page must be aborted once. When ending the job fails it counts
// as neither finished nor aborted, and a job that could not start leaves nothing to abort.
const FailureCase kFailures[] = {
    {"newPageRefused", [](printers::FakePrinterCatalog& c) { c.failNewPageAfter = 1; }, 0, 1},
    {"finishFails", [](printers::FakePrinterCatalog& c) { c.failFinish = true; }, 0, 0},
    {"cannotStart", [](printers::FakePrinterCatalog& c) { c.startError = "offline"; }, 0, 0},
};

class GridPrintFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GridPrintFails, IsReportedAndNothingIsLeftOpen) {
    QueryEnv env;
    auto catalog = std::make_unique<printers::FakePrinterCatalog>(
        QList<printers::FakePrinterCatalog::Printer>{{.name = "Laser"}});
    // The failure is set and the log fetched before the catalog is moved into setCatalog; after
    // that this pointer is empty.
    GetParam().arrange(*catalog);
    auto log = catalog->log();
    printers::setCatalog(std::move(catalog));
    grid::FlexGrid g;
    // 200 rows of 300 make 60000 twips, more than a metre, so the grid runs past its first page
    // and the refused page is reached.
    fill(g, 200, 2, 300, 2000);
    query::GridPrintSettings s;
    query::LoadGridPrintSet(s);
    // Takes out what loading the settings may have reported, so the one message counted below
    // comes from PrintGrid.
    env.fx.messages();
    query::PrintGrid(g, s, "grid");
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("错误"), shown[0].title);
    EXPECT_EQ(GetParam().finished, log->finished);
    EXPECT_EQ(GetParam().aborted, log->aborted);
}

INSTANTIATE_TEST_SUITE_P(, GridPrintFails, ::testing::ValuesIn(kFailures),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
