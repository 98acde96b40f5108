// The whole chain on loopback: DCMTK's peers send, the dialog's service stores, the recorder
// writes data.mdb and the main program hears of every new study.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <future>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QPushButton>
#include <QTreeWidget>

#include "CharsetExamples.h"
#include "CQuenvarApp.h"
#include "CQuenvarDlg.h"
#include "ReceiverFixture.h"
#include "dialogs/MessageBox.h"
#include "winmsg/WindowMessages.h"

namespace {

using rtest::TestObject;

const QString kAeTitle = "QUENVAR_E2E";

// Each test gets its own settings folder, port, outbox and application, so none sees another's
// database or files. Objects are written to the outbox, sent by an external tool or over a direct
// association to the port, then looked for in the receive folder, the database, the dialog's list
// and the listener.
class EndToEnd : public ::testing::Test {
protected:
    // The order matters: the answerer is in place before the application can show a message box,
    // and the settings with the chosen port exist before InitInstance runs. The notify window is
    // the title of vastrel, which is how announcements of new studies reach the tests. A failed
    // ASSERT here makes gtest skip the test body, but TearDown still runs, possibly with app still
    // null.
    void SetUp() override {
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
        port = rtest::freePort();
        ASSERT_NE(0, port);
        folder.writeSettings(kAeTitle, port, folder.receiveDir());
        app = std::make_unique<CQuenvarApp>(CQuenvarApp::Options{.programFolder = folder.path(),
                                                                 .instanceName = rtest::uniqueName("QuenvarE"),
                                                                 .windowTitle = rtest::uniqueName("DlgE"),
                                                                 .notifyWindow = vastrel.title()});
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        // Destroyed by hand, since the members would otherwise go only after TearDown, when no
        // answerer is left for a message box shown during shutdown.
        app.reset();
        dialogs::setAnswerer(nullptr);
    }
    void start() {
        rtest::startReceiving(*app->dialog());
        // ASSERT in a helper leaves only the helper, not the calling test. The message is taken
        // from the record only when the assertion fails, and value(0) gives an empty one if
        // nothing was shown.
        ASSERT_TRUE(app->dialog()->serviceRunning()) << dialogs::takeShownMessages().value(0).text.toStdString();
    }
    // Writes the object below dir, named after its SOP Instance UID.
    void write(const QString& dir, const TestObject& obj) {
        QDir().mkpath(dir);
        // Two objects with the same UID would share one file here. A UID that is not valid UTF-8
        // loses its bad bytes in fromStdString, so tests with such UIDs name their files
        // themselves.
        ASSERT_TRUE(rtest::writeObject(obj, dir + "/" + QString::fromStdString(obj.sopUid) + ".dcm"));
    }
    // The program name is the first element, as runTools expects; runTool takes the name
    // separately, so its callers drop it with mid(1). The options +sd and +r let a folder be given
    // in place of files and search it recursively.
    QStringList dcmsend(const QString& dir, const QString& calledAe = kAeTitle) {
        return {"dcmsend", "-aec", calledAe, "-to", "30", "-td", "60", "+sd", "+r", "127.0.0.1",
                QString::number(port), dir};
    }
    // The file where the layout puts obj.
    QString layoutPath(const TestObject& obj) {
        // An object of patient DSA0001 in series 2 is expected at modality/DSA0001/2/UID.dcm. The
        // study is not part of the path, so two series of one patient with equal numbers share a
        // folder. Passing all values in one arg call keeps a percent sign in one value from being
        // replaced by the next.
        return QString("%1/%2/%3/%4/%5.dcm")
            .arg(folder.receiveDir(), QString::fromStdString(obj.modality), QString::fromStdString(obj.patientId),
                 QString::fromStdString(obj.seriesNumber), QString::fromStdString(obj.sopUid));
    }
    qint64 rows(const char* table) { return rtest::count(folder.database(), table); }
    int listed() { return app->dialog()->findChild<QTreeWidget*>("fileList")->topLevelItemCount(); }
    // The rows in the list once want arrived or 2 s passed: rows from the receiving threads are
    // listed together a moment after their objects.
    int listedWhen(int want) {
        // The outcome of the wait is ignored on purpose: returning the real count lets the
        // caller's EXPECT_EQ show how many rows did arrive.
        rtest::pumpUntil([&] { return listed() == want; }, 2000);
        return listed();
    }

