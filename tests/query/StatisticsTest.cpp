// Workload statistics: the table of each statistic, its grid, and the form.
#include <QDateEdit>

#include "FrmQZ.h"
#include "QueryFixture.h"
#include "WorkloadStatistics.h"
#include "component/ComponentHost.h"

using namespace querytest;

namespace {

const QDate kFrom(2007, 12, 30);
const QDate kTo(2008, 1, 2);

void addReports(QueryEnv& env) {
    auto add = [&env](const char* dsa, const char* name, const char* day, QVariant fee, QVariant physician,
                      const char* doctor, QVariant department) {
        env.addReport({{"obligate5", dsa}, {"brname", name}, {"rpdate", day}, {"times", fee},
                       {"utpatientid", physician}, {"rpdr", doctor}, {"sectionoffice", department}});
    };
    add("A1", "甲", "2007-12-30", 10, "李", "张", "心内科");
    add("A2", "乙", "2007-12-30", 20.5, QVariant(), "张", "");
    add("A3", "丙", "2008-01-02", 0.1, "", "王", QVariant());
    add("A4", "丁", "2008-01-02", 0.2, "李", "王", "心内科");
    add("B1", "戊", "2008-01-03", 99, "李", "王", "心内科");   // after the range
    add("B0", "己", "2007-12-29", 99, "李", "王", "心内科");   // before it
}

struct Case {
    const char* name;
    int index;
    QStringList headers;
    QVector<QStringList> rows;
    const char* totals;
};

const Case kCases[] = {
    {"detail", 0, {"DSA号", "姓名", "金额"},
     {{"A1", "甲", "10.00"}, {"A2", "乙", "20.50"}, {"A3", "丙", "0.10"}, {"A4", "丁", "0.20"}},
     "金额合计：30.80   人次合计：4"},
    {"perDay", 1, {"日期", "人次", "金额"},
     {{"2007-12-30", "2", "30.50"}, {"2008-01-02", "2", "0.30"}},
     "金额合计：30.80   人次合计：4"},
    {"perMonthAcrossTheYear", 2, {"月份", "人次", "金额"},
     {{"2007年12月", "2", "30.50"}, {"2008年1月", "2", "0.30"}},
     "金额合计：30.80   人次合计：4"},
    {"perPhysicianEmptyKeyOwnRow", 3, {"申请医师", "人次", "金额"},
     {{"", "2", "20.60"}, {"李", "2", "10.20"}},
     "金额合计：30.80   人次合计：4"},
    {"perReportingDoctor", 4, {"报告医师", "人次", "金额"},
     {{"张", "2", "30.50"}, {"王", "2", "0.30"}},
     "金额合计：30.80   人次合计：4"},
    {"perDepartment", 5, {"开单科室", "人次", "金额"},
     {{"", "2", "20.60"}, {"心内科", "2", "10.20"}},
     "金额合计：30.80   人次合计：4"},
};

class Statistic : public ::testing::TestWithParam<Case> {
protected:
    QueryEnv env;
};

TEST_P(Statistic, GivesItsGrid) {
    addReports(env);
    const Case& c = GetParam();
    const query::StatisticResult r = query::runStatistic(c.index, kFrom, kTo);
    ASSERT_EQ(0, r.errorNumber) << r.errorText.toStdString();
    grid::FlexGrid g;
    query::fillStatisticsGrid(g, r.table);
    const int n = c.rows.size();
    ASSERT_EQ(n + 4, g.Rows());
    ASSERT_EQ(3, g.Cols());
    const QString title = query::statisticName(c.index);
    EXPECT_EQ((QStringList{title, title, title}), row(g, 0));
    const QString dates = "统计日期: 2007年12月30日 - 2008年01月02日";
    EXPECT_EQ((QStringList{dates, dates, dates}), row(g, 1));
    EXPECT_EQ(c.headers, row(g, 2));
    for (int i = 0; i < n; ++i) EXPECT_EQ(c.rows[i], row(g, i + 3)) << i;
    const QString totals = QString::fromUtf8(c.totals);
    EXPECT_EQ((QStringList{totals, totals, totals}), row(g, n + 3));
    for (int r2 : {0, 1, n + 3}) EXPECT_TRUE(g.MergeRow(r2)) << r2;
    for (int r2 = 2; r2 < n + 3; ++r2) EXPECT_FALSE(g.MergeRow(r2)) << r2;
    EXPECT_EQ(450, g.RowHeight(0));
    EXPECT_EQ(18, g.CellFont(0, 0).pointSizeF());
    EXPECT_EQ(int(Qt::AlignCenter), g.CellAlignment(0, 0) & int(Qt::AlignCenter));
    EXPECT_EQ(9, g.CellFont(1, 0).pointSizeF());
    for (int col = 0; col < 3; ++col) EXPECT_EQ(2000, g.ColWidth(col));
}

INSTANTIATE_TEST_SUITE_P(, Statistic, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Statistics, ASecondTableLeavesNothingOfTheFirst) {
    QueryEnv env;
    addReports(env);
    grid::FlexGrid g;
    query::fillStatisticsGrid(g, query::runStatistic(0, kFrom, kTo).table);
    query::fillStatisticsGrid(g, query::runStatistic(1, kFrom, kTo).table);
    ASSERT_EQ(6, g.Rows());
    EXPECT_FALSE(g.MergeRow(3));
    EXPECT_FALSE(g.MergeRow(4));
    EXPECT_TRUE(g.MergeRow(5));
}

// The detail's DSA numbers show whole in the grid's font, so rows never look alike; the
// totals line stays merged and does not widen the column.
TEST(Statistics, DetailShowsEveryDsaNumberWhole) {
    QueryEnv env;
    for (int i = 1; i <= 3; ++i)
        env.addReport({{"obligate5", QStringLiteral("DSA2026121700000123%1").arg(i)}, {"rpdate", "2024-05-06"}});
    const auto r = query::runStatistic(0, QDate(2024, 5, 6), QDate(2024, 5, 6));
    ASSERT_EQ(0, r.errorNumber);
    grid::FlexGrid g;
    query::fillStatisticsGrid(g, r.table);
    ASSERT_EQ(7, g.Rows());
    QStringList shown;
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(20, g.TextMatrix(row, 0).size());
        EXPECT_EQ(g.TextMatrix(row, 0), g.DisplayedText(row, 0));
        EXPECT_GE(grid::twipsToPixels(g.ColWidth(0)), g.TextExtent(row, 0));
        shown << g.DisplayedText(row, 0);
    }
    EXPECT_EQ(3, QSet<QString>(shown.begin(), shown.end()).size());
    EXPECT_LT(grid::twipsToPixels(g.ColWidth(0)), g.TextExtent(6, 0));
    EXPECT_EQ(2000, g.ColWidth(1));
}

