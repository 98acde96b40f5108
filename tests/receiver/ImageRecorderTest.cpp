// The recorder on attribute tables: rows of Patient, Study, Series and dcmImage, and WM_NEW_STUDY.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>

#include "ImageRecorder.h"
#include "ReceiverDatabase.h"
#include "ReceivePath.h"
#include "ReceiverFixture.h"

// This executable stands in for the C library's fsync, remove and unlink (the recorder and the
// standard library call them through its definitions) and, while asked to, logs the folders
// synced and the files removed, in order.
namespace {
std::atomic<bool> logging{false};
std::mutex logMutex;
std::vector<std::string> fileLog;  // "synced <inode>" or "removed <path>"

void logged(std::string event) {
    if (!logging) return;
    std::lock_guard lock(logMutex);
    fileLog.push_back(std::move(event));
}
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
int fsync(int fd) {
    static const auto sync = real<int (*)(int)>("fsync");
    const int rc = sync(fd);
    struct stat st {};
    if (rc == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) logged("synced " + std::to_string(st.st_ino));
    return rc;
}
int remove(const char* path) {
    static const auto removeFile = real<int (*)(const char*)>("remove");
    logged(std::string("removed ") + path);
    return removeFile(path);
}
int unlink(const char* path) {
    static const auto unlinkFile = real<int (*)(const char*)>("unlink");
    logged(std::string("removed ") + path);
    return unlinkFile(path);
}
}

namespace {

using rtest::Attributes;
using rtest::count;
using rtest::query;

class Recorder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(database.open(folder.database()).has_value()); }

    RecordResult record(const Attributes& a) {
        const DicomAttributeTable t = a.table();
        const RecordResult r = recorder.RecordReceivedImage(&t);
        recorder.waitForNewStudyMessages();
        return r;
    }
    qint64 rows(const char* table) { return count(folder.database(), table); }
    void exec(const QString& sql) { ASSERT_FALSE(database.connection().exec(sql).has_value()) << sql.toStdString(); }

    rtest::ProgramFolder folder;
    ReceiverDatabase database;
    rtest::MessageListener vastrel{rtest::uniqueName("VastrelTest")};
    ImageRecorder recorder{database.connection(), vastrel.title()};
};

// Which attribute entry each column holds, in table order; -1 where no entry goes.
struct Layout {
    const char* table;
    std::vector<int> entries;
};
void PrintTo(const Layout& c, std::ostream* os) { *os << c.table; }
std::vector<int> imageEntries() {
    std::vector<int> e{1, 3, 2, 13};
    for (int i = 14; i <= 37; ++i) e.push_back(i);
    e.insert(e.end(), {0, 38, 39, 40});
    for (int i = 41; i <= 51; ++i) e.push_back(i);
    e.push_back(4);   // the image's own Patient ID, which names its folder
    e.push_back(-1);  // the receive folder it was stored under
    e.push_back(-1);  // the row's revision
    return e;
}
const Layout kLayouts[] = {
    {"Patient", {4, 7, 6, 8, 52, 53, 54, 55, -1, 5}},
    {"Study", {4, 2, 11, 12, 56, 10, 57, 58, 59, 60, 61, 9, 62, 63, 64, 65, 13, 66, -1, -1, -1, -1, 67, 68}},
    {"Series", {13, 3, 41, 50, 69, 70, 71, 44, 42, 66, 2, 43, 72, 73, 74, 49}},
    {"dcmImage", imageEntries()},
};

class RecorderLayout : public Recorder, public ::testing::WithParamInterface<Layout> {};

