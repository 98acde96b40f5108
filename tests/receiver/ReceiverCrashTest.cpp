// The receiver as shipped, killed (SIGKILL) while four storescu processes send to it at once: every
// object a sender saw answered with Success has its whole file and its row, no file under a final
// name is cut short, the database is intact, and sending everything again completes the study
// without a second row for any object.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <map>
#include <set>
#include <string>

#include "ReceivePath.h"
#include "ReceiverFixture.h"
#include "database/SqliteDb.h"

namespace {

constexpr int kSenders = 4;
constexpr int kEach = 40;
const QString kAe = "QUENVAR_CRASH";

// Ends the receiver with SIGKILL, as a power cut would, and waits for its end. A receiver that has
// already ended is a failure of its own; QProcess then gives process id 0, and kill(0, …) would
// end the test's whole process group instead.
::testing::AssertionResult killReceiver(QProcess& receiver) {
    // Takes note of an end that came while nothing waited for the receiver.
    if (receiver.state() == QProcess::Running) receiver.waitForFinished(0);
    const qint64 pid = receiver.processId();
    if (receiver.state() != QProcess::Running || pid <= 0) {
        return ::testing::AssertionFailure()
               << "the receiver had already ended before it was to be killed: "
               << (receiver.exitStatus() == QProcess::CrashExit ? std::string("ended by a signal")
                                                                 : "exit code " + std::to_string(receiver.exitCode()));
    }
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    if (!receiver.waitForFinished(10000)) return ::testing::AssertionFailure() << "the receiver outlived SIGKILL";
    return ::testing::AssertionSuccess();
}

// Starts the receiver as a process of its own on programFolder (childSetUp runs in the child
// before the program does) and waits until it answers C-ECHO on port. A receiver that ends first,
// or does not answer, is a failure.
::testing::AssertionResult startReceiver(QProcess& receiver, const QString& programFolder, int port,
                                         const std::function<void()>& childSetUp = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (childSetUp) receiver.setChildProcessModifier(childSetUp);
    receiver.start(RECEIVER_PROCESS, {programFolder, rtest::uniqueName("NoVastrel"), rtest::uniqueName("QC")});
    if (!receiver.waitForStarted(10000)) return ::testing::AssertionFailure() << "the receiver did not start";
    for (int i = 0; i < 100; ++i) {
        if (rtest::runTool("echoscu", {"-aec", kAe, "127.0.0.1", QString::number(port)}, 5000).exitCode == 0)
            return ::testing::AssertionSuccess();
        if (receiver.state() != QProcess::Running) return ::testing::AssertionFailure() << "the receiver ended";
        QThread::msleep(100);
    }
    return ::testing::AssertionFailure() << "the receiver did not answer";
}

// Ends a receiver still running, for the end of a test.
void endReceiver(std::unique_ptr<QProcess>& receiver) {
    if (receiver && receiver->state() != QProcess::NotRunning) {
        receiver->kill();
        receiver->waitForFinished(10000);
    }
}

struct Sent {
    rtest::TestObject object;
    QString file;
    std::size_t pixelBytes = 0;
};

class ReceiverCrash : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeSettings(kAe, port, folder.receiveDir());
        // One study: a series per sender, small images and, every tenth, a run of a few MB, so
        // that kills fall while files are written as well as between them.
        const rtest::TestObject study = rtest::freshObject();
        for (int s = 0; s < kSenders; ++s) {
            const QString dir = folder.file(QString("send%1").arg(s));
            QDir().mkpath(dir);
            rtest::TestObject o = study;
            o.seriesUid = rtest::newUid();
            o.seriesNumber = std::to_string(s + 1);
            for (int i = 0; i < kEach; ++i) {
                o.sopUid = rtest::newUid();
                o.instanceNumber = std::to_string(i + 1);
                const bool run = i % 10 == 9;
                o.rows = o.columns = run ? 512 : 64;
                o.frames = run ? 8 : 1;
                Sent sent{o, dir + "/" + QString::fromStdString(o.sopUid) + ".dcm", 0};
                sent.pixelBytes = std::size_t(o.rows) * o.columns * o.frames * 2;
                ASSERT_TRUE(rtest::writeObject(o, sent.file));
                sent_[sent.file] = sent;
                batches_[s] << sent.file;
            }
        }
    }
    void TearDown() override { endReceiver(receiver_); }

    void start() {
        receiver_ = std::make_unique<QProcess>();
        ASSERT_TRUE(startReceiver(*receiver_, folder.path(), port));
    }
    void kill() {
        ASSERT_NE(nullptr, receiver_);
        EXPECT_TRUE(killReceiver(*receiver_));
    }

    // Starts the four senders; returns them running.
    std::vector<std::unique_ptr<QProcess>> startSenders() {
        std::vector<std::unique_ptr<QProcess>> senders;
        for (int s = 0; s < kSenders; ++s) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TCP_NODELAY", "1");
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start("/usr/bin/storescu",
                     QStringList{"-v", "-aec", kAe, "-to", "10", "-ta", "10", "-td", "10", "127.0.0.1",
                                 QString::number(port)} + batches_[s]);
            senders.push_back(std::move(p));
        }
        return senders;
    }
    // Waits for the senders and notes every file whose store was answered with Success.
    void collect(std::vector<std::unique_ptr<QProcess>>& senders) {
        for (auto& p : senders) {
            p->waitForFinished(120000);
            QString current;
            for (const QString& line : QString::fromLocal8Bit(p->readAll()).split('\n')) {
                if (line.startsWith("I: Sending file: ")) current = line.mid(17).trimmed();
                if (line.startsWith("I: Received Store Response (Success)") && !current.isEmpty())
                    acknowledged_.insert(current);
            }
        }
    }

    // The file the receiver's record names for a SOP instance, from the row's own values.
    QString recordedFile(const std::string& sopUid) {
        const auto rows = rtest::query(folder.database(),
                                       "SELECT Modality, PatientID, SeriesNumber, SOPInstanceUID FROM dcmImage "
                                       "WHERE SOPInstanceUID=?",
                                       {QString::fromStdString(sopUid)});
        if (rows.size() != 1) return {};
        const auto path = ferrolink::receivePath(folder.receiveDir().toStdString(), rows[0][0].toString().toStdString(),
                                                 rows[0][1].toString().toStdString(),
                                                 rows[0][2].toString().toStdString(),
                                                 rows[0][3].toString().toStdString());
        return path ? QString::fromStdString(path->string()) : QString();
    }
    // Whether the file holds the whole object: it reads, and its pixel data has every byte.
    static bool whole(const QString& file, std::size_t pixelBytes) {
        DcmFileFormat f;
        if (f.loadFile(file.toUtf8().constData()).bad()) return false;
        DcmElement* pixels = nullptr;
        if (f.getDataset()->findAndGetElement(DCM_PixelData, pixels).bad()) return false;
        return pixels->getLength() == pixelBytes;
    }
    const Sent* sentWithUid(const std::string& uid) {
        for (const auto& [file, s] : sent_)
            if (s.object.sopUid == uid) return &s;
        return nullptr;
    }

    // What must hold after any crash.
    void expectConsistent(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(QVariant("ok"), rtest::query(folder.database(), "PRAGMA integrity_check").value(0).value(0));
        for (const QString& file : acknowledged_) {
            const Sent& s = sent_.at(file);
            const QString stored = recordedFile(s.object.sopUid);
            ASSERT_FALSE(stored.isEmpty()) << "acknowledged without a row: " << s.object.sopUid;
            EXPECT_TRUE(whole(stored, s.pixelBytes)) << "acknowledged without its whole file: " << stored.toStdString();
        }
        // Every file under a final name is a whole object; only temporary files may be cut short.
        QDirIterator it(folder.receiveDir(), {"*.dcm"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const Sent* s = sentWithUid(QFileInfo(file).completeBaseName().toStdString());
            ASSERT_NE(nullptr, s) << file.toStdString();
            EXPECT_TRUE(whole(file, s->pixelBytes)) << "cut short under its final name: " << file.toStdString();
        }
        // Every row has its file.
        for (const auto& row : rtest::query(folder.database(), "SELECT SOPInstanceUID FROM dcmImage")) {
            const std::string uid = row[0].toString().toStdString();
            const Sent* s = sentWithUid(uid);
            ASSERT_NE(nullptr, s);
            EXPECT_TRUE(whole(recordedFile(uid), s->pixelBytes)) << "a row without its whole file: " << uid;
        }
    }

    rtest::ProgramFolder folder;
    const int port = rtest::freePort();
    std::unique_ptr<QProcess> receiver_;
    std::map<QString, Sent> sent_;
    QStringList batches_[kSenders];
    std::set<QString> acknowledged_;
};