TEST(Statistics, CentsAreExact) {
    EXPECT_EQ(QString("0.00"), query::centsText(0));
    EXPECT_EQ(QString("0.05"), query::centsText(5));
    EXPECT_EQ(QString("-1.20"), query::centsText(-120));
    EXPECT_EQ(QString("123456789.01"), query::centsText(12345678901LL));
}

TEST(Statistics, ManyFeesAddUpExactlyBeyondSixteenBits) {
    QueryEnv env;
    env.fx.exec("insert into reports(obligate5,brname,rpdate,rpdr,times) "
                "with recursive n(i) as (select 1 union all select i+1 from n where i<40000) "
                "select 'D'||i,'p','2024-01-01','d',0.1 from n");
    const auto r = query::runStatistic(1, QDate(2024, 1, 1), QDate(2024, 1, 1));
    ASSERT_EQ(0, r.errorNumber);
    EXPECT_EQ((QStringList{"2024-01-01", "40000", "4000.00"}), r.table.rows[0]);
    EXPECT_EQ(QString("金额合计：4000.00   人次合计：40000"), r.table.totalsLine());
    const auto detail = query::runStatistic(0, QDate(2024, 1, 1), QDate(2024, 1, 1));
    ASSERT_EQ(40000, detail.table.rows.size());
    grid::FlexGrid g;
    query::fillStatisticsGrid(g, detail.table);
    EXPECT_EQ(40004, g.Rows());
    EXPECT_EQ(QString("D40000"), g.TextMatrix(40002, 0));
}

// ---- the form ----

class StatisticsForm : public ::testing::Test {
protected:
    void SetUp() override {
        addReports(env);
        form.Form_Load();
        env.fx.messages();
    }
    bool printEnabled() { return component::property(form.button("CmdPrint"), "Enabled").toBool(); }
    QueryEnv env;
    query::FrmQZ form;
};

TEST_F(StatisticsForm, OpensOnTheFirstStatistic) {
    EXPECT_EQ(0, form.ReportIndex());
    EXPECT_EQ(QDate::currentDate(), form.DTPicker1()->date());
    EXPECT_FALSE(printEnabled());
    EXPECT_EQ(1, component::property(form.BtnList(0), "BorderStyleOut").toInt());
    EXPECT_EQ(0, component::property(form.BtnList(1), "BorderStyleOut").toInt());
    form.BtnList_Click(2);
    EXPECT_EQ(2, form.ReportIndex());
    EXPECT_EQ(0, component::property(form.BtnList(0), "BorderStyleOut").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::SelectedButtonColor],
              component::property(form.BtnList(2), "ColorTnormal").toInt());
    EXPECT_EQ(0xFFFFFF, component::property(form.BtnList(0), "ColorTnormal").toInt());
}

TEST_F(StatisticsForm, RunsTheChosenStatistic) {
    form.DTPicker1()->setDate(kFrom);
    form.DTPicker2()->setDate(kTo);
    form.BtnList_Click(2);
    form.CmdQZ_Click();
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_TRUE(printEnabled());
    EXPECT_EQ(QString("工作量月分类统计"), form.MGrid()->TextMatrix(0, 0));
    EXPECT_EQ((QStringList{"2007年12月", "2008年1月"}), column(*form.MGrid(), 0, 3).mid(0, 2));
}

TEST_F(StatisticsForm, AnInvertedRangeIsRefusedAndTheGridKept) {
    form.DTPicker1()->setDate(kFrom);
    form.DTPicker2()->setDate(kTo);
    form.CmdQZ_Click();
    const QStringList before = column(*form.MGrid(), 0, 0);
    form.DTPicker1()->setDate(kTo);
    form.DTPicker2()->setDate(kFrom);
    form.BtnList_Click(1);
    form.CmdQZ_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("开始日期不能晚于结束日期"), shown[0].text);
    EXPECT_EQ(QString("错误"), shown[0].title);
    EXPECT_EQ(before, column(*form.MGrid(), 0, 0));
    // A range without reports: the database's no-rows text, the grid kept too.
    form.DTPicker1()->setDate(QDate(2030, 1, 1));
    form.DTPicker2()->setDate(QDate(2030, 1, 2));
    form.CmdQZ_Click();
    EXPECT_EQ(foundation::kNoRowsText, env.fx.messages().value(0).text);
    EXPECT_EQ(before, column(*form.MGrid(), 0, 0));
}

TEST_F(StatisticsForm, PrintingAnEmptyGridIsRefused) {
    form.CmdPrint_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("当前没有报表数据"), shown[0].text);
}

}  // namespace
