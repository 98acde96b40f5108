// The receiver's store: an object sent again, or by two peers at once, leaves one file, at the place
// its row names, holding the newest copy; files left without a row are recorded at start; a peer
// cannot fill the disk.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dctk.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "CQuenvarApp.h"
#include "CQuenvarDlg.h"
#include "dicomviewer/ImageDocument.h"
#include "RawPeer.h"
#include "PlacementNotes.h"
#include "ReceivedAttributes.h"
#include "ReceivePath.h"
#include "ReceiverFixture.h"
#include "database/SqliteDb.h"
#include "dialogs/MessageBox.h"
#include "ini/IniFile.h"

namespace {

using rtest::TestObject;

const QString kAe = "QUENVAR_STORE";

// What a stored file holds, and what a row says of it.
struct Described {
    std::string patientId, modality, seriesNumber, instanceNumber, rows;
    bool operator==(const Described&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Described& d) {
    return os << d.patientId << "|" << d.modality << "|" << d.seriesNumber << "|" << d.instanceNumber << "|" << d.rows;
}

std::optional<Described> readFile(const QString& path) {
    DcmFileFormat f;
    if (f.loadFile(path.toUtf8().constData()).bad()) return std::nullopt;
    DcmDataset& d = *f.getDataset();
    const auto get = [&](const DcmTagKey& tag) {
        OFString v;
        d.findAndGetOFStringArray(tag, v);
        return std::string(v.c_str());
    };
    return Described{get(DCM_PatientID), get(DCM_Modality), get(DCM_SeriesNumber), get(DCM_InstanceNumber),
                     get(DCM_Rows)};
}

// A receiver in this process on a program folder (a fresh one unless given).
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
        port = rtest::freePort();
        ASSERT_NE(0, port);
    }
    void TearDown() override {
        app.reset();
        dialogs::setAnswerer(nullptr);
    }
    // The receiver of programFolder, its dialog shown, not receiving yet.
    void openApp(const QString& programFolder) {
        app.reset();
        app = std::make_unique<CQuenvarApp>(CQuenvarApp::Options{.programFolder = programFolder,
                                                                 .instanceName = rtest::uniqueName("QuenvarS"),
                                                                 .windowTitle = rtest::uniqueName("DlgS"),
                                                                 .notifyWindow = rtest::uniqueName("NoVastrel")});
        ASSERT_TRUE(app->InitInstance());
    }
    void start(const QString& programFolder, const QString& receiveDir) {
        openApp(programFolder);
        rtest::startReceiving(*app->dialog());
        ASSERT_TRUE(app->dialog()->serviceRunning()) << dialogs::takeShownMessages().value(0).text.toStdString();
        dir = receiveDir;
        database = programFolder + "/data.mdb";
    }
    void start() {
        folder.writeSettings(kAe, port, folder.receiveDir());
        start(folder.path(), folder.receiveDir());
    }
    QString write(const TestObject& o, const QString& name) {
        QDir().mkpath(outbox.path());
        const QString path = outbox.file(name);
        EXPECT_TRUE(rtest::writeObject(o, path));
        return path;
    }
    QStringList storescu(const QStringList& files) {
        return QStringList{"storescu", "-v", "-aec", kAe, "127.0.0.1", QString::number(port)} + files;
    }
    rtest::ToolRun send(const QStringList& files) { return rtest::runTool("storescu", storescu(files).mid(1)); }
    // What the row of uid says, and the file it names.
    std::optional<Described> row(const std::string& uid, QString* file = nullptr) {
        const auto rows = rtest::query(database,
                                       "SELECT PatientID, Modality, SeriesNumber, InstanceNumber, Attr20 FROM dcmImage "
                                       "WHERE SOPInstanceUID=?",
                                       {QString::fromStdString(uid)});
        if (rows.size() != 1) return std::nullopt;
        const auto text = [&](int i) { return rows[0][i].toString().toStdString(); };
        const Described d{text(0), text(1), text(2), text(3), text(4)};
        if (file) {
            const auto p = ferrolink::receivePath(dir.toStdString(), d.modality, d.patientId, d.seriesNumber, uid);
            *file = p ? QString::fromStdString(p->string()) : QString();
        }
        return d;
    }
    // The files below the receive folder that bear uid's name.
    QStringList filesOf(const std::string& uid) {
        const QString name = QRegularExpression::escape(QString::fromStdString(uid));
        return rtest::filesBelow(dir).filter(QRegularExpression("(^|/)" + name + "\\.dcm$"));
    }
    // One file for uid, at the place its row names, holding what the row says; returns that.
    std::optional<Described> expectOneAgreeingFile(const std::string& uid) {
        SCOPED_TRACE(uid);
        QString file;
        const auto r = row(uid, &file);
        EXPECT_TRUE(r.has_value()) << "no row";
        if (!r) return std::nullopt;
        EXPECT_EQ(1, filesOf(uid).size()) << filesOf(uid).join(' ').toStdString();
        const auto held = readFile(file);
        EXPECT_TRUE(held.has_value()) << "no file where the row says: " << file.toStdString();
        if (!held) return std::nullopt;
        EXPECT_EQ(*r, *held) << "the row and the file disagree";
        return held;
    }

    rtest::ProgramFolder folder;
    testsupport::TempDir outbox;
    int port = 0;
    std::unique_ptr<CQuenvarApp> app;
    QString dir, database;
};

// Copies of one object sent one after another over one association: each copy is the original
// with these dcmodify changes. The last copy is the one kept.
struct ResendCase {
    const char* name;
    std::vector<QStringList> changes;  // one per copy after the first
};
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

const ResendCase kResendCases[] = {
    {"numbers_then_patient",
     {{"-m", "(0020,0013)=77", "-m", "(0028,0010)=64"}, {"-m", "(0010,0020)=RIGHTID"}}},
    {"modality", {{"-m", "(0008,0060)=RF"}}},
    {"series_number", {{"-m", "(0020,0011)=9"}}},
    {"numbers_only", {{"-m", "(0020,0013)=77"}}},
    {"moved_and_back", {{"-m", "(0010,0020)=ELSEWHERE"}, {"-m", "(0010,0020)=P001", "-m", "(0020,0013)=5"}}},
};

