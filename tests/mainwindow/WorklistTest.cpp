// The report list of a day and the received-study list on a real grid and data.mdb.
#include <gtest/gtest.h>

#include "Chrome.h"
#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "ModADOconnect.h"
#include "Mmain.h"
#include "ReportWorklist.h"
#include "grid/FlexGrid.h"

#include <QCoreApplication>
#include <QMouseEvent>

using namespace mainwindow;

namespace {

const QDate kDay(2024, 3, 5);

class Worklist : public ::testing::Test {
protected:
    void SetUp() override { foundation::SetSkinColors(1); }

    void addReport(const QString& dsa, const QString& date, const QVariant& age, const QVariant& unit,
                   const QVariant& section, const QVariant& printed, const QString& advice = QStringLiteral("随访")) {
        fx.exec("insert into reports(obligate5,brname,sex,age,ageunit,sectionoffice,rpdate,rpdr,checkconclusion,"
                "utpatientid,inpatientid,obligate8) values(?,?,?,?,?,?,?,?,?,?,?,?)",
                {dsa, QStringLiteral("王五"), QStringLiteral("男"), age, unit, section, date, QStringLiteral("张医生"),
                 advice, QStringLiteral("李医生"), QStringLiteral("Z100"), printed});
    }

    bool showsEmptyLook() const {
        return g.Rows() == 2 && g.FixedRows() == 1 && g.HighLight() == 0 && g.GridColor() == QColor(Qt::white) &&
               mwtest::rowTexts(g, 1).join(QString()).isEmpty();
    }

    testsupport::ProgramFixture fx;
    grid::FlexGrid g;
};

// ---- report list ----

struct ColumnCase {
    int col;
    const char* header;
    int width1024;
    int width1280;
    int alignment;
};

const ColumnCase kReportColumns[] = {
    {0, "DSA号", 1100, 1100, Qt::AlignCenter},     {1, "病人姓名", 1000, 1000, Qt::AlignCenter},
    {2, "性别", 660, 660, Qt::AlignCenter},        {3, "年龄", 660, 660, Qt::AlignCenter},
    {4, "科室", 1000, 1000, Qt::AlignCenter},      {5, "报告日期", 1200, 1200, Qt::AlignCenter},
    {6, "报告医师", 1000, 1000, Qt::AlignCenter},  {7, "诊疗建议", 2900, 6740, Qt::AlignLeft | Qt::AlignVCenter},
    {8, "申请医师", 1200, 1200, Qt::AlignCenter},  {9, "住院号", 1490, 1490, Qt::AlignCenter},
    {10, "序号", 0, 0, Qt::AlignCenter},           {11, "打印", 600, 600, Qt::AlignCenter},
};

class ReportColumns : public Worklist, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ReportColumns, HeaderWidthAlignment) {
    const ColumnCase& c = GetParam();
    ShowReportList(g, reportsOfDay(kDay), 1024);
    EXPECT_EQ(QString::fromUtf8(c.header), g.TextMatrix(0, c.col));
    EXPECT_EQ(c.width1024, g.ColWidth(c.col));
    EXPECT_EQ(c.alignment, g.ColAlignment(c.col));
    ShowReportList(g, reportsOfDay(kDay), 1280);
    EXPECT_EQ(c.width1280, g.ColWidth(c.col));
}

INSTANTIATE_TEST_SUITE_P(, ReportColumns, ::testing::ValuesIn(kReportColumns),
                         [](const auto& i) { return "col" + std::to_string(i.param.col); });

