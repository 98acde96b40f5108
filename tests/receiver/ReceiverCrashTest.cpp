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
#include <csignal>
#include <map>
#include <set>
#include <string>

#include "ReceivePath.h"
#include "ReceiverFixture.h"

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
    void TearDown() override {
        if (receiver_ && receiver_->state() != QProcess::NotRunning) {
            receiver_->kill();
            receiver_->waitForFinished(10000);
        }
    }

    void start() {
        receiver_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        receiver_->setProcessEnvironment(env);
        receiver_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        receiver_->start(RECEIVER_PROCESS, {folder.path(), rtest::uniqueName("NoVastrel"), rtest::uniqueName("QC")});
        ASSERT_TRUE(receiver_->waitForStarted(10000));
        for (int i = 0; i < 100; ++i) {
            if (rtest::runTool("echoscu", {"-aec", kAe, "127.0.0.1", QString::number(port)}, 5000).exitCode == 0)
                return;
            QThread::msleep(100);
        }
        FAIL() << "the receiver did not answer";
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.setChildProcessModifier([] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4 << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    receiver.start(RECEIVER_PROCESS, {folder.path(), rtest::uniqueName("NoVastrel"), rtest::uniqueName("QF")});
    ASSERT_TRUE(receiver.waitForStarted(10000));
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = rtest::runTool("echoscu", {"-aec", kAe, "127.0.0.1", QString::number(port)}, 5000).exitCode == 0;
        if (!answered) QThread::msleep(100);
    }
    ASSERT_TRUE(answered) << "the receiver did not answer";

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

}  // namespace