TEST_F(ReceiverCrash, AcknowledgedObjectsSurviveKillsAndAResendCompletesTheStudy) {
    // Kills at several points: early in the first objects, among them, and later on.
    for (const int afterMs : {150, 400, 900, 1600}) {
        start();
        auto senders = startSenders();
        QThread::msleep(afterMs);
        kill();
        collect(senders);
        expectConsistent(QString("killed after %1 ms").arg(afterMs).toUtf8().constData());
    }
    EXPECT_FALSE(acknowledged_.empty()) << "no object was answered before the kills";

    // Everything sent again to a receiver left running: the study is complete, once.
    start();
    auto senders = startSenders();
    for (auto& p : senders) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(0, p->exitCode()) << p->readAll().toStdString();
    }
    kill();
    const qint64 total = kSenders * kEach;
    EXPECT_EQ(total, rtest::count(folder.database(), "dcmImage"));
    EXPECT_EQ(QVariant(total),
              rtest::query(folder.database(), "SELECT count(DISTINCT SOPInstanceUID) FROM dcmImage").value(0).value(0));
    EXPECT_EQ(1, rtest::count(folder.database(), "Study"));
    EXPECT_EQ(kSenders, rtest::count(folder.database(), "Series"));
    for (const auto& [file, s] : sent_) acknowledged_.insert(file);
    expectConsistent("after the resend");
}