TEST_F(Worklist, ReportRowsOfTheDayOnly) {
    addReport("D1", "2024-03-05", 45, QStringLiteral("岁"), QStringLiteral("心内科"), QStringLiteral("N"));
    addReport("D2", "2024-03-04", 50, QStringLiteral("岁"), QStringLiteral("心内科"), QStringLiteral("N"));
    addReport("D3", "2024-03-05", 3, QStringLiteral("月"), QVariant(), QStringLiteral("Y"), QStringLiteral("多行\n建议"));
    addReport("D4", "2024-03-05", QVariant(), QVariant(), QStringLiteral("外科"), QVariant());
    ShowReportList(g, reportsOfDay(kDay), 1024);

    ASSERT_EQ(4, g.Rows());
    EXPECT_EQ((QStringList{"D1", "王五", "男", "45岁", "心内科", "2024-03-05", "张医生", "随访", "李医生", "Z100", "1",
                           "-"}),
              mwtest::rowTexts(g, 1));
    EXPECT_EQ((QStringList{"D3", "王五", "男", "3月", "", "2024-03-05", "张医生", "多行\n建议", "李医生", "Z100", "3",
                           "完成"}),
              mwtest::rowTexts(g, 2));
    EXPECT_EQ(QString("4"), g.TextMatrix(3, ReportColId));
    EXPECT_EQ(QString(), g.TextMatrix(3, 3));            // Null age and unit
    EXPECT_EQ(QString("完成"), g.TextMatrix(3, ReportColPrinted));  // Null flag
    EXPECT_EQ(1, g.HighLight());
    EXPECT_EQ(foundation::colorOf(kButtonShadowColor), g.GridColor());
    // The first report is current, the focus on the hidden key column.
    EXPECT_EQ(1, g.Row());
    EXPECT_EQ(1, g.RowSel());
    EXPECT_EQ(ReportColId, g.Col());
    EXPECT_EQ(grid::pixelsToTwips(21), g.RowHeight(0));
    EXPECT_TRUE(fx.messages().isEmpty());
}

TEST_F(Worklist, DayWithoutReportsIsTheEmptyLookWithoutMessage) {
    addReport("D2", "2024-03-04", 50, QStringLiteral("岁"), QVariant(), QStringLiteral("N"));
    ShowReportList(g, reportsOfDay(kDay));
    EXPECT_TRUE(showsEmptyLook());
    EXPECT_EQ(QString("DSA号"), g.TextMatrix(0, 0));
    EXPECT_TRUE(fx.messages().isEmpty());
}

TEST_F(Worklist, RefillAfterRowsClearsThem) {
    addReport("D1", "2024-03-05", 45, QStringLiteral("岁"), QVariant(), QStringLiteral("N"));
    ShowReportList(g, reportsOfDay(kDay));
    ShowReportList(g, reportsOfDay(kDay.addDays(1)));
    EXPECT_TRUE(showsEmptyLook());
}

TEST_F(Worklist, FailingReportQueryShowsSystemError) {
    ShowReportList(g, {QStringLiteral("select * from no_such_table"), {}});
    EXPECT_TRUE(showsEmptyLook());
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("系统错误"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
}

// ---- received-study list ----

TEST_F(Worklist, ReceivedColumns) {
    ShowImageList(g, studiesOfDay(kDay), 1280);
    const QStringList headers{"编号", "病人ID", "病人姓名", "性别", "年龄", "接收日期", "接收时间", "检查类型", "状态", "报告ID"};
    const QList<int> widths{1200, 1200, 1800, 1000, 1000, 1800, 1800, 1450, 5390, 0};
    ASSERT_EQ(10, g.Cols());
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(headers[c], g.TextMatrix(0, c));
        EXPECT_EQ(widths[c], g.ColWidth(c));
        EXPECT_EQ(c == 7 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter), g.ColAlignment(c));
    }
    ShowImageList(g, studiesOfDay(kDay), 1024);
    EXPECT_EQ(1550, g.ColWidth(ImageColState));
}

