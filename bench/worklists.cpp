// Worklist speed on a full database: the report list of one day, the received-study
// list, and one announced study added by the poll tick; each against a plain query
// of the same rows in the same run.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "ImageWorklist.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "ProgramFolder.h"
#include "ReportWorklist.h"
#include "grid/FlexGrid.h"

using namespace mainwindow;

namespace {

constexpr int kReports = 100000;
constexpr int kStudies = 20000;
constexpr int kDays = 1096;  // 2022-01-01 .. 2024-12-31
constexpr int kUndoneEvery = 50;
constexpr int kRuns = 31;
const QDate kDay(2023, 7, 1);

void must(const foundation::StatusCollection& s, const char* what) {
    if (s.ok()) return;
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(s.errorText()));
    std::exit(1);
}

void fill() {
    must(foundation::ExecuteSQL("BEGIN"), "begin");
    must(foundation::ExecuteSQL(
             "insert into reports(brname,sex,age,ageunit,sectionoffice,utpatientid,inpatientid,rpdate,rpdr,"
             "checkname,checksymptom,checkconclusion,obligate5,obligate8) "
             "with recursive n(i) as (select 0 union all select i+1 from n where i<?) "
             "select '病人'||i, case i%2 when 0 then '男' else '女' end, 20+i%70, '岁', '心内科', '李医生', "
             "'Z'||i, date('2022-01-01','+'||(i%?)||' days'), '张医生', '冠状动脉造影', "
             "'左前降支近段狭窄约70%，回旋支未见明显狭窄，右冠状动脉中段斑块。', "
             "'建议规律服药，三个月后复查，如有胸痛随诊。', 'DSA'||i, case i%3 when 0 then 'N' else 'Y' end from n",
             {kReports - 1, kDays}),
         "reports");
    must(foundation::ExecuteSQL(
             "insert into Patient(PatientUID,PatientID,PatientsName,PatientsSex) "
             "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
             "select i, 'P'||i, 'NAME^'||i, case i%2 when 0 then 'M' else 'F' end from n",
             {kStudies}),
         "patients");
    must(foundation::ExecuteSQL(
             "insert into Study(PatientID,StudyInstanceUID,PatientsAge,Modality,AccessDate,AccessTime,Status,PatientUID) "
             "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
             "select 'P'||i, '1.2.840.9.'||i, '045Y', 'XA', date('2022-01-01','+'||(i*?/?)||' days'), '10:11:12', "
             "case when i%? = 0 then null else cast(i as text) end, i from n",
             {kStudies, kDays, kStudies, kUndoneEvery}),
         "studies");
    must(foundation::ExecuteSQL("COMMIT"), "commit");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of kRuns calls of f (prepare runs before each, untimed).
double measure(const std::function<void()>& f, const std::function<void()>& prepare = {}) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        if (prepare) prepare();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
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
    const QString db = dir.filePath("data.mdb");
    if (!QFile::copy(QStringLiteral(PROGRAM_DIR "/data.mdb"), db)) {
        std::fprintf(stderr, "no built data.mdb in %s\n", PROGRAM_DIR);
        return 1;
    }
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    foundation::setProgramFolder(dir.path());
    foundation::CreateDSN("Pellorin", db);
    if (foundation::OpenConnection()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(db));
        return 1;
    }
    foundation::SetSkinColors(1);

    QElapsedTimer t;
    t.start();
    fill();
    std::printf("data.mdb: %d reports over %d days, %d received studies (every %dth without report); built in %.1f s\n",
                kReports, kDays, kStudies, kUndoneEvery, t.elapsed() / 1000.0);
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