    rtest::ProgramFolder folder;
    testsupport::TempDir outbox;
    rtest::MessageListener vastrel{rtest::uniqueName("VastrelE")};
    int port = 0;
    // Declared last, so it is destroyed before the listener and the folders it works with.
    std::unique_ptr<CQuenvarApp> app;
};

TEST_F(EndToEnd, StudyOfSeveralSeriesIsFiledRecordedAndAnnounced) {
    start();
    // Study A: GB18030 name; series 1 single-frame, series 2 multi-frame.
    std::vector<TestObject> study;
    const std::string studyUid = rtest::newUid();
    for (int series = 1; series <= 2; ++series) {
        const std::string seriesUid = rtest::newUid();
        for (int i = 1; i <= 3; ++i) {
            TestObject s = rtest::freshObject();
            s.studyUid = studyUid;
            s.seriesUid = seriesUid;
            s.patientId = "DSA0001";
            s.charset = "GB18030";
            // GB18030 bytes; the caret is no hex digit, so it ends the escape before it.
            s.patientName = "\xD5\xC5^\xC8\xFD";  // 张^三
            s.seriesNumber = std::to_string(series);
            s.instanceNumber = std::to_string(i);
            s.frames = series == 2 ? 12 : 1;
            s.rows = s.columns = 32;
            study.push_back(s);
        }
    }
    // Study B: no character set.
    TestObject plain = rtest::freshObject();
    plain.patientId = "DSA0002";
    plain.patientName = "DOE^JOHN";
    for (const TestObject& s : study) write(outbox.file("a"), s);
    // A folder of its own, so that each of the two senders carries one whole study.
    write(outbox.file("b"), plain);

    const auto runs = rtest::runTools(QList<QStringList>{dcmsend(outbox.file("a")), dcmsend(outbox.file("b"))});
    for (const auto& r : runs) EXPECT_EQ(0, r.exitCode) << r.output.toStdString();

    // Added only after folder a was written, so the loop below checks all 2 x 3 + 1 = 7 files.
    study.push_back(plain);
    for (const TestObject& s : study) EXPECT_TRUE(QFile::exists(layoutPath(s))) << layoutPath(s).toStdString();
    EXPECT_EQ(7, rtest::filesBelow(folder.receiveDir()).size());
    EXPECT_EQ(7, listedWhen(7));

    // Columns 3 to 5 are the PatientUID, the number of series and the number of images. Sorting by
    // PatientID puts DSA0001 in row 0 whichever sender finished first.
    const auto patients = rtest::query(folder.database(),
                                       "SELECT p.PatientID, p.PatientsName, s.StudyInstanceUID, p.PatientUID, "
                                       "(SELECT count(*) FROM Series WHERE ReferencedStudyComponent = s.StudyInstanceUID), "
                                       "(SELECT count(*) FROM dcmImage i WHERE i.StudyInstanceUID = s.StudyInstanceUID) "
                                       "FROM Patient p JOIN Study s ON s.PatientUID = p.PatientUID ORDER BY p.PatientID");
    ASSERT_EQ(2, patients.size());
    // A patient without a study, or the reverse, would drop out of the join above unnoticed;
    // counting the tables themselves catches it.
    EXPECT_EQ(2, rows("Patient"));
    EXPECT_EQ(2, rows("Study"));
    EXPECT_EQ(QString("DSA0001"), patients[0][0].toString());
    EXPECT_EQ(QString("张^三"), patients[0][1].toString());
    EXPECT_EQ(QString::fromStdString(studyUid), patients[0][2].toString());
    EXPECT_EQ(2, patients[0][4].toLongLong());
    EXPECT_EQ(6, patients[0][5].toLongLong());
    EXPECT_EQ(QString("DOE^JOHN"), patients[1][1].toString());
    EXPECT_EQ(1, patients[1][4].toLongLong());
    EXPECT_EQ(1, patients[1][5].toLongLong());

    const auto frames = rtest::query(folder.database(),
                                     "SELECT InstanceNumber, Attr28 FROM dcmImage WHERE SeriesNumber = '2' "
                                     "AND StudyInstanceUID = ? ORDER BY InstanceNumber",
                                     {QString::fromStdString(studyUid)});
    ASSERT_EQ(3, frames.size());
    EXPECT_EQ(QString("1"), frames[0][0].toString());
    EXPECT_EQ(QString("12"), frames[0][1].toString()) << "Number of Frames";

    // Announcements are sent beside the storage, so they must be waited for before the listener is
    // read.
    app->recorder().waitForNewStudyMessages();
    QList<qint64> announced = vastrel.newStudies();
    std::sort(announced.begin(), announced.end());
    // A study is announced by its PatientUID. Both lists are sorted because the arrival order is
    // open, and comparing whole lists also fails on a study announced twice.
    QList<qint64> uids{patients[0][3].toLongLong(), patients[1][3].toLongLong()};
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids, announced);
}