TEST_F(Worklist, ReceivedStudiesUndoneOrOfTheDay) {
    using mwtest::StudyRow;
    mwtest::addStudy(fx, {.uid = 1, .accessDate = "2024-01-02"});                        // undone, earlier: listed
    mwtest::addStudy(fx, {.uid = 2, .accessDate = "2024-01-02", .status = "17"});        // done, earlier: not
    mwtest::addStudy(fx, {.uid = 3, .status = "18", .sex = "F"});                        // done, the day
    mwtest::addStudy(fx, {.uid = 4, .status = "", .sex = " M "});                        // empty status, the day
    mwtest::addStudy(fx, {.uid = 5, .accessDate = "2024-03-06"});                        // undone, later: listed
    ShowImageList(g, studiesOfDay(kDay));

    EXPECT_EQ((QStringList{"1", "3", "4", "5"}), mwtest::column(g, ImageColPatientUid));
    EXPECT_EQ((QStringList{"新", "完成", "新", "新"}), mwtest::column(g, ImageColState));
    EXPECT_EQ((QStringList{"", "18", "", ""}), mwtest::column(g, ImageColReportId));
    EXPECT_EQ((QStringList{"1", "P1", "病人1", "男", "45岁", "2024-01-02", "10:11:12", "XA", "新", ""}),
              mwtest::rowTexts(g, 1));
    EXPECT_EQ(1, g.HighLight());
    // The header row is current: no study counts as selected.
    EXPECT_EQ(0, g.Row());
    EXPECT_EQ(0, g.RowSel());
    EXPECT_EQ(QString("编号"), g.TextMatrix(0, 0));
}

struct SexCase {
    const char* name;
    QVariant stored;
    const char* want;
};

const SexCase kSexCases[] = {
    {"male", "M", "男"},       {"female", "F", "女"},  {"blanksAround", " M ", "男"}, {"lowerCase", "m", ""},
    {"other", "O", ""},        {"empty", "", ""},      {"null", QVariant(), ""},     {"word", "MALE", ""},
};

class SexText : public Worklist, public ::testing::WithParamInterface<SexCase> {};

TEST_P(SexText, Column3) {
    // A male study above, so an empty cell cannot come from a stale row.
    mwtest::addStudy(fx, {.uid = 1, .sex = "M"});
    mwtest::addStudy(fx, {.uid = 2, .sex = GetParam().stored});
    ShowImageList(g, studiesOfDay(kDay));
    EXPECT_EQ(QString::fromUtf8(GetParam().want), g.TextMatrix(2, 3));
}

