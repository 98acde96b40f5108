// Report query and workload statistics on a full database: the query form's query with
// three conditions and each statistic over one month, on the shipped forms; the query
// against a plain run of its statement, each statistic against its table without the grid.
#include <cstdio>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "FrmQZ.h"
#include "Frmfind.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "ReportQuery.h"
#include "WorkloadStatistics.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace {

constexpr int kRuns = 31;
constexpr double kTargetMs = 100;
const QDate kMonthStart(2023, 7, 1);
const QDate kMonthEnd(2023, 7, 31);

// refWhat: what the reference run measured.
void report(const QString& what, int rows, double ms, const char* refWhat, double refMs) {
    std::printf("%6d rows  %8.3f ms  (%s %7.3f ms, ratio %5.2f)  target < %g ms: %s  %s\n", rows, ms, refWhat, refMs,
                ms / refMs, kTargetMs, ms < kTargetMs ? "met" : "MISSED", qPrintable(what));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dialogs::setAnswerer([](const dialogs::MessageRecord& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return dialogs::Answer::Ok;
    });
    QTemporaryDir dir;
    bench::openBenchDatabase(dir);
    bench::fillBenchDatabase();
    foundation::UserRights.fill(true);
    std::printf("medians of %d runs\n", kRuns);

    // Query: one month of examinations, one department, a part of the patient name.
    query::Frmfind find;
    find.Form_Load();
    find.resize(1280, 1000);
    static_cast<QDateEdit*>(find.input("DT1"))->setDate(kMonthStart);
    static_cast<QDateEdit*>(find.input("DT2"))->setDate(kMonthEnd);
    static_cast<QComboBox*>(find.input("Text3"))->setEditText(QStringLiteral("心内科"));
    static_cast<QLineEdit*>(find.input("Text6"))->setText(QStringLiteral("病人1"));
    const query::QueryStatement q = query::buildReportQuery(find.conditions());
    const double queryRef = bench::measure(kRuns, [&] { foundation::QueryRecords(q.statement, q.params); });
    const double queryMs = bench::measure(kRuns, [&] { find.buttonYes_Click(); });
    report(QStringLiteral("query with three conditions (a month, a department, part of a name)"), find.MGrid()->Rows() - 1, queryMs, "plain query", queryRef);

    query::FrmQZ stats;
    stats.Form_Load();
    stats.resize(1280, 1000);
    stats.DTPicker1()->setDate(kMonthStart);
    stats.DTPicker2()->setDate(kMonthEnd);
    for (int i = 0; i < query::kStatisticCount; ++i) {
        stats.BtnList_Click(i);
        const double ref = bench::measure(kRuns, [&] { query::runStatistic(i, kMonthStart, kMonthEnd); });
        const double ms = bench::measure(kRuns, [&] { stats.CmdQZ_Click(); });
        report(QStringLiteral("one month, statistic %1 ").arg(i) + query::statisticName(i), stats.MGrid()->Rows() - 4, ms, "without the grid", ref);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