TEST_P(RecorderLayout, EveryColumnHoldsItsEntry) {
    const Attributes a = rtest::freshAttributes();
    ASSERT_TRUE(record(a).recorded);
    const auto got = query(folder.database(), QStringLiteral("SELECT * FROM ") + GetParam().table);
    ASSERT_EQ(1, got.size());
    ASSERT_EQ(static_cast<qsizetype>(GetParam().entries.size()), got[0].size()) << "column count";
    for (std::size_t c = 0; c < GetParam().entries.size(); ++c) {
        const int entry = GetParam().entries[c];
        if (entry < 0) continue;
        EXPECT_EQ(QString::fromStdString(a.values[entry]), got[0][c].toString()) << "column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(, RecorderLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& i) { return std::string(i.param.table); });

TEST_F(Recorder, NewStudyGetsPatientAndStudyTiedByPatientUidAndAnnounced) {
    const Attributes a = rtest::freshAttributes();
    ASSERT_TRUE(record(a).recorded);
    const auto study = query(folder.database(),
                             "SELECT s.AccessDate, s.AccessTime, s.Status, s.PatientUID, p.PatientUID, "
                             "(SELECT max(PatientUID) FROM Patient) FROM Study s JOIN Patient p "
                             "ON p.PatientUID = s.PatientUID");
    ASSERT_EQ(1, study.size());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(study[0][0].toString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}$").match(study[0][1].toString()).hasMatch());
    EXPECT_TRUE(study[0][2].isNull()) << "Status";
    EXPECT_EQ(study[0][3].toLongLong(), study[0][4].toLongLong());
    EXPECT_EQ(study[0][4].toLongLong(), study[0][5].toLongLong()) << "the newest patient";
    EXPECT_EQ(QList<qint64>{study[0][3].toLongLong()}, vastrel.newStudies());
}

TEST_F(Recorder, LaterFilesOfAStudyAddOnlyTheirSeriesAndImages) {
    const Attributes first = rtest::freshAttributes();
    Attributes sameSeries = first;
    sameSeries.values[FERROLINK_SOP_INSTANCE_UID] = rtest::newUid();
    Attributes newSeries = sameSeries;
    newSeries.values[FERROLINK_SOP_INSTANCE_UID] = rtest::newUid();
    newSeries.values[FERROLINK_SERIES_INSTANCE_UID] = rtest::newUid();
    newSeries.values[FERROLINK_PATIENTS_NAME] = "李四";  // a later file never rewrites the patient
    for (const Attributes& a : {first, sameSeries, newSeries}) ASSERT_TRUE(record(a).recorded);

    EXPECT_EQ(1, rows("Patient"));
    EXPECT_EQ(1, rows("Study"));
    EXPECT_EQ(2, rows("Series"));
    EXPECT_EQ(3, rows("dcmImage"));
    EXPECT_EQ(QString("张三"), query(folder.database(), "SELECT PatientsName FROM Patient")[0][0].toString());
    EXPECT_EQ(1, vastrel.newStudies().size());
    const auto refs = query(folder.database(), "SELECT DISTINCT ReferencedStudyComponent FROM Series");
    ASSERT_EQ(1, refs.size());
    EXPECT_EQ(QString::fromStdString(first.values[FERROLINK_STUDY_INSTANCE_UID]), refs[0][0].toString());
}

// Each image row records the receive folder setting it was stored under, as written.
TEST_F(Recorder, ImagesRecordTheirReceiveFolder) {
    const Attributes before = rtest::freshAttributes();
    ASSERT_TRUE(record(before).recorded);
    recorder.setReceiveFolder("dicom");
    const Attributes relative = rtest::freshAttributes();
    ASSERT_TRUE(record(relative).recorded);
    recorder.setReceiveFolder("/srv/其他");
    const Attributes absolute = rtest::freshAttributes();
    ASSERT_TRUE(record(absolute).recorded);
    const auto folderOf = [&](const Attributes& a) {
        return query(folder.database(), "SELECT ReceiveDir FROM dcmImage WHERE SOPInstanceUID=?",
                     {QString::fromStdString(a.values[FERROLINK_SOP_INSTANCE_UID])})
            .value(0)
            .value(0);
    };
    EXPECT_EQ(QVariant(), folderOf(before));
    EXPECT_EQ(QVariant("dicom"), folderOf(relative));
    EXPECT_EQ(QVariant("/srv/其他"), folderOf(absolute));
}

// A copy sent again after the receive folder changed: its row names the new folder, and the copy
// in the folder the row named before is removed once the row is written.
TEST_F(Recorder, ResendAfterAFolderChangeMovesRowAndFile) {
    namespace fs = std::filesystem;
    const Attributes a = rtest::freshAttributes();
    const auto fileUnder = [&](const char* setting) {
        return *ferrolink::receivePath(fs::path(folder.path().toStdString()) / setting, a.values[FERROLINK_MODALITY],
                                       a.values[FERROLINK_PATIENT_ID], a.values[FERROLINK_SERIES_NUMBER],
                                       a.values[FERROLINK_SOP_INSTANCE_UID]);
    };
    for (const char* setting : {"old", "new"}) {
        fs::create_directories(fileUnder(setting).parent_path());
        std::ofstream(fileUnder(setting)) << setting;
    }
    recorder.setReceiveFolder("old", folder.path());
    ASSERT_TRUE(record(a).recorded);
    recorder.setReceiveFolder("new", folder.path());
    ASSERT_TRUE(record(a).recorded);

    const auto row = query(folder.database(), "SELECT ReceiveDir FROM dcmImage");
    ASSERT_EQ(1, row.size());
    EXPECT_EQ(QVariant("new"), row[0][0]);
    EXPECT_FALSE(fs::exists(fileUnder("old"))) << "the copy the row named before";
    EXPECT_TRUE(fs::exists(fileUnder("new")));
}

// A copy sent again under another Patient ID lies in another folder: the copy its row named
// before goes only once the new copy's name is on stable storage, in its folder and in every
// folder above it up to the receive folder.
TEST_F(Recorder, EarlierCopyGoesOnlyOnceTheNewNameIsDurable) {
    namespace fs = std::filesystem;
    recorder.setReceiveFolder("dicom", folder.path());
    const fs::path root = fs::path(folder.path().toStdString()) / "dicom";
    const auto fileOf = [&](const Attributes& x) {
        return *ferrolink::receivePath(root, x.values[FERROLINK_MODALITY], x.values[FERROLINK_PATIENT_ID],
                                       x.values[FERROLINK_SERIES_NUMBER], x.values[FERROLINK_SOP_INSTANCE_UID]);
    };
    Attributes a = rtest::freshAttributes();
    Attributes b = a;
    b.values[FERROLINK_PATIENT_ID] = "P2";
    for (const Attributes* x : {&a, &b}) {
        fs::create_directories(fileOf(*x).parent_path());
        std::ofstream(fileOf(*x)) << x->values[FERROLINK_PATIENT_ID];
    }
    ASSERT_TRUE(record(a).recorded);
    logging = true;
    ASSERT_TRUE(record(b).recorded);
    logging = false;

    EXPECT_FALSE(fs::exists(fileOf(a)));
    EXPECT_TRUE(fs::exists(fileOf(b)));
    std::lock_guard lock(logMutex);
    const auto at = [&](const std::string& event) {
        return std::find(fileLog.begin(), fileLog.end(), event) - fileLog.begin();
    };
    const auto removed = at("removed " + fileOf(a).string());
    ASSERT_LT(removed, std::ssize(fileLog));
    for (fs::path f = fileOf(b).parent_path();; f = f.parent_path()) {
        struct stat st {};
        ASSERT_EQ(0, ::stat(f.c_str(), &st));
        EXPECT_LT(at("synced " + std::to_string(st.st_ino)), removed) << f;
        if (f == root) break;
    }
}

TEST_F(Recorder, ObjectReceivedTwiceWritesNothingMore) {
    const Attributes a = rtest::freshAttributes();
    ASSERT_TRUE(record(a).recorded);
    ASSERT_TRUE(record(a).recorded);
    EXPECT_EQ(1, rows("Patient"));
    EXPECT_EQ(1, rows("Study"));
    EXPECT_EQ(1, rows("Series"));
    EXPECT_EQ(1, rows("dcmImage"));
    EXPECT_EQ(1, vastrel.newStudies().size());
}

TEST_F(Recorder, TwoStudiesOfOnePatientAreTwoPatientsAndTwoMessages) {
    const Attributes a = rtest::freshAttributes();
    const Attributes b = rtest::freshAttributes();  // same PatientID P001
    ASSERT_TRUE(record(a).recorded);
    ASSERT_TRUE(record(b).recorded);
    const auto patients = query(folder.database(), "SELECT PatientID, PatientUID FROM Patient ORDER BY PatientUID");
    ASSERT_EQ(2, patients.size());
    EXPECT_EQ(patients[0][0], patients[1][0]);
    EXPECT_EQ((QList<qint64>{patients[0][1].toLongLong(), patients[1][1].toLongLong()}), vastrel.newStudies());
}

// An empty entry (or a null pointer) is stored as Null.
struct NullCase {
    const char* name;
    int entry;
    bool nullPointer;
    const char* table;
    const char* column;
};
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }
const NullCase kNullCases[] = {
    {"PatientsName", FERROLINK_PATIENTS_NAME, false, "Patient", "PatientsName"},
    {"PatientsNamePointer", FERROLINK_PATIENTS_NAME, true, "Patient", "PatientsName"},
    {"PatientsAge", FERROLINK_PATIENTS_AGE, false, "Study", "PatientsAge"},
    {"InstitutionName", FERROLINK_INSTITUTION_NAME, false, "Study", "Attr67"},
    {"SeriesNumber", FERROLINK_SERIES_NUMBER, false, "Series", "SeriesNumber"},
    {"InstanceNumber", FERROLINK_INSTANCE_NUMBER, true, "dcmImage", "InstanceNumber"},
    {"SopClass", FERROLINK_SOP_CLASS_UID, false, "dcmImage", "Attr0"},
    {"LossyCompression", FERROLINK_LOSSY_IMAGE_COMPRESSION, false, "dcmImage", "Attr51"},
};

class RecorderNull : public Recorder, public ::testing::WithParamInterface<NullCase> {};

TEST_P(RecorderNull, EmptyEntryIsNull) {
    Attributes a = rtest::freshAttributes();
    a.values[GetParam().entry].clear();
    a.nullEntry[GetParam().entry] = GetParam().nullPointer;
    ASSERT_TRUE(record(a).recorded);
    const auto got = query(folder.database(), QStringLiteral("SELECT %1, typeof(%1) FROM %2")
                                                  .arg(GetParam().column, GetParam().table));
    ASSERT_EQ(1, got.size());
    EXPECT_EQ(QString("null"), got[0][1].toString());
}

INSTANTIATE_TEST_SUITE_P(, RecorderNull, ::testing::ValuesIn(kNullCases),
                         [](const auto& i) { return std::string(i.param.name); });

// An object without one of its UIDs is refused and leaves no trace.
struct RefusedCase {
    const char* name;
    int entry;
    const char* value;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
const RefusedCase kRefused[] = {
    {"NoSopInstanceUid", FERROLINK_SOP_INSTANCE_UID, ""},
    {"NoStudyInstanceUid", FERROLINK_STUDY_INSTANCE_UID, ""},
    {"BlankStudyInstanceUid", FERROLINK_STUDY_INSTANCE_UID, "  "},
    {"NoSeriesInstanceUid", FERROLINK_SERIES_INSTANCE_UID, ""},
};

class RecorderRefuses : public Recorder, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RecorderRefuses, ObjectWithoutUid) {
    Attributes a = rtest::freshAttributes();
    a.values[GetParam().entry] = GetParam().value;
    const RecordResult r = record(a);
    EXPECT_FALSE(r.recorded);
    for (const char* t : {"Patient", "Study", "Series", "dcmImage"}) EXPECT_EQ(0, rows(t)) << t;
    EXPECT_TRUE(vastrel.newStudies().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, RecorderRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Recorder, WithoutListenerRowsAreWrittenAndNothingIsSent) {
    recorder.setNotifyWindow(rtest::uniqueName("NoSuchWindow"));
    ASSERT_TRUE(record(rtest::freshAttributes()).recorded);
    EXPECT_EQ(1, rows("Study"));
    EXPECT_EQ(1, rows("dcmImage"));
    EXPECT_TRUE(vastrel.newStudies().isEmpty());
}

// Another writer inserts the same UID between look-up and insert: the object counts as recorded,
// and a study written meanwhile leaves no Patient row of ours behind.
struct RaceCase {
    const char* table;
    const char* uidColumn;
};
void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.table; }
const RaceCase kRaces[] = {{"Study", "StudyInstanceUID"}, {"Series", "SeriesInstanceUID"},
                           {"dcmImage", "SOPInstanceUID"}};

class RecorderRace : public Recorder, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(RecorderRace, UniqueViolationMeansAlreadyRecorded) {
    // The trigger plays the other writer: it inserts the UID just before our row goes in.
    exec(QStringLiteral("CREATE TRIGGER racer BEFORE INSERT ON %1 WHEN NEW.Modality IS NOT 'racer' BEGIN "
                        "INSERT INTO %1 (%2, Modality) VALUES (NEW.%2, 'racer'); END")
             .arg(GetParam().table, GetParam().uidColumn));
    const RecordResult r = record(rtest::freshAttributes());
    EXPECT_TRUE(r.recorded) << r.error.toStdString();
    if (QString(GetParam().table) == "Study") {
        EXPECT_EQ(0, rows("Patient")) << "the new patient goes with its study";
        EXPECT_TRUE(vastrel.newStudies().isEmpty());
        EXPECT_EQ(1, rows("dcmImage"));
    } else {
        EXPECT_EQ(1, rows("Study"));
        EXPECT_EQ(1, vastrel.newStudies().size());
    }
}

INSTANTIATE_TEST_SUITE_P(, RecorderRace, ::testing::ValuesIn(kRaces),
                         [](const auto& i) { return std::string(i.param.table); });

TEST_F(Recorder, FailedImageRowFailsTheObjectAndTheResendCompletesIt) {
    exec("CREATE TRIGGER full BEFORE INSERT ON dcmImage BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    const Attributes a = rtest::freshAttributes();
    const RecordResult failed = record(a);
    EXPECT_FALSE(failed.recorded);
    EXPECT_TRUE(failed.error.contains("database or disk is full")) << failed.error.toStdString();
    EXPECT_EQ(1, rows("Study")) << "the study was announced, so it stays";
    EXPECT_EQ(0, rows("Series")) << "series and image go together";
    EXPECT_EQ(0, rows("dcmImage"));

    exec("DROP TRIGGER full");
    ASSERT_TRUE(record(a).recorded);
    EXPECT_EQ(1, rows("Patient"));
    EXPECT_EQ(1, rows("Series"));
    EXPECT_EQ(1, rows("dcmImage"));
    EXPECT_EQ(1, vastrel.newStudies().size());
}

// The rows of the main database file alone, leaving its log aside.
qint64 rowsInMainFile(const QString& file, const char* table) {
    sqlite3* h = nullptr;
    const QByteArray uri = "file:" + QUrl::fromLocalFile(file).path().toUtf8() + "?immutable=1";
    qint64 n = -1;
    if (sqlite3_open_v2(uri.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(h);
    return n;
}

// Once receiving pauses, what was recorded is checkpointed into the database file itself.
TEST_F(Recorder, RecordedRowsReachTheFileWhenReceivingPauses) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(record(rtest::freshAttributes()).recorded);
    EXPECT_TRUE(rtest::pumpUntil([&] { return rowsInMainFile(folder.database(), "dcmImage") == 3; }, 10000))
        << rowsInMainFile(folder.database(), "dcmImage");
}

// A database from before images kept their own Patient ID: opening it adds the column, filled
// with each image's study's Patient ID (which named its folder then), and recording goes on.
TEST_F(Recorder, OlderDatabaseGetsTheImagesPatientIds) {
    database.close();
    {
        db::Connection c;
        ASSERT_FALSE(c.open(folder.database()).has_value());
        for (const char* sql : {"ALTER TABLE dcmImage DROP COLUMN Revision", "ALTER TABLE dcmImage DROP COLUMN ReceiveDir",
                                "ALTER TABLE dcmImage DROP COLUMN PatientID", "ALTER TABLE DeletedImage DROP COLUMN Revision",
                                "INSERT INTO Study(PatientID,StudyInstanceUID,PatientUID) VALUES('P9','1.9',9)",
                                "INSERT INTO dcmImage(SOPInstanceUID,StudyInstanceUID) VALUES('1.9.1','1.9')",
                                "INSERT INTO dcmImage(SOPInstanceUID,StudyInstanceUID) VALUES('1.8.1','1.8')"})
            ASSERT_FALSE(c.exec(QString::fromLatin1(sql)).has_value()) << sql;
    }
    ASSERT_FALSE(database.open(folder.database()).has_value());
    const auto got = query(folder.database(), "SELECT SOPInstanceUID, PatientID FROM dcmImage ORDER BY SOPInstanceUID");
    ASSERT_EQ(2, got.size());
    EXPECT_EQ(QVariant(), got[0][1]) << "no study: nothing to name it";
    EXPECT_EQ(QVariant("P9"), got[1][1]);
    const Attributes a = rtest::freshAttributes();
    ASSERT_TRUE(record(a).recorded);
    EXPECT_EQ(QVariant(QString::fromStdString(a.values[FERROLINK_PATIENT_ID])),
              query(folder.database(), "SELECT PatientID FROM dcmImage WHERE SOPInstanceUID=?",
                    {QString::fromStdString(a.values[FERROLINK_SOP_INSTANCE_UID])})
                  .value(0)
                  .value(0));
}

}  // namespace