// Two senders race on the same SOP Instance UIDs with other numbers (and half of them with other
// patients, so in other places), and the receiver is killed meanwhile: every row names a whole
// file, and after the next start that file holds the copy the row describes, the only one.
TEST_F(ReceiverCrash, KilledDuringARaceOnOneUidLeavesFileAndRowAgreeing) {
    constexpr int kRace = 60;
    QStringList left, right;
    std::vector<std::string> uids;
    const QString dir = folder.file("race");
    QDir().mkpath(dir);
    const rtest::TestObject study = rtest::freshObject();
    for (int i = 0; i < kRace; ++i) {
        rtest::TestObject o = study;
        o.sopUid = rtest::newUid();
        uids.push_back(o.sopUid);
        const bool run = i % 10 == 9;
        o.rows = o.columns = run ? 512 : 64;
        o.frames = run ? 8 : 1;
        o.patientId = "LEFT";
        o.instanceNumber = "1";
        left << dir + QString("/l%1.dcm").arg(i);
        ASSERT_TRUE(rtest::writeObject(o, left.last()));
        // Half of them race for one place, the others for two.
        o.patientId = i % 2 ? "RIGHT" : "LEFT";
        o.instanceNumber = "2";
        o.rows = run ? 510 : 62;
        right << dir + QString("/r%1.dcm").arg(i);
        ASSERT_TRUE(rtest::writeObject(o, right.last()));
    }
    const auto held = [](const QString& file) -> QStringList {
        DcmFileFormat f;
        if (f.loadFile(file.toUtf8().constData()).bad()) return {};
        OFString patient, instance, rows;
        f.getDataset()->findAndGetOFString(DCM_PatientID, patient);
        f.getDataset()->findAndGetOFString(DCM_InstanceNumber, instance);
        f.getDataset()->findAndGetOFString(DCM_Rows, rows);
        return {patient.c_str(), instance.c_str(), rows.c_str()};
    };
    const auto rowOf = [&](const std::string& uid) -> QStringList {
        const auto rows = rtest::query(folder.database(),
                                       "SELECT PatientID, InstanceNumber, Attr20 FROM dcmImage WHERE SOPInstanceUID=?",
                                       {QString::fromStdString(uid)});
        if (rows.size() != 1) return {};
        return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
    };
    // Right after a kill every row names a whole file; once the receiver has started again, that
    // file holds what the row describes and is the object's only one.
    const auto expectAgreement = [&](const char* when, bool started) {
        SCOPED_TRACE(when);
        const QStringList files = rtest::filesBelow(folder.receiveDir());
        for (const auto& uid : uids) {
            const QStringList row = rowOf(uid);
            const QString name = "/" + QString::fromStdString(uid) + ".dcm";
            const auto copies =
                std::count_if(files.begin(), files.end(), [&](const QString& f) { return f.endsWith(name); });
            if (row.isEmpty()) {
                if (started) {
                    EXPECT_EQ(0, copies) << "a file without a row: " << uid;
                }
                continue;
            }
            const QString file = recordedFile(uid);
            EXPECT_FALSE(held(file).isEmpty()) << "a row without its whole file: " << file.toStdString();
            if (started) {
                EXPECT_EQ(row, held(file)) << "row and file disagree: " << file.toStdString();
                EXPECT_EQ(1, copies) << uid;
            }
        }
    };
    const auto race = [&] {
        std::vector<std::unique_ptr<QProcess>> senders;
        for (const QStringList* batch : {&left, &right}) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TCP_NODELAY", "1");
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start("/usr/bin/storescu", QStringList{"-aec", kAe, "-to", "10", "-ta", "10", "-td", "10", "127.0.0.1",
                                                      QString::number(port)} + *batch);
            senders.push_back(std::move(p));
        }
        return senders;
    };
    for (const int afterMs : {100, 200, 300, 450}) {
        start();
        expectAgreement("started again", true);
        auto senders = race();
        QThread::msleep(afterMs);
        kill();
        for (auto& p : senders) p->waitForFinished(60000);
        expectAgreement(QString("killed after %1 ms").arg(afterMs).toUtf8().constData(), false);
    }
    EXPECT_GT(rtest::count(folder.database(), "dcmImage"), 0) << "no object was recorded before the kills";
    start();
    kill();
    expectAgreement("after the last start", true);
}