class Resend : public Store, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(Resend, LeavesOneFileWhereItsRowSaysHoldingTheNewestCopy) {
    start();
    const TestObject original = rtest::freshObject();
    QStringList files{write(original, "a.dcm")};
    for (std::size_t i = 0; i < GetParam().changes.size(); ++i) {
        files << write(original, QString("copy%1.dcm").arg(i));
        const auto r =
            rtest::runTool("dcmodify", QStringList{"-nb"} + GetParam().changes[i] + QStringList{files.last()});
        ASSERT_EQ(0, r.exitCode) << r.output.toStdString();
    }
    const auto sent = send(files);
    ASSERT_EQ(0, sent.exitCode) << sent.output.toStdString();
    EXPECT_EQ(files.size(), sent.output.count("Received Store Response (Success)")) << sent.output.toStdString();

    const auto kept = expectOneAgreeingFile(original.sopUid);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*readFile(files.last()), *kept) << "not the newest copy";
    EXPECT_EQ(1, rtest::count(database, "dcmImage"));
}

INSTANTIATE_TEST_SUITE_P(, Resend, ::testing::ValuesIn(kResendCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Two associations send the same SOP Instance UIDs at once, with other patients and numbers: each
// object ends with one file, the one its row describes.
TEST_F(Store, TwoPeersRacingOnOneUidEndWithFileAndRowAgreeing) {
    start();
    constexpr int kRounds = 20;
    QStringList left, right;
    std::vector<std::string> uids;
    for (int i = 0; i < kRounds; ++i) {
        TestObject o = rtest::freshObject();
        uids.push_back(o.sopUid);
        o.patientId = "LEFT";
        o.instanceNumber = "1";
        left << write(o, QString("l%1.dcm").arg(i));
        o.patientId = "RIGHT";
        o.instanceNumber = "2";
        o.rows = 16;
        right << write(o, QString("r%1.dcm").arg(i));
    }
    const auto runs = rtest::runTools({storescu(left), storescu(right)});
    for (const auto& r : runs) ASSERT_EQ(0, r.exitCode) << r.output.toStdString();
    for (const auto& uid : uids) expectOneAgreeingFile(uid);
    EXPECT_EQ(kRounds, rtest::count(database, "dcmImage"));
}

// Files a run left between their names and their rows are taken up at the next start: a whole one
// without a row is recorded; nothing else is touched, not a copy whose row names another file that
// is there (no note of the receiver names it), nor a named file that does not read.
TEST_F(Store, StartRecordsFilesLeftWithoutARow) {
    TestObject moved = rtest::freshObject();
    moved.patientId = "NEWPLACE";
    start();
    ASSERT_EQ(0, send({write(moved, "moved.dcm")}).exitCode);
    app.reset();

    const auto layout = [&](const TestObject& o) {
        return QString::fromStdString(
            ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid)->string());
    };
    const TestObject orphan = rtest::freshObject();
    TestObject stale = moved;
    stale.patientId = "OLDPLACE";
    QDir().mkpath(QFileInfo(layout(orphan)).path());
    ASSERT_TRUE(rtest::writeObject(orphan, layout(orphan)));
    QDir().mkpath(QFileInfo(layout(stale)).path());
    ASSERT_TRUE(rtest::writeObject(stale, layout(stale)));
    const QString unreadable = QFileInfo(layout(orphan)).path() + "/1.2.3.4.5.dcm";
    const QString cut = QFileInfo(layout(orphan)).path() + "/1.2.3.4.6.dcm";
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an object");
        QFile whole(layout(orphan)), half(cut);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && half.open(QIODevice::WriteOnly));
        half.write(whole.readAll().chopped(40));
    }
    const QString elsewhere = dir + "/notes.dcm";
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }

    start();
    EXPECT_TRUE(row(orphan.sopUid).has_value()) << "the orphan was not recorded";
    expectOneAgreeingFile(orphan.sopUid);
    QString named;
    EXPECT_EQ("NEWPLACE", row(moved.sopUid, &named)->patientId);
    EXPECT_EQ(layout(moved), named);
    EXPECT_TRUE(QFile::exists(layout(moved)));
    EXPECT_TRUE(QFile::exists(unreadable));
    EXPECT_TRUE(QFile::exists(cut));
    EXPECT_TRUE(QFile::exists(layout(stale))) << "a copy no note names was removed";
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_EQ(2, rtest::count(database, "dcmImage"));
}

// The receiver's notes at the top of a receive folder.
QStringList notesIn(const QString& folder) {
    return QDir(folder).entryList({".replacing-*", ".naming-*"}, QDir::Hidden | QDir::Files);
}