TEST_F(EndToEnd, NamesInEveryCharacterSetAreRecordedDecoded) {
    start();
    int n = 0;
    for (const auto& e : testsupport::kCharsetExamples) {
        TestObject obj = rtest::freshObject();
        obj.patientId = "CS" + std::to_string(++n);
        obj.charset = e.charset;
        obj.patientName = e.raw;
        write(outbox.file("cs"), obj);
    }
    const auto r = rtest::runTool("dcmsend", dcmsend(outbox.file("cs")).mid(1));
    EXPECT_EQ(0, r.exitCode) << r.output.toStdString();
    EXPECT_EQ(n, listedWhen(n));
    // Counting restarts so that each example meets the PatientID it was sent with. That ID is
    // plain ASCII, so the lookup does not depend on the decoding under test.
    n = 0;
    for (const auto& e : testsupport::kCharsetExamples) {
        const auto names = rtest::query(folder.database(), "SELECT PatientsName FROM Patient WHERE PatientID = ?",
                                        {QString("CS%1").arg(++n)});
        ASSERT_EQ(1, names.size()) << e.name;
        EXPECT_EQ(QString::fromStdString(e.utf8), names[0][0].toString()) << e.name;
    }
}

// A main window that takes the new-study message and never answers: each send waits its 2 s
// out on the side, while storage goes on at its own pace.
TEST_F(EndToEnd, MainWindowThatNeverAnswersDoesNotHoldUpStorage) {
    const QString silent = rtest::uniqueName("SilentVastrel");
    std::promise<void> done;
    std::promise<void> listening;
    std::thread window([&] {
        winmsg::MessageWindow w(silent);  // no event loop runs in this thread: nothing is answered
        listening.set_value();
        done.get_future().wait();
    });
    // The window must exist before anything can be sent to it, or the sends would have nothing to
    // wait for.
    listening.get_future().wait();
    app->recorder().setNotifyWindow(silent);
    start();
    constexpr int kStudies = 8;  // answered one by one, that would be 16 s
    QStringList files;
    for (int i = 0; i < kStudies; ++i) {
        TestObject obj = rtest::freshObject();  // a study of its own
        files << outbox.file(QString("%1.dcm").arg(i));
        ASSERT_TRUE(rtest::writeObject(obj, files.last()));
    }
    // Started after the files are written, so only the transfer and the tool's own start are
    // measured.
    QElapsedTimer clock;
    clock.start();
    const auto r = rtest::runTool("storescu", QStringList{"-aec", kAeTitle, "127.0.0.1", QString::number(port)} + files);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(0, r.exitCode) << r.output.toStdString();
    // Read as soon as the sender ends, without waiting: the rows have to be there by then.
    EXPECT_EQ(kStudies, rows("Study"));
    EXPECT_EQ(kStudies, rows("dcmImage"));
    // Three waits of 2 s in the storage path are enough to break this limit.
    EXPECT_LT(elapsed, 6000) << "storage waited for the main window";
    // Releases the thread, which then destroys its window. The join has to come before the thread
    // object and the promises it refers to go out of scope.
    done.set_value();
    window.join();
}

TEST_F(EndToEnd, FourSendersInParallelLoseNothing) {
    start();
    constexpr int kSenders = 4, kPerSender = 250, kPerSeries = 50;
    // Senders 0 and 1 send parts of one study; 2 and 3 a study each.
    const std::string shared = rtest::newUid();
    QList<QStringList> commands;
    for (int sender = 0; sender < kSenders; ++sender) {
        const std::string studyUid = sender < 2 ? shared : rtest::newUid();
        const QString dir = outbox.file(QString("s%1").arg(sender));
        std::string seriesUid;
        for (int i = 0; i < kPerSender; ++i) {
            if (i % kPerSeries == 0) seriesUid = rtest::newUid();
            TestObject s = rtest::freshObject();
            s.studyUid = studyUid;
            s.seriesUid = seriesUid;
            s.patientId = sender < 2 ? "SHARED" : "P" + std::to_string(sender);
            // Sender 1 at i = 120 gives series 10 + 2 + 1 = 13, instance 21. The senders' ranges
            // 1-5, 11-15, 21-25 and 31-35 never meet, so the two that share a patient still file
            // into separate folders.
            s.seriesNumber = std::to_string(sender * 10 + i / kPerSeries + 1);
            s.instanceNumber = std::to_string(i % kPerSeries + 1);
            s.rows = s.columns = 4;
            write(dir, s);
        }
        commands << dcmsend(dir);
    }
    const auto runs = rtest::runTools(commands, 300000);
    for (const auto& r : runs) EXPECT_EQ(0, r.exitCode) << r.output.toStdString();

    EXPECT_EQ(kSenders * kPerSender, rtest::filesBelow(folder.receiveDir()).size());
    EXPECT_EQ(kSenders * kPerSender, rows("dcmImage"));
    // 1000 objects in runs of 50 make 20 series, five for each sender.
    EXPECT_EQ(kSenders * kPerSender / kPerSeries, rows("Series"));
    EXPECT_EQ(3, rows("Study"));
    EXPECT_EQ(3, rows("Patient"));
    app->recorder().waitForNewStudyMessages();
    // The shared study reaches the service over two associations at once and must still be
    // announced a single time.
    EXPECT_EQ(3, vastrel.newStudies().size());
    EXPECT_EQ(kSenders * kPerSender, listedWhen(kSenders * kPerSender));
}