// The receiver's own process under a file-size limit (a quota, a ulimit), with SIGXFSZ as a shell
// leaves it: an object larger than the limit is refused like any failed write, and the receiver
// goes on and stores the next one. By default the signal would end it in the middle of the write.
TEST(FileSizeLimit, AnObjectPastTheLimitIsRefusedAndTheReceiverGoesOn) {
    rtest::ProgramFolder folder;
    const int port = rtest::freePort();
    folder.writeSettings(kAe, port, folder.receiveDir());
    testsupport::TempDir outbox;
    rtest::TestObject large = rtest::freshObject();
    large.rows = large.columns = 1024;
    large.frames = 3;  // 6 MB of pixels
    const rtest::TestObject small = rtest::freshObject();
    ASSERT_TRUE(rtest::writeObject(large, outbox.file("large.dcm")));
    ASSERT_TRUE(rtest::writeObject(small, outbox.file("small.dcm")));

    QProcess receiver;
    ASSERT_TRUE(startReceiver(receiver, folder.path(), port, [] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4 << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    }));

    const auto sent = rtest::runTool("storescu", {"-v", "-nh", "-aec", kAe, "127.0.0.1", QString::number(port),
                                                  outbox.file("large.dcm"), outbox.file("small.dcm")});
    EXPECT_EQ(QProcess::Running, receiver.state()) << "the receiver ended, exit status " << receiver.exitStatus();
    EXPECT_EQ(1, sent.output.count("Received Store Response (Success)")) << sent.output.toStdString();
    EXPECT_TRUE(sent.output.contains("Received Store Response (Refused: OutOfResources)"))
        << sent.output.toStdString();
    EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
    EXPECT_EQ(1, rtest::query(folder.database(), "SELECT 1 FROM dcmImage WHERE SOPInstanceUID=?",
                              {QString::fromStdString(small.sopUid)})
                     .size());
    EXPECT_TRUE(killReceiver(receiver));
}

// An object X received (patient P1, instance 50) into receive folder A; then, while another program
// holds the database, X sent again and the receiver killed (SIGKILL) between the new copy's name
// and its row. What the kill left is taken up at a later start, on A or after a run on folder B,
// where X may be received again (patient P3): the row follows the killed copy only while the row
// is still as it was when that copy was placed, wherever its folder is, and never gives up a copy
// that was answered Success later.
struct KilledCase {
    const char* name;
    const char* patient;   // X sent again with this PatientID and InstanceNumber, killed before its row
    const char* instance;
    bool runOnB;           // then a start on B
    bool sendOnB;          // where X is received as P3, and a last start on A follows
    bool aAway;            // while A is not there (its disk elsewhere)
    // After the last start: the row (its folder A or B) and whether the killed copy is still in A.
    const char* rowPatient;
    const char* rowInstance;
    bool rowInB;
    bool killedCopyStays;
};
void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