// A run that ended between a copy's name and its row, or between a row's move and the removal of
// the earlier copy, left the receiver's note: the next start finishes exactly what the note names,
// while the row is at a revision the note names. A note without revisions (an older version's)
// acts only for an object without a row.
enum class NoteRevisions { none, row, stale };
struct NoteCase {
    const char* name;
    bool rowMoved;      // the row names the new copy already
    bool noted;         // the run left its note
    bool otherCopy;     // the note was written for another copy than the one now at the place
    bool earlierGoes;   // the earlier copy is removed
    NoteRevisions revisions;  // the note holds the row's revision, one the row had no more, or none
};
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }
const NoteCase kNotes[] = {
    {"named_before_the_row", false, true, false, true, NoteRevisions::row},
    {"row_moved_before_the_earlier_copy_went", true, true, false, true, NoteRevisions::row},
    {"no_note_left", true, false, false, false, NoteRevisions::row},
    {"note_of_another_copy", false, true, true, false, NoteRevisions::row},
    {"named_before_a_row_written_since", false, true, false, false, NoteRevisions::stale},
    {"note_naming_no_revision_while_a_row_is_there", false, true, false, false, NoteRevisions::none},
    {"move_note_naming_no_revision_while_a_row_is_there", true, true, false, false, NoteRevisions::none},
};
class Note : public Store, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(Note, FinishesWhatItNamesAndNothingElse) {
    const NoteCase& c = GetParam();
    const TestObject earlier = rtest::freshObject();
    TestObject later = earlier;
    later.patientId = "LATER";
    later.instanceNumber = "2";
    start();
    ASSERT_EQ(0, send({write(earlier, "earlier.dcm")}).exitCode);
    if (c.rowMoved) {
        ASSERT_EQ(0, send({write(later, "later.dcm")}).exitCode);
    }
    const std::optional<int32_t> revision = app->recorder().rowRevision(earlier.sopUid);
    ASSERT_TRUE(revision.has_value());
    ASSERT_GT(*revision, 0);
    std::vector<int32_t> revisions;
    if (c.revisions == NoteRevisions::row) revisions = {*revision};
    if (c.revisions == NoteRevisions::stale) revisions = {*revision + 1};
    app.reset();
    const auto place = [&](const TestObject& o) {
        return ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid).value();
    };
    // The state the run left: both copies on disk, the row where the case says.
    QDir().mkpath(QString::fromStdString(place(earlier).parent_path().string()));
    QDir().mkpath(QString::fromStdString(place(later).parent_path().string()));
    if (c.rowMoved) {
        ASSERT_FALSE(std::filesystem::exists(place(earlier))) << "a recorded move left its earlier copy";
        ASSERT_TRUE(rtest::writeObject(earlier, QString::fromStdString(place(earlier).string())));
    } else {
        ASSERT_TRUE(rtest::writeObject(later, QString::fromStdString(place(later).string())));
    }
    if (c.noted) {
        std::optional<ferrolink::FileIdentity> id = ferrolink::fileIdentity(place(later));
        if (c.otherCopy) id->inode += 1;
        const auto note = ferrolink::writeMoveNote(dir.toStdString(), place(later), id,
                                                   c.rowMoved ? place(earlier) : std::filesystem::path(), revisions);
        ASSERT_FALSE(note.empty());
    }

    start();
    QString named;
    const auto r = row(earlier.sopUid, &named);
    ASSERT_TRUE(r.has_value());
    const bool newest = c.rowMoved || (c.noted && !c.otherCopy && c.revisions == NoteRevisions::row);
    EXPECT_EQ(newest ? "LATER" : "P001", r->patientId);
    EXPECT_EQ(*readFile(named), *r) << "the row and the file disagree";
    EXPECT_EQ(!c.earlierGoes, std::filesystem::exists(place(earlier)));
    EXPECT_TRUE(std::filesystem::exists(place(later))) << "a copy was removed that no note names";
    EXPECT_TRUE(notesIn(dir).isEmpty()) << "a note stayed";
}

INSTANTIATE_TEST_SUITE_P(, Note, ::testing::ValuesIn(kNotes), [](const auto& i) { return std::string(i.param.name); });

// A department moves its images to another disk: it copies the receive folder there and points
// the setting at the copy. The start that follows keeps every file of both folders, and each row
// keeps naming the file it named; once the old folder is cleared away, the next start has each row
// name its copy, which the viewer opens.
struct CopiedFolderCase {
    const char* name;
    bool relative;  // the setting names the copy relative to the program folder
};
void PrintTo(const CopiedFolderCase& c, std::ostream* os) { *os << c.name; }
const CopiedFolderCase kCopiedFolders[] = {
    {"on_another_disk", false},
    {"beside_the_old_one", true},
};
class CopiedFolder : public Store, public ::testing::WithParamInterface<CopiedFolderCase> {
protected:
    // Each object's row names a whole file below copy or old (whichever the row's folder is), which
    // holds that object; returns those files.
    QStringList namedFiles(const std::vector<TestObject>& objects, const QString& current) {
        QStringList out;
        for (const TestObject& o : objects) {
            SCOPED_TRACE(o.sopUid);
            const auto rows = rtest::query(database, "SELECT ReceiveDir FROM dcmImage WHERE SOPInstanceUID=?",
                                           {QString::fromStdString(o.sopUid)});
            EXPECT_EQ(1, rows.size()) << "no row";
            if (rows.size() != 1) continue;
            const auto named = ferrolink::recordedImageFile(folder.path().toStdString(),
                                                            rows[0][0].toString().toStdString(),
                                                            current.toStdString(), o.modality, o.patientId,
                                                            o.seriesNumber, o.sopUid);
            EXPECT_TRUE(named.has_value());
            if (!named) continue;
            const QString file = QString::fromStdString(named->file.string());
            const auto held = readFile(file);
            EXPECT_TRUE(held.has_value()) << "the row names a file that is gone: " << file.toStdString();
            if (held) {
                EXPECT_EQ(o.instanceNumber, held->instanceNumber);
            }
            out << file;
        }
        return out;
    }
};

TEST_P(CopiedFolder, KeepsEveryFileAndTakesTheCopyOnceTheOldFolderIsGone) {
    testsupport::TempDir disk;
    folder.writeSettings(kAe, port, "dicom");
    start(folder.path(), folder.receiveDir());
    std::vector<TestObject> objects;
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        TestObject o = rtest::freshObject();
        o.patientId = i < 12 ? "P001" : "P002";
        o.seriesNumber = std::to_string(1 + i % 3);
        o.instanceNumber = std::to_string(i + 1);
        o.pixelBase = 100u * unsigned(i);
        objects.push_back(o);
        files << write(o, QString("o%1.dcm").arg(i));
    }
    const auto sent = send(files);
    ASSERT_EQ(20, sent.output.count("Received Store Response (Success)")) << sent.output.toStdString();
    app.reset();
    EXPECT_TRUE(notesIn(folder.receiveDir()).isEmpty()) << "the stopped service left its notes";

    const QString old = folder.receiveDir();
    const QString copy = GetParam().relative ? folder.file("dicom-copy") : disk.file("images");
    std::error_code ec;
    std::filesystem::copy(old.toStdString(), copy.toStdString(), std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const QStringList oldFiles = rtest::filesBelow(old), copiedFiles = rtest::filesBelow(copy);
    ASSERT_EQ(20, oldFiles.size());
    ASSERT_EQ(20, copiedFiles.size());

    folder.writeSettings(kAe, port, GetParam().relative ? QString("dicom-copy") : copy);
    start(folder.path(), copy);
    {
        SCOPED_TRACE("after the start on the copy");
        EXPECT_EQ(oldFiles, rtest::filesBelow(old));
        EXPECT_EQ(copiedFiles, rtest::filesBelow(copy));
        for (const QString& f : namedFiles(objects, copy)) EXPECT_TRUE(f.startsWith(old + "/")) << f.toStdString();
        EXPECT_EQ(20, rtest::count(database, "dcmImage"));
    }
    app.reset();

    ASSERT_TRUE(QDir(old).removeRecursively());
    start(folder.path(), copy);
    SCOPED_TRACE("after the old folder was cleared away");
    EXPECT_EQ(copiedFiles, rtest::filesBelow(copy));
    const QStringList named = namedFiles(objects, copy);
    ASSERT_EQ(20, named.size());
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(named[i].toStdString());
        EXPECT_TRUE(named[i].startsWith(copy + "/"));
        QString error;
        auto document = dicomviewer::ImageDocument::open(named[i], &error);
        ASSERT_TRUE(document) << error.toStdString();
        const auto frame = document->waitFrame(document->openedFrame());
        ASSERT_TRUE(frame && !frame->mono.empty()) << document->frameFailure(document->openedFrame()).toStdString();
        EXPECT_EQ(objects[std::size_t(i)].pixelBase & 0x0FFF, frame->mono[0]) << "another image opened";
    }
    EXPECT_EQ(20, rtest::count(database, "dcmImage"));
}

