/*
 * Builds the data the database benchmarks run on and times work against it. openBenchDatabase has
 * to come first: it points the shared connection at a private copy of data.mdb, and
 * fillBenchDatabase then writes through that connection. Rows are computed from a counter, so
 * repeated builds hold the same values. A failed copy, open or statement ends the process with
 * code 1, so callers have no status to check.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>

#include <QElapsedTimer>
#include <QFile>

#include "Mmain.h"
#include "ModADOconnect.h"
#include "ProgramFolder.h"

namespace bench {

namespace {
void must(const foundation::StatusCollection& s, const char* what) {
    if (s.ok()) return;
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(s.errorText()));
    std::exit(1);
}
}  // namespace

void openBenchDatabase(const QTemporaryDir& dir) {
    const QString db = dir.filePath("data.mdb");
    if (!QFile::copy(QStringLiteral(PROGRAM_DIR "/data.mdb"), db)) {
        std::fprintf(stderr, "no built data.mdb in %s\n", PROGRAM_DIR);
        std::exit(1);
    }
    // The copy takes over the permissions of the built file, so it is made writable for the owner
    // before the inserts need it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    foundation::setProgramFolder(dir.path());
    foundation::CreateDSN("Pellorin", db);
    // A true result means that opening failed.
    if (foundation::OpenConnection()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(db));
        std::exit(1);
    }
    foundation::SetSkinColors(1);
}

void fillBenchDatabase() {
    QElapsedTimer t;
    t.start();
    // One transaction spans all three inserts, so they are committed once, at the end.
    must(foundation::ExecuteSQL("BEGIN"), "begin");
    // Report and examination on the same day; eight departments, fees of 100 to 350.50.
    must(foundation::ExecuteSQL(
             "insert into reports(brname,sex,age,ageunit,sectionoffice,utpatientid,inpatientid,pgdate,rpdate,rpdr,"
             "times,part,checkname,checksymptom,checkconclusion,obligate5,obligate8) "
             "with recursive n(i) as (select 0 union all select i+1 from n where i<?) "
             "select '病人'||i, case i%2 when 0 then '男' else '女' end, 20+i%70, '岁', "
             "case i%8 when 0 then '心内科' when 1 then '神经内科' when 2 then '血管外科' when 3 then '肿瘤科' "
             "when 4 then '肾内科' when 5 then '急诊科' when 6 then '介入科' else '' end, '李医生'||(i%12), "
             "'Z'||i, date(?,'+'||(i%?)||' days'), date(?,'+'||(i%?)||' days'), '张医生'||(i%6), "
             "100+(i%6)*50.1, '左冠状动脉,右冠状动脉', '冠状动脉造影', "
             "'左前降支近段狭窄约70%，回旋支未见明显狭窄，右冠状动脉中段斑块。', "
             "'建议规律服药，三个月后复查，如有胸痛随诊。', 'DSA'||i, case i%3 when 0 then 'N' else 'Y' end from n",
             {kReports - 1, kFirstDay.toString(Qt::ISODate), kDays, kFirstDay.toString(Qt::ISODate), kDays}),
         "reports");
    must(foundation::ExecuteSQL(
             "insert into Patient(PatientUID,PatientID,PatientsName,PatientsSex) "
             "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
             "select i, 'P'||i, 'NAME^'||i, case i%2 when 0 then 'M' else 'F' end from n",
             {kStudies}),
         "patients");
    // Study i belongs to patient i through both PatientID and PatientUID. The day offset
    // i*kDays/kStudies spreads studies evenly: i = 10000 gives 10000*1096/20000 = 548 days. Every
    // 50th study has a null Status, 400 of the 20,000.
    must(foundation::ExecuteSQL(
             "insert into Study(PatientID,StudyInstanceUID,PatientsAge,Modality,AccessDate,AccessTime,Status,PatientUID) "
             "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
             "select 'P'||i, '1.2.840.9.'||i, '045Y', 'XA', date(?,'+'||(i*?/?)||' days'), '10:11:12', "
             "case when i%? = 0 then null else cast(i as text) end, i from n",
             {kStudies, kFirstDay.toString(Qt::ISODate), kDays, kStudies, kUndoneEvery}),
         "studies");
    must(foundation::ExecuteSQL("COMMIT"), "commit");
    std::printf("data.mdb: %d reports over %d days, %d received studies (every %dth without report); built in %.1f s\n",
                kReports, kDays, kStudies, kUndoneEvery, t.elapsed() / 1000.0);
}

// runs must be at least 1, since the middle element is read from the sorted times. With 31 runs
// that is index 15; an even count takes the upper of the two middle times.
double measure(int runs, const std::function<void()>& f, const std::function<void()>& prepare) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace bench