TEST_F(EndToEnd, MalformedObjectFailsAndTheAssociationGoesOn) {
    start();
    TestObject first = rtest::freshObject();
    TestObject noStudy = rtest::freshObject();
    noStudy.studyUid.clear();
    TestObject second = rtest::freshObject();
    second.studyUid = first.studyUid;
    second.seriesUid = first.seriesUid;
    // The last dataset repeats the first, UID included. Of four sent, one is refused and one is a
    // repeat, which leaves the two rows and two files expected below.
    std::vector<DcmDataset*> datasets{rtest::makeDataset(first), rtest::makeDataset(noStudy),
                                      rtest::makeDataset(second), rtest::makeDataset(first)};
    const std::vector<int> statuses = rtest::storeOverOneAssociation(port, kAeTitle, datasets);
    // The datasets belong to this test; they are freed before the first ASSERT, which could leave
    // the function early.
    for (DcmDataset* d : datasets) delete d;

    ASSERT_EQ(4u, statuses.size());
    EXPECT_EQ(0, statuses[0]);
    // Zero is success; the failure codes of DICOM storage, A7xx, A9xx and Cxxx, all lie above this
    // bound.
    EXPECT_GE(statuses[1], 0xA000) << "a failure status";
    EXPECT_EQ(0, statuses[2]);
    EXPECT_EQ(0, statuses[3]) << "sent again: already recorded";
    EXPECT_EQ(2, rows("dcmImage"));
    EXPECT_EQ(1, rows("Study"));
    EXPECT_EQ(2, rtest::filesBelow(folder.receiveDir()).size());
    app->recorder().waitForNewStudyMessages();
    EXPECT_EQ(1, vastrel.newStudies().size());
}

// SOP Instance UIDs that differ only in bytes outside the UID alphabet, which no character set
// decodes: each object keeps a file and a row of its own.
TEST_F(EndToEnd, UidsDifferingInUndecodableBytesStayApart) {
    start();
    const TestObject first = rtest::freshObject();
    QStringList files;
    int n = 0;
    for (const char* uid : {"1.2.3\x81", "1.2.3\x82", "1.2.3\xFF"}) {
        // Copying keeps patient, study and series equal, so all three land in the same folder and
        // only the UID can tell them apart.
        TestObject obj = first;
        obj.sopUid = uid;
        obj.instanceNumber = std::to_string(++n);
        files << outbox.file(QString("%1.dcm").arg(n));
        ASSERT_TRUE(rtest::writeObject(obj, files.last()));
    }
    const auto r = rtest::runTool("storescu", QStringList{"-aec", kAeTitle, "127.0.0.1", QString::number(port)} + files);
    EXPECT_EQ(0, r.exitCode) << r.output.toStdString();
    EXPECT_EQ(3, rtest::filesBelow(folder.receiveDir()).size()) << rtest::filesBelow(folder.receiveDir()).join(' ').toStdString();
    EXPECT_EQ(3, rows("dcmImage"));
    // Three rows could still hold one and the same text; DISTINCT shows that the recorded UIDs
    // differ too.
    EXPECT_EQ(3, rtest::query(folder.database(), "SELECT DISTINCT SOPInstanceUID FROM dcmImage").size());
}

TEST_F(EndToEnd, OtherCalledAeTitleIsRejected) {
    start();
    write(outbox.file("x"), rtest::freshObject());
    const auto run = rtest::runTool("dcmsend", dcmsend(outbox.file("x"), "SOMEONE_ELSE").mid(1));
    // The tool must report the refusal, and nothing may have been stored on the way.
    EXPECT_NE(0, run.exitCode);
    EXPECT_EQ(0, rows("dcmImage"));
    EXPECT_TRUE(rtest::filesBelow(folder.receiveDir()).isEmpty());
}

TEST_F(EndToEnd, PortInUseLeavesTheDialogStopped) {
    QTcpServer squatter;
    // SetUp only picked the port, so it is still free to be occupied here before the service tries
    // it.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    // Called directly because start() asserts that the service runs.
    rtest::startReceiving(*app->dialog());
    EXPECT_FALSE(app->dialog()->serviceRunning());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("接收程序启动失败，请重新设置参数!"), shown[0].text);
    EXPECT_TRUE(app->dialog()->findChild<QPushButton*>("startButton")->isEnabled());
    EXPECT_FALSE(app->dialog()->findChild<QPushButton*>("stopButton")->isEnabled());
    EXPECT_EQ(QString("DICOM接收(未启动)"), app->dialog()->trayIcon()->toolTip());
}

}  // namespace