INSTANTIATE_TEST_SUITE_P(, CopiedFolder, ::testing::ValuesIn(kCopiedFolders),
                         [](const auto& i) { return std::string(i.param.name); });

// A department copies its receive folder A to a new disk B, keeps receiving into A for a while
// (corrections sent again with the same SOP Instance UIDs, another patient ID and series), catches
// B up with a second copy that deletes nothing (so B also holds the copies from before the
// corrections), points the setting at B and clears A away. At the next start every row names the
// corrected copy in B; each earlier copy stays where it lies, unrecorded. Each object has a patient
// folder of its own, so the order in which the start meets the folders decides nothing.
TEST_F(Store, RowsFollowOnlyTheirOwnCopyAfterTwoFolderCopies) {
    constexpr int kObjects = 10;
    testsupport::TempDir disk;
    const QString a = folder.receiveDir(), b = disk.file("images");
    folder.writeSettings(kAe, port, "dicom");
    start(folder.path(), a);
    std::vector<TestObject> first, corrected;
    QStringList files, corrections;
    for (int i = 0; i < kObjects; ++i) {
        TestObject o = rtest::freshObject();
        o.patientId = QString("P%1").arg(i, 2, 10, QChar('0')).toStdString();
        o.pixelBase = 100u * unsigned(i);
        first.push_back(o);
        files << write(o, QString("o%1.dcm").arg(i));
        o.patientId = QString("Q%1").arg(i, 2, 10, QChar('0')).toStdString();
        o.seriesNumber = "2";
        o.pixelBase += 7;
        corrected.push_back(o);
        corrections << write(o, QString("c%1.dcm").arg(i));
    }
    ASSERT_EQ(kObjects, send(files).output.count("Received Store Response (Success)"));
    app.reset();
    const auto copyInto = [](const QString& from, const QString& to) {
        const auto r = rtest::runTool("cp", {"-a", "--", from + "/.", to});
        ASSERT_EQ(0, r.exitCode) << r.output.toStdString();
    };
    ASSERT_TRUE(QDir().mkpath(b));
    copyInto(a, b);

    start(folder.path(), a);
    ASSERT_EQ(kObjects, send(corrections).output.count("Received Store Response (Success)"));
    app.reset();
    copyInto(a, b);
    ASSERT_EQ(2 * kObjects, rtest::filesBelow(b).size()) << "the second copy should keep the first one's files";

    folder.writeSettings(kAe, port, b);
    ASSERT_TRUE(QDir(a).removeRecursively());
    start(folder.path(), b);
    for (int i = 0; i < kObjects; ++i) {
        const TestObject& o = corrected[std::size_t(i)];
        SCOPED_TRACE(o.patientId);
        const auto rows = rtest::query(database, "SELECT PatientID, SeriesNumber, ReceiveDir FROM dcmImage WHERE SOPInstanceUID=?",
                                       {QString::fromStdString(o.sopUid)});
        ASSERT_EQ(1, rows.size());
        EXPECT_EQ(o.patientId, rows[0][0].toString().toStdString()) << "the row went back to the earlier copy";
        EXPECT_EQ("2", rows[0][1].toString().toStdString());
        const auto named = ferrolink::recordedImageFile(folder.path().toStdString(), rows[0][2].toString().toStdString(),
                                                        b.toStdString(), o.modality,
                                                        rows[0][0].toString().toStdString(), rows[0][1].toString().toStdString(), o.sopUid);
        ASSERT_TRUE(named.has_value());
        EXPECT_TRUE(QString::fromStdString(named->file.string()).startsWith(b + "/"));
        const auto held = readFile(QString::fromStdString(named->file.string()));
        ASSERT_TRUE(held.has_value()) << "the row names a file that is gone: " << named->file;
        EXPECT_EQ(o.patientId, held->patientId);
        const TestObject& earlier = first[std::size_t(i)];
        EXPECT_TRUE(std::filesystem::exists(
            ferrolink::receivePath(b.toStdString(), earlier.modality, earlier.patientId, earlier.seriesNumber, earlier.sopUid)
                .value()))
            << "the earlier copy was removed";
    }
    EXPECT_EQ(kObjects, rtest::count(database, "dcmImage"));
}

