// Worklist speed on a full database: the report list of one day, the received-study
// list, and one announced study added by the poll tick; each against a plain query
// of the same rows in the same run.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "ImageWorklist.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "ReportWorklist.h"
#include "grid/FlexGrid.h"

using namespace mainwindow;

namespace {

using bench::kStudies;
constexpr int kRuns = 31;
const QDate kDay(2023, 7, 1);

double measure(const std::function<void()>& f, const std::function<void()>& prepare = {}) {
    return bench::measure(kRuns, f, prepare);
}

void report(const char* what, int rows, double ms, double refMs, double targetMs) {
    std::printf("%-44s %6d rows  %8.3f ms  (plain query %7.3f ms, ratio %5.2f)", what, rows, ms, refMs, ms / refMs);
    if (targetMs > 0)
        std::printf("  target < %g ms: %s\n", targetMs, ms < targetMs ? "met" : "MISSED");
    else
        std::printf("  (extreme case, no target)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    bench::openBenchDatabase(dir);
    bench::fillBenchDatabase();
    std::printf("medians of %d runs\n", kRuns);

    grid::FlexGrid grid;
    grid.resize(1000, 700);

    const ListStatement reports = reportsOfDay(kDay);
    const double reportRef = measure([&] { foundation::QueryRecords(reports.sql, reports.params); });
    const double reportMs = measure([&] { ShowReportList(grid, reports); });
    report("report list of one day", grid.Rows() - 1, reportMs, reportRef, 50);

    const ListStatement studies = studiesOfDay(kDay);
    const double studyRef = measure([&] { foundation::QueryRecords(studies.sql, studies.params); });
    const double studyMs = measure([&] { ShowImageList(grid, studies); });
    report("received-study list", grid.Rows() - 1, studyMs, studyRef, 50);

    // One announced study per run, recorded before the run; the list grows by one each time.
    PendingStudies queue;
    qint64 next = kStudies + 1;
    auto record = [&] {
        foundation::ExecuteSQL("insert into Patient(PatientUID,PatientID,PatientsName,PatientsSex) values(?,?,?,?)",
                               {next, "N", "NEW", "M"});
        foundation::ExecuteSQL("insert into Study(PatientID,StudyInstanceUID,AccessDate,Status,PatientUID) "
                               "values(?,?,?,null,?)",
                               {"N", QStringLiteral("9.9.%1").arg(next), kDay.toString("yyyy-MM-dd"), next});
    };
    const double addRef = measure(
        [&] {
            const ListStatement one = studyOfPatientUid(next - 1);
            foundation::QueryRecords(one.sql, one.params);
        },
        [&] { ++next; });
    next = kStudies + 1;
    ShowImageList(grid, studies);
    const double addMs = measure(
        [&] {
            queue.onNewStudy(next, 2);
            queue.tick(grid, 2);
        },
        [&] {
            ++next;
            record();
        });
    report("one announced study added", grid.Rows() - 1, addMs, addRef, 5);

    // Every study without a report: the received-study list at its largest.
    foundation::ExecuteSQL("update Study set Status=null");
    const double allRef = measure([&] { foundation::QueryRecords(studies.sql, studies.params); });
    const double allMs = measure([&] { ShowImageList(grid, studies); });
    report("received-study list, no study reported", grid.Rows() - 1, allMs, allRef, 0);
    return 0;
}