INSTANTIATE_TEST_SUITE_P(, SexText, ::testing::ValuesIn(kSexCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct NameAgeCase {
    const char* name;
    const char* storedName;
    const char* storedAge;
    const char* wantName;
    const char* wantAge;
};

const NameAgeCase kNameAgeCases[] = {
    {"threeGroups", "Wang^XiaoDong=王^小东=", "065Y", "王小东", "65岁"},
    {"alphabetic", "Wang^XiaoDong", "006M", "Wang XiaoDong", "6月"},
    {"plainChinese", "王小东", "010D", "王小东", "10天"},
    {"ageNotANumber", "Li^Lei", "ABCY", "Li Lei", "ABCY"},
};

class ReceivedNameAndAge : public Worklist, public ::testing::WithParamInterface<NameAgeCase> {};

TEST_P(ReceivedNameAndAge, ShownAsTheEditorFillsThemAndStoredAsReceived) {
    const NameAgeCase& c = GetParam();
    mwtest::addStudy(fx, {.uid = 1, .name = QString::fromUtf8(c.storedName), .age = QString::fromUtf8(c.storedAge)});
    ShowImageList(g, studiesOfDay(kDay));
    EXPECT_EQ(QString::fromUtf8(c.wantName), g.TextMatrix(1, 2));
    EXPECT_EQ(QString::fromUtf8(c.wantAge), g.TextMatrix(1, 4));
    // A study added by the new-study tick looks the same.
    mwtest::addStudy(fx, {.uid = 2, .name = QString::fromUtf8(c.storedName), .age = QString::fromUtf8(c.storedAge)});
    PendingStudyIds().onNewStudy(2, 2);
    PendingStudyIds().tick(g, 2);
    EXPECT_EQ(QString::fromUtf8(c.wantName), g.TextMatrix(2, 2));
    EXPECT_EQ(QString::fromUtf8(c.wantAge), g.TextMatrix(2, 4));
    const auto rows = foundation::QueryRecords(
        "select a.PatientsName,b.PatientsAge from Patient a,Study b where a.PatientUID=b.PatientUID", {});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(QString::fromUtf8(c.storedName), rows.data()->text(0, 0));
    EXPECT_EQ(QString::fromUtf8(c.storedAge), rows.data()->text(0, 1));
}

INSTANTIATE_TEST_SUITE_P(, ReceivedNameAndAge, ::testing::ValuesIn(kNameAgeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Worklist, NoReceivedStudyIsTheEmptyLook) {
    mwtest::addStudy(fx, {.uid = 2, .accessDate = "2024-01-02", .status = "17"});
    ShowImageList(g, studiesOfDay(kDay));
    EXPECT_TRUE(showsEmptyLook());
    EXPECT_EQ(0, g.Row());
    EXPECT_TRUE(fx.messages().isEmpty());
}

TEST_F(Worklist, FailingReceivedQueryShowsSystemError) {
    ShowImageList(g, {QStringLiteral("select nothing from nowhere"), {}});
    EXPECT_TRUE(showsEmptyLook());
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("系统错误"), shown[0].title);
}

// ---- the selected row as the user sees it ----

// The colour drawn in the middle of a cell of the rendered grid.
QColor shownCellColor(grid::FlexGrid& g, int row, int col) {
    const QImage shot = g.grab().toImage();
    const QRect cell = g.cellRect(row, col);
    // The cell's top left corner inside its grid lines, where no text stands.
    return shot.pixelColor(cell.left() + 1, cell.top() + 1);
}

void clickRow(grid::FlexGrid& g, int row, int col) {
    const QPoint at = g.cellRect(row, col).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, g.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, g.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &release);
}

struct SelectionCase {
    const char* name;
    int listMode;
    bool refill;  // the list is filled again before the click
};

const SelectionCase kSelections[] = {
    {"reportList", 1, false}, {"reportListAfterRefill", 1, true},
    {"receivedList", 2, false}, {"receivedListAfterRefill", 2, true},
};

class RowSelection : public Worklist, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RowSelection, TheClickedRowIsHighlightedInEveryColumn) {
    const bool reports = GetParam().listMode == 1;
    for (const char* dsa : {"D1", "D2", "D3"}) addReport(QString::fromLatin1(dsa), kDay.toString(Qt::ISODate), 40, "岁", "内科", "N");
    for (int uid : {1, 2, 3}) mwtest::addStudy(fx, {.uid = uid, .sex = "M"});
    auto fill = [&] {
        if (reports) ShowReportList(g, reportsOfDay(kDay));
        else ShowImageList(g, studiesOfDay(kDay));
    };
    g.resize(1000, 300);
    fill();
    if (GetParam().refill) {
        clickRow(g, 3, 2);
        fill();
    }
    const QColor highlight = g.palette().color(QPalette::Active, QPalette::Highlight);
    // After a fill, the row the list names is selected: row 1 of the report list, the header of the received list.
    EXPECT_EQ(reports, shownCellColor(g, 1, 1) == highlight);
    clickRow(g, 2, 4);
    EXPECT_EQ(2, g.Row());
    for (int col : {0, 1, 4, 7})
        EXPECT_EQ(highlight, shownCellColor(g, 2, col)) << "column " << col;
    for (int row : {1, 3}) EXPECT_NE(highlight, shownCellColor(g, row, 4)) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(, RowSelection, ::testing::ValuesIn(kSelections),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(WidenedColumn, TakesTheScreenBeyond1024Pixels) {
    EXPECT_EQ(2900, widenedColumnWidth(2900, 800));
    EXPECT_EQ(2900, widenedColumnWidth(2900, 1024));
    EXPECT_EQ(2915, widenedColumnWidth(2900, 1025));
    EXPECT_EQ(6740, widenedColumnWidth(2900, 1280));
    EXPECT_EQ(5390, widenedColumnWidth(1550, 1280));
}

}  // namespace