// A note that the start cannot finish (the database held by another program) keeps the service
// from starting, and says why in the list: a row that moved on while receiving would be taken back
// to the copy the note names at the next start. Once the database is free, the start finishes it.
TEST_F(Store, ANoteTheStartCannotFinishKeepsReceivingFromStarting) {
    const TestObject earlier = rtest::freshObject();
    TestObject later = earlier;
    later.patientId = "LATER";
    start();
    ASSERT_EQ(0, send({write(earlier, "earlier.dcm")}).exitCode);
    const std::optional<int32_t> revision = app->recorder().rowRevision(earlier.sopUid);
    ASSERT_TRUE(revision.has_value());
    app.reset();
    const auto place = [&](const TestObject& o) {
        return ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid).value();
    };
    // A run ended between the later copy's name and its row: the copy and its note are there.
    QDir().mkpath(QString::fromStdString(place(later).parent_path().string()));
    ASSERT_TRUE(rtest::writeObject(later, QString::fromStdString(place(later).string())));
    ASSERT_FALSE(ferrolink::writeMoveNote(dir.toStdString(), place(later), ferrolink::fileIdentity(place(later)), {},
                                          {*revision})
                     .empty());

    db::Connection holder;
    ASSERT_FALSE(holder.open(database).has_value());
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    ASSERT_NO_FATAL_FAILURE(openApp(folder.path()));
    rtest::startReceiving(*app->dialog());
    EXPECT_FALSE(app->dialog()->serviceRunning()) << "receiving started with a note left unfinished";
    const QTreeWidget* list = app->dialog()->findChild<QTreeWidget*>("fileList");
    ASSERT_NE(nullptr, list);
    rtest::pumpUntil([&] { return list->topLevelItemCount() > 0; }, 5000);
    ASSERT_EQ(1, list->topLevelItemCount());
    EXPECT_TRUE(list->topLevelItem(0)->text(0).startsWith("未开始接收：")) << list->topLevelItem(0)->text(0).toStdString();
    EXPECT_TRUE(list->topLevelItem(0)->text(0).contains("locked")) << list->topLevelItem(0)->text(0).toStdString();
    EXPECT_EQ(QColor(0xC0, 0, 0), list->topLevelItem(0)->foreground(0).color());
    EXPECT_EQ(1, notesIn(dir).size()) << "the note went unfinished";
    EXPECT_NE(0, rtest::runTool("echoscu", {"-aec", kAe, "127.0.0.1", QString::number(port)}, 10000).exitCode)
        << "the service answers";

    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    rtest::startReceiving(*app->dialog());
    ASSERT_TRUE(app->dialog()->serviceRunning());
    QString named;
    EXPECT_EQ("LATER", row(earlier.sopUid, &named)->patientId);
    EXPECT_EQ(QString::fromStdString(place(later).string()), named);
    EXPECT_FALSE(std::filesystem::exists(place(earlier)));
    EXPECT_TRUE(notesIn(dir).isEmpty());
}

// The dataset of o as a peer sends it, in explicit VR little endian.
std::string encodedDataset(const TestObject& o) {
    std::unique_ptr<DcmDataset> dataset(rtest::makeDataset(o));
    const Uint32 length = dataset->calcElementLength(EXS_LittleEndianExplicit, EET_ExplicitLength);
    std::string bytes(length, '\0');
    DcmOutputBufferStream stream(bytes.data(), length);
    dataset->transferInit();
    dataset->write(stream, EXS_LittleEndianExplicit, EET_ExplicitLength, nullptr);
    dataset->transferEnd();
    bytes.resize(std::size_t(stream.tell()));
    return bytes;
}

// The receive folder's disk unmounted lazily while an object comes: its folders and its file are
// made on that disk, through the folder the object was received into, and nothing under the empty
// mount point; once the disk is back, the row names a file that is there, or the object was refused
// (never as one not understood), and after the next start no temporary file is left at its top.
class LazilyUnmounted : public Store, public ::testing::WithParamInterface<const char*> {};

TEST_P(LazilyUnmounted, LeavesNothingUnderTheEmptyMountPoint) {
    rtest::LoopDisk disk(64, GetParam());
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const QString receiveDir = disk.mountPoint() + "/dicom";
    ASSERT_EQ(QString(), folder.saveSettings(kAe, port, receiveDir));
    ini::writeValue(folder.file("options.ini"), "input", "FreeSpaceReserveMB", "1");  // a small disk
    start(folder.path(), receiveDir);
    TestObject o = rtest::freshObject();
    o.rows = o.columns = 1024;
    o.frames = 4;  // 8 MB of pixels
    const std::string dataset = encodedDataset(o);
    ASSERT_GT(dataset.size(), 4u << 20);

    fltest::RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(fltest::associateRequest(kAe.toStdString(), UID_XRayAngiographicImageStorage,
                                                   UID_LittleEndianExplicitTransferSyntax)));
    ASSERT_EQ(0x02, peer.nextPduType(std::chrono::seconds(10))) << "association not accepted";
    ASSERT_TRUE(peer.send(fltest::storeRequest(1, UID_XRayAngiographicImageStorage, o.sopUid)));
    constexpr std::size_t kPdv = 16000;
    std::size_t sent = 0;
    for (; sent < dataset.size() / 2; sent += kPdv) ASSERT_TRUE(peer.send(fltest::datasetPdu(dataset.substr(sent, kPdv), false)));
    QThread::msleep(300);  // the first half is in
    ASSERT_TRUE(disk.unmountLazily()) << disk.why().toStdString();
    for (; sent < dataset.size(); sent += kPdv) {
        const bool last = sent + kPdv >= dataset.size();
        ASSERT_TRUE(peer.send(fltest::datasetPdu(dataset.substr(sent, kPdv), last)));
    }
    const int status = peer.storeResponseStatus(std::chrono::seconds(30));
    ::shutdown(peer.socket(), SHUT_RDWR);
    RecordProperty("response", status);
    EXPECT_TRUE(status == 0 || (status & 0xFF00) == 0xA700) << std::hex << status;
    EXPECT_EQ(QStringList{}, QDir(disk.mountPoint()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "made under the empty mount point";
    app.reset();  // nothing of the disk is held open any more

    ASSERT_TRUE(disk.mount()) << disk.why().toStdString();
    if (status == 0) expectOneAgreeingFile(o.sopUid);
    else EXPECT_EQ(0, rtest::count(database, "dcmImage"));
    // Receiving started again: no temporary file of ours is left at the folder's top.
    start(folder.path(), receiveDir);
    EXPECT_EQ(QStringList{}, QDir(receiveDir).entryList({".incoming-*"}, QDir::AllEntries | QDir::Hidden | QDir::System));
}

INSTANTIATE_TEST_SUITE_P(, LazilyUnmounted, ::testing::Values("ext4", "xfs", "ntfs"),
                         [](const auto& i) { return std::string(i.param); });

// Files a run left without their rows, while another program holds the database: the start waits
// for it one busy timeout in all (not once per file), says which files it could not record, and
// receives; the next start records them. Quitting during such a start ends at once.
class HeldAtTheStart : public Store {
protected:
    void SetUp() override {
        Store::SetUp();
        start();
        app.reset();
        for (int i = 0; i < 4; ++i) {
            const TestObject o = rtest::freshObject();
            const auto at = ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid);
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(at->parent_path().string())));
            ASSERT_TRUE(rtest::writeObject(o, QString::fromStdString(at->string())));
            left << QString::fromStdString(at->string());
        }
        ASSERT_FALSE(holder.open(database).has_value());
        ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
        ASSERT_NO_FATAL_FAILURE(openApp(folder.path()));
    }
    QStringList left;
    db::Connection holder;
};