const KilledCase kKilledCases[] = {
    // The copy replaced the one the row names: the row must describe it.
    {"resent_to_the_same_place", "P1", "77", false, false, false, "P1", "77", false, true},
    {"resent_to_the_same_place_then_started_on_another_folder", "P1", "77", true, false, false, "P1", "77", false,
     true},
    // The row followed the killed copy at the start on B, and moved on to the copy B received.
    {"moved_then_received_again_in_another_folder", "P2", "1", true, true, false, "P3", "1", true, false},
    // A's note meets the row only once it names B's copy: it no longer holds.
    {"moved_then_received_again_in_another_folder_while_the_first_was_away", "P2", "1", true, true, true, "P3", "1",
     true, true},
};

class KilledBeforeItsRow : public ::testing::TestWithParam<KilledCase> {
protected:
    void TearDown() override { endReceiver(receiver_); }
    // Receiving started on the folder setting names, taken into use in 参数设置.
    void start(const QString& setting) {
        ASSERT_EQ(QString(), folder.saveSettings(kAe, port, setting));
        receiver_ = std::make_unique<QProcess>();
        ASSERT_TRUE(startReceiver(*receiver_, folder.path(), port));
    }
    void kill() {
        ASSERT_NE(nullptr, receiver_);
        EXPECT_TRUE(killReceiver(*receiver_));
    }
    QStringList storescu(const QString& file) {
        return {"-v", "-aec", kAe, "-to", "10", "-ta", "10", "-td", "10", "127.0.0.1", QString::number(port), file};
    }
    // Sends o and expects Success.
    void send(const rtest::TestObject& o, const QString& name) {
        const QString file = outbox.file(name);
        ASSERT_TRUE(rtest::writeObject(o, file));
        const auto sent = rtest::runTool("storescu", storescu(file));
        ASSERT_EQ(1, sent.output.count("Received Store Response (Success)")) << sent.output.toStdString();
    }
    std::filesystem::path place(const QString& dir, const rtest::TestObject& o) {
        return ferrolink::receivePath(dir.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid).value();
    }
    // Sends o while another program holds the database, and kills the receiver once its copy took
    // its place in dir (another file than the one there before): its row never followed.
    void sendKilledBeforeItsRow(const rtest::TestObject& o, const QString& name, const QString& dir) {
        const auto before = ferrolink::fileIdentity(place(dir, o));
        ASSERT_TRUE(rtest::writeObject(o, outbox.file(name)));
        db::Connection holder;
        ASSERT_FALSE(holder.open(folder.database()).has_value());
        ASSERT_FALSE(holder.exec("BEGIN IMMEDIATE").has_value());
        QProcess sender;
        sender.setProcessChannelMode(QProcess::MergedChannels);
        sender.start("/usr/bin/storescu", storescu(outbox.file(name)));
        const auto named = [&] {
            const auto id = ferrolink::fileIdentity(place(dir, o));
            return id && id != before;
        };
        bool copyNamed = false;
        for (int i = 0; i < 4000 && !(copyNamed = named()); ++i) QThread::msleep(1);
        kill();
        sender.waitForFinished(30000);
        ASSERT_TRUE(copyNamed) << "the copy was not named while the database was held";
        ASSERT_FALSE(sender.readAll().contains("Received Store Response (Success)"));
        ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    }

    rtest::ProgramFolder folder;
    testsupport::TempDir outbox, disk;
    const int port = rtest::freePort();
    std::unique_ptr<QProcess> receiver_;
};