TEST_F(HeldAtTheStart, WaitsOneBusyTimeoutInAllAndSaysWhatItLeft) {
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(rtest::startReceiving(*app->dialog()));
    const qint64 took = timer.elapsed();
    EXPECT_TRUE(app->dialog()->serviceRunning());
    EXPECT_LT(took, 2 * db::kBusyTimeoutMs) << "the start waited for the database once per file";
    const QTreeWidget* list = app->dialog()->findChild<QTreeWidget*>("fileList");
    ASSERT_NE(nullptr, list);
    rtest::pumpUntil([&] { return list->topLevelItemCount() >= left.size(); }, 5000);
    QStringList listed;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_EQ(QString("数据库忙，未记录，下次开始接收时补记"), list->topLevelItem(i)->text(2));
        listed << list->topLevelItem(i)->text(0);
    }
    listed.sort();
    QStringList want = left;
    want.sort();
    EXPECT_EQ(want, listed);
    EXPECT_EQ(0, rtest::count(database, "dcmImage"));

    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    ASSERT_TRUE(rtest::stopReceiving(*app->dialog()));
    ASSERT_TRUE(rtest::startReceiving(*app->dialog()));
    EXPECT_EQ(left.size(), rtest::count(database, "dcmImage"));
}

TEST_F(HeldAtTheStart, QuittingEndsAtOnce) {
    CQuenvarDlg& dlg = *app->dialog();
    bool ended = false;
    QObject::connect(&dlg, &QDialog::finished, [&] { ended = true; });
    dlg.OnStartReceive();
    ASSERT_TRUE(dlg.busy());
    // The start is waiting for the database.
    QTest::qWait(500);
    ASSERT_TRUE(dlg.busy());
    QElapsedTimer timer;
    timer.start();
    dlg.OnExit();
    ASSERT_TRUE(rtest::pumpUntil([&] { return ended; }, 30000));
    EXPECT_LT(timer.elapsed(), 2000) << "quitting waited for the start";
    EXPECT_FALSE(dlg.serviceRunning());
}

// Several notes that a start cannot finish while another program holds the database: the start
// stops at the first one and says why, and tries neither the notes after it nor the folder's other
// files (each would wait for the database in turn). Once the database is free, the next start
// finishes them all.
TEST_F(Store, AStartStopsAtTheFirstNoteItCannotFinish) {
    const TestObject moved = rtest::freshObject(), resent = rtest::freshObject(), gone = rtest::freshObject();
    TestObject movedLater = moved, resentLater = resent;
    movedLater.patientId = "LATER";
    resentLater.instanceNumber = "2";
    start();
    ASSERT_EQ(0, send({write(moved, "moved.dcm"), write(resent, "resent.dcm")}).exitCode);
    const std::string revisions =
        std::to_string(app->recorder().rowRevision(moved.sopUid).value_or(0)) + "," +
        std::to_string(app->recorder().rowRevision(resent.sopUid).value_or(0));
    app.reset();
    const auto place = [&](const TestObject& o) {
        return ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid).value();
    };
    // What a run left, with the revisions the rows had: a row's move from an earlier copy that is
    // still there, a copy that replaced the answered one at its place, and a copy that is gone
    // since; and, four folders down, a file that does not read.
    QDir().mkpath(QString::fromStdString(place(movedLater).parent_path().string()));
    ASSERT_TRUE(rtest::writeObject(movedLater, QString::fromStdString(place(movedLater).string())));
    ASSERT_TRUE(rtest::writeObject(resentLater, QString::fromStdString(place(resentLater).string())));
    const auto leaveNote = [&](const QString& name, const std::filesystem::path& copy, const std::string& earlier) {
        const auto id = ferrolink::fileIdentity(copy);
        std::string text = copy.lexically_relative(dir.toStdString()).string() + '\0'
                           + (id ? std::to_string(id->device) + ":" + std::to_string(id->inode) : "1:1");
        text += '\0' + earlier + '\0' + "rev:" + revisions;
        QFile note(dir + "/" + name);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(text.data(), qint64(text.size()));
    };
    leaveNote(".replacing-11-12-1.path", place(movedLater), place(moved).string());
    leaveNote(".naming-11-12-2.path", place(resentLater), {});
    leaveNote(".naming-11-12-3.path", place(gone), {});
    const QString unreadable = QString::fromStdString(place(moved).parent_path().string()) + "/1.2.3.4.5.dcm";
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an object");
    }
    const QStringList notesLeft = notesIn(dir);
    ASSERT_EQ(3, notesLeft.size());

    db::Connection holder;
    ASSERT_FALSE(holder.open(database).has_value());
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    ASSERT_NO_FATAL_FAILURE(openApp(folder.path()));
    ASSERT_TRUE(rtest::startReceiving(*app->dialog()));
    EXPECT_FALSE(app->dialog()->serviceRunning()) << "receiving started with notes left unfinished";
    const QTreeWidget* list = app->dialog()->findChild<QTreeWidget*>("fileList");
    ASSERT_NE(nullptr, list);
    const auto listed = [&] {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
        return rows;
    };
    rtest::pumpUntil([&] { return list->topLevelItemCount() > 0; }, 5000);
    ASSERT_EQ(1, list->topLevelItemCount()) << "the start went on past the note: " << listed().join('|').toStdString();
    EXPECT_TRUE(listed()[0].startsWith("未开始接收：")) << listed()[0].toStdString();
    EXPECT_EQ(notesLeft, notesIn(dir)) << "a note after the one that could not be finished was taken up";
    EXPECT_EQ("P001", row(moved.sopUid)->patientId);
    EXPECT_EQ("1", row(resent.sopUid)->instanceNumber);

    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    ASSERT_TRUE(rtest::startReceiving(*app->dialog()));
    ASSERT_TRUE(app->dialog()->serviceRunning());
    rtest::pumpUntil([&] { return listed().size() > 1; }, 5000);
    EXPECT_TRUE(listed().contains(unreadable)) << listed().join('|').toStdString();
    QString named;
    EXPECT_EQ("LATER", row(moved.sopUid, &named)->patientId);
    EXPECT_EQ(QString::fromStdString(place(movedLater).string()), named);
    EXPECT_FALSE(std::filesystem::exists(place(moved)));
    EXPECT_EQ("2", expectOneAgreeingFile(resent.sopUid).value_or(Described{}).instanceNumber);
    EXPECT_TRUE(notesIn(dir).isEmpty());
}

// The receive folder set again under another spelling of the same folder: the start that follows
// and a re-send of the same objects keep every file, and every row names a file that is there.
struct RespellingCase {
    const char* name;
    QString (*setting)(const rtest::ProgramFolder& folder);  // the folder's new setting
};
void PrintTo(const RespellingCase& c, std::ostream* os) { *os << c.name; }

const RespellingCase kRespellings[] = {
    {"dot_slash", [](const rtest::ProgramFolder&) { return QString("./dicom"); }},
    {"symbolic_link",
     [](const rtest::ProgramFolder& folder) {
         const QString link = folder.file("linked");
         EXPECT_TRUE(QFile::link(folder.receiveDir(), link));
         return link;
     }},
    {"through_the_parent",
     [](const rtest::ProgramFolder& folder) { return "../" + QFileInfo(folder.path()).fileName() + "/dicom"; }},
    {"trailing_slashes", [](const rtest::ProgramFolder&) { return QString("dicom//"); }},
};

class RespelledFolder : public Store, public ::testing::WithParamInterface<RespellingCase> {
protected:
    // Each object has one file, its row names it (through the folder the row recorded) and the
    // file holds that object.
    void expectEveryFileThere(const std::vector<TestObject>& objects, const QString& setting) {
        const auto current = ferrolink::receiveFolder(folder.path().toStdString(), setting.toStdString());
        for (const TestObject& o : objects) {
            SCOPED_TRACE(o.sopUid);
            EXPECT_EQ(1, filesOf(o.sopUid).size()) << filesOf(o.sopUid).join(' ').toStdString();
            const auto rows = rtest::query(database, "SELECT ReceiveDir FROM dcmImage WHERE SOPInstanceUID=?",
                                           {QString::fromStdString(o.sopUid)});
            ASSERT_EQ(1, rows.size()) << "no row";
            const auto named =
                ferrolink::recordedImageFile(folder.path().toStdString(), rows[0][0].toString().toStdString(),
                                             current, o.modality, o.patientId, o.seriesNumber, o.sopUid);
            ASSERT_TRUE(named.has_value());
            const auto held = readFile(QString::fromStdString(named->file.string()));
            ASSERT_TRUE(held.has_value()) << "the row names a file that is gone: " << named->file;
            EXPECT_EQ(o.patientId, held->patientId);
        }
        EXPECT_EQ(qint64(objects.size()), rtest::count(database, "dcmImage"));
    }
};

TEST_P(RespelledFolder, StartAndResendKeepEveryFile) {
    folder.writeSettings(kAe, port, "dicom");
    start(folder.path(), folder.receiveDir());
    std::vector<TestObject> objects;
    QStringList files;
    for (const char* patient : {"P001", "P001", "P002"}) {
        TestObject o = rtest::freshObject();
        o.patientId = patient;
        objects.push_back(o);
        files << write(o, QString("o%1.dcm").arg(files.size()));
    }
    const auto first = send(files);
    ASSERT_EQ(3, first.output.count("Received Store Response (Success)")) << first.output.toStdString();
    app.reset();

    const QString setting = GetParam().setting(folder);
    folder.writeSettings(kAe, port, setting);
    start(folder.path(), folder.receiveDir());
    {
        SCOPED_TRACE("after the start");
        expectEveryFileThere(objects, setting);
    }
    const auto again = send(files);
    EXPECT_EQ(3, again.output.count("Received Store Response (Success)")) << again.output.toStdString();
    {
        SCOPED_TRACE("after the re-send");
        expectEveryFileThere(objects, setting);
    }
}

INSTANTIATE_TEST_SUITE_P(, RespelledFolder, ::testing::ValuesIn(kRespellings),
                         [](const auto& i) { return std::string(i.param.name); });

// A named file of the receive folder that does not read as a stored object was not written by the
// receiver, which names a file only once it is whole: the start leaves it as it is and lists it.
// What the receiver's own temporary names and notes mark is still taken up.
struct ForeignFileCase {
    const char* name;
    bool (*write)(const TestObject& object, const QString& path);
};
void PrintTo(const ForeignFileCase& c, std::ostream* os) { *os << c.name; }

const ForeignFileCase kForeignFiles[] = {
    {"dataset_without_file_meta",
     [](const TestObject& o, const QString& path) {
         std::unique_ptr<DcmDataset> dataset(rtest::makeDataset(o));
         return dataset->saveFile(path.toUtf8().constData(), EXS_LittleEndianExplicit).good();
     }},
    {"deflated",
     [](const TestObject& o, const QString& path) {
         DcmFileFormat file(rtest::makeDataset(o), OFFalse);
         return file.saveFile(path.toUtf8().constData(), EXS_DeflatedLittleEndianExplicit).good();
     }},
    {"truncated",
     [](const TestObject& o, const QString& path) {
         if (!rtest::writeObject(o, path)) return false;
         QFile f(path);
         return f.resize(f.size() - 40);
     }},
    {"not_dicom",
     [](const TestObject&, const QString& path) {
         QFile f(path);
         return f.open(QIODevice::WriteOnly) && f.write("not an object") == 13;
     }},
};

class ForeignFile : public Store, public ::testing::WithParamInterface<ForeignFileCase> {};