TEST_P(KilledBeforeItsRow, LeavesTheRowWithItsNewestAnsweredCopy) {
    const KilledCase& c = GetParam();
    const QString a = folder.receiveDir(), b = disk.file("images");
    rtest::TestObject x = rtest::freshObject();
    x.modality = "CT";
    x.patientId = "P1";
    x.instanceNumber = "50";
    start("dicom");
    send(x, "x.dcm");
    const auto answered = ferrolink::fileIdentity(place(a, x));
    ASSERT_TRUE(answered.has_value());

    // Sent again while the database is held: the copy is named, its row waits; then the kill.
    rtest::TestObject again = x;
    again.patientId = c.patient;
    again.instanceNumber = c.instance;
    ASSERT_NO_FATAL_FAILURE(sendKilledBeforeItsRow(again, "again.dcm", a));

    QString last = "dicom";
    rtest::TestObject third = x;
    third.patientId = "P3";
    third.instanceNumber = "1";
    if (c.runOnB) {
        const QString away = folder.file("dicom-away");
        if (c.aAway) {
            ASSERT_TRUE(QDir().rename(a, away));
        }
        start(b);
        last = b;
        if (c.sendOnB) {
            send(third, "third.dcm");
            ASSERT_TRUE(std::filesystem::exists(place(b, third)));
        }
        kill();
        if (c.aAway) {
            ASSERT_TRUE(QDir().rename(away, a));
        }
        if (c.sendOnB) last = "dicom";
    }
    if (last == "dicom") {
        start("dicom");
        kill();
    }

    const auto rows = rtest::query(folder.database(),
                                   "SELECT PatientID, InstanceNumber, ReceiveDir, Modality, SeriesNumber FROM dcmImage "
                                   "WHERE SOPInstanceUID=?",
                                   {QString::fromStdString(x.sopUid)});
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ(c.rowPatient, rows[0][0].toString().toStdString());
    EXPECT_EQ(c.rowInstance, rows[0][1].toString().toStdString());
    EXPECT_EQ((c.rowInB ? b : QString("dicom")).toStdString(), rows[0][2].toString().toStdString())
        << "the row names another folder";
    const auto named = ferrolink::recordedImageFile(folder.path().toStdString(), rows[0][2].toString().toStdString(),
                                                    last == "dicom" ? a.toStdString() : b.toStdString(),
                                                    rows[0][3].toString().toStdString(),
                                                    rows[0][0].toString().toStdString(),
                                                    rows[0][4].toString().toStdString(), x.sopUid);
    ASSERT_TRUE(named.has_value());
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(named->file.c_str()).good()) << "the row names a file that is gone: " << named->file;
    OFString patient, instance;
    file.getDataset()->findAndGetOFString(DCM_PatientID, patient);
    file.getDataset()->findAndGetOFString(DCM_InstanceNumber, instance);
    EXPECT_EQ(c.rowPatient, std::string(patient.c_str())) << "the row and its file disagree";
    EXPECT_EQ(c.rowInstance, std::string(instance.c_str())) << "the row and its file disagree";
    if (c.sendOnB) {
        EXPECT_TRUE(std::filesystem::exists(place(b, third))) << "the copy answered Success was removed";
    }
    EXPECT_EQ(c.killedCopyStays, std::filesystem::exists(place(a, again)));
    EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
}

INSTANTIATE_TEST_SUITE_P(, KilledBeforeItsRow, ::testing::ValuesIn(kKilledCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A note acts only while its row is exactly as it was when the note was written: a row that moved
// away and came back to the very place it had is another row. X received into A (version 1); A
// copied to B and set; X sent again while another program holds the database and the receiver
// killed before its row (version 2, never answered, its note in B); then X received into a new
// folder C (version 3) and into A again (version 4, the row back at A's place). The start on B
// leaves the row with version 4 and its file where it lies.
class KilledNote : public KilledBeforeItsRow {};

TEST_F(KilledNote, DoesNotActOnARowThatMovedAwayAndCameBack) {
    const QString a = folder.receiveDir(), b = disk.file("copy-of-a"), c = disk.file("c");
    rtest::TestObject x = rtest::freshObject();
    x.modality = "CT";
    x.patientId = "P1";
    const auto version = [&](int n) {
        rtest::TestObject v = x;
        v.instanceNumber = std::to_string(n);
        return v;
    };
    start("dicom");
    send(version(1), "v1.dcm");
    kill();
    ASSERT_EQ(0, rtest::runTool("cp", {"-a", a, b}).exitCode);

    start(b);
    ASSERT_NO_FATAL_FAILURE(sendKilledBeforeItsRow(version(2), "v2.dcm", b));

    start(c);
    send(version(3), "v3.dcm");
    kill();
    start("dicom");
    send(version(4), "v4.dcm");
    kill();
    ASSERT_TRUE(std::filesystem::exists(place(a, x)));

    start(b);
    kill();
    const auto rows = rtest::query(folder.database(),
                                   "SELECT InstanceNumber, ReceiveDir FROM dcmImage WHERE SOPInstanceUID=?",
                                   {QString::fromStdString(x.sopUid)});
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ("4", rows[0][0].toString().toStdString()) << "the row took a version never answered";
    EXPECT_EQ("dicom", rows[0][1].toString().toStdString());
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(place(a, x).c_str()).good()) << "the only copy of the answered version is gone";
    OFString instance;
    file.getDataset()->findAndGetOFString(DCM_InstanceNumber, instance);
    EXPECT_EQ("4", std::string(instance.c_str()));
    EXPECT_TRUE(std::filesystem::exists(place(b, x))) << "the killed copy stays where it lies";
}

}  // namespace