TEST_P(ForeignFile, IsLeftWhereItLiesAndListedWhileOwnFilesAreTakenUp) {
    folder.writeSettings(kAe, port, folder.receiveDir());
    dir = folder.receiveDir();
    const auto layout = [&](const TestObject& o) {
        return QString::fromStdString(
            ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid)->string());
    };
    const TestObject foreign = rtest::freshObject();
    const QString foreignFile = layout(foreign);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(foreignFile).path()));
    ASSERT_TRUE(GetParam().write(foreign, foreignFile));
    QFile f(foreignFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // A crash left a temporary file, and a note that a copy took an earlier one's place before its row.
    const QString temporary = dir + "/.incoming-11-12-1.part";
    {
        QFile t(temporary);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("half");
    }
    TestObject noted = rtest::freshObject();
    noted.patientId = "P002";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(layout(noted)).path()));
    ASSERT_TRUE(rtest::writeObject(noted, layout(noted)));
    const QString note = dir + "/.replacing-11-12-2.path";
    {
        QFile n(note);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write(QDir(dir).relativeFilePath(layout(noted)).toUtf8());
    }

    start(folder.path(), folder.receiveDir());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "removed";
    EXPECT_EQ(bytes, f.readAll()) << "changed";
    EXPECT_FALSE(row(foreign.sopUid).has_value());
    const QTreeWidget* list = app->dialog()->findChild<QTreeWidget*>("fileList");
    ASSERT_NE(nullptr, list);
    QStringList listed;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        listed << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(2);
    EXPECT_EQ(QStringList{foreignFile + " | 无法读取，未删除"}, listed);

    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_FALSE(QFile::exists(note));
    expectOneAgreeingFile(noted.sopUid);
    EXPECT_EQ(1, rtest::count(database, "dcmImage"));
}

INSTANTIATE_TEST_SUITE_P(, ForeignFile, ::testing::ValuesIn(kForeignFiles),
                         [](const auto& i) { return std::string(i.param.name); });

// A peer that sends a dataset without end, to a receive folder and a database on a small file
// system of their own: the object is refused at the limit, its space comes back at once, the disk
// never fills, other peers keep storing and the database keeps taking writes.
struct DiskCase {
    const char* name;
    int largestObjectMB;     // empty: the default
    int freeSpaceReserveMB;
};
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

constexpr int kDiskMB = 96;
const DiskCase kDiskCases[] = {
    {"largest_object", 16, 8},
    {"free_space_reserve", 0, 24},
};

class EndlessPeer : public Store, public ::testing::WithParamInterface<DiskCase> {
protected:
    void SetUp() override {
        Store::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        disk = mountPoint.file("disk");
        QDir().mkpath(disk);
        if (::mount("tmpfs", disk.toUtf8().constData(), "tmpfs", 0, QString("size=%1m").arg(kDiskMB).toUtf8()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
        ASSERT_TRUE(QFile::copy(folder.database(), disk + "/data.mdb"));
        const QString ini = disk + "/options.ini";
        ini::writeValue(ini, "input", "AEtitle", kAe);
        ini::writeValue(ini, "input", "iport", QString::number(port));
        ini::writeValue(ini, "input", "dir", disk + "/dicom");
        if (GetParam().largestObjectMB > 0)
            ini::writeValue(ini, "input", "LargestObjectMB", QString::number(GetParam().largestObjectMB));
        ini::writeValue(ini, "input", "FreeSpaceReserveMB", QString::number(GetParam().freeSpaceReserveMB));
    }
    void TearDown() override {
        Store::TearDown();
        if (mounted) ::umount2(disk.toUtf8().constData(), MNT_DETACH);
    }
    double freeMB() const {
        struct statvfs fs {};
        ::statvfs(disk.toUtf8().constData(), &fs);
        return double(fs.f_bavail) * fs.f_frsize / (1 << 20);
    }

    testsupport::TempDir mountPoint;
    QString disk;
    bool mounted = false;
};

TEST_P(EndlessPeer, IsRefusedBeforeTheDiskFillsAndOthersKeepStoring) {
    start(disk, disk + "/dicom");
    const double before = freeMB();

    fltest::RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(fltest::associateRequest(kAe.toStdString(), UID_XRayAngiographicImageStorage,
                                                   UID_LittleEndianExplicitTransferSyntax)));
    ASSERT_EQ(0x02, peer.nextPduType(std::chrono::seconds(10))) << "association not accepted";
    ASSERT_TRUE(peer.send(fltest::storeRequest(1, UID_XRayAngiographicImageStorage, rtest::newUid())));
    std::atomic<bool> stop{false};
    std::atomic<double> lowest{before};
    std::thread sender([&] {
        const std::string chunk = fltest::datasetPdu(std::string(16000, '\0'), false);
        while (!stop && peer.send(chunk)) {}
    });
    std::thread watcher([&] {
        while (!stop) {
            lowest = std::min(lowest.load(), freeMB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int status = peer.storeResponseStatus(std::chrono::seconds(20));
    const double afterRefusal = freeMB();

    // The peer goes on sending while others store and a report is saved.
    TestObject other = rtest::freshObject();
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        other.sopUid = rtest::newUid();
        files << write(other, QString("other%1.dcm").arg(i));
    }
    const auto others = send(files);
    rtest::query(database, "INSERT INTO reports (brname, checkconclusion) VALUES (?, ?)",
                 {QString("DISK"), QString(2 << 20, QChar('x'))});
    const qint64 saved =
        rtest::query(database, "SELECT count(*) FROM reports WHERE brname='DISK'").value(0).value(0).toLongLong();
    stop = true;
    ::shutdown(peer.socket(), SHUT_RDWR);
    sender.join();
    watcher.join();

    EXPECT_EQ(0xA700, status) << "no refusal while the dataset went on";
    EXPECT_GT(afterRefusal, before - 4) << "the refused object's space did not come back at once";
    EXPECT_GT(lowest.load(), GetParam().freeSpaceReserveMB / 2.0) << "the disk came close to full";
    EXPECT_EQ(0, others.exitCode) << others.output.toStdString();
    EXPECT_EQ(3, others.output.count("Received Store Response (Success)")) << others.output.toStdString();
    EXPECT_EQ(1, saved) << "the database took no write";
    EXPECT_EQ(3, rtest::count(database, "dcmImage"));
}

INSTANTIATE_TEST_SUITE_P(, EndlessPeer, ::testing::ValuesIn(kDiskCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
