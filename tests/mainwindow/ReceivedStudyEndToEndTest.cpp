// The main road from the modality to the worklist: dcmsend → a receiver process → the
// database and WM_NEW_STUDY → the main window's received-study list, without a click;
// then the picture road: the report from that study with a captured frame of it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

#include "CIniFile.h"
#include "CSettingsDlg.h"
#include "DataRecord.h"
#include "FrmDcmview.h"
#include "ImageViewing.h"
#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "ReceivePath.h"
#include "ReceiverFixture.h"
#include "ReportCommands.h"
#include "ReportOpeners.h"
#include "SettingInputCases.h"
#include "StudyTree.h"
#include "TestSupport.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/Frame.h"
#include "frmMain.h"
#include "ImageCommands.h"
#include "grid/FlexGrid.h"
#include "ini/IniFile.h"

namespace {

// A program folder, the main window on the received-study list, and the receiver as
// a process of its own announcing to that window.
class ReceivingRoad : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(dicomDir);
        foundation::WriteIni("input", "AEtitle", "QUENVAR", fx.settings());
        foundation::WriteIni("input", "iport", QString::number(port), fx.settings());
        if (!keepShippedFolder()) foundation::WriteIni("input", "dir", dicomDir, fx.settings());
        foundation::UserRights.fill(true);
        foundation::CurrentUserName = "管理员";
        foundation::ListMode = 2;
        const QString title = "E2E" + QUuid::createUuid().toString(QUuid::Id128);
        mainwindow::frmMain::setMessageWindowTitle(title);
        w = new mainwindow::frmMain;
        w->show();
        g = w->MSHFlexGrid1();
        windowTitle = title;
        startReceiver();
    }
    // The settings file as the build ships it keeps its receive folder.
    virtual bool keepShippedFolder() const { return false; }
    void startReceiver() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        receiver.setProcessEnvironment(env);
        receiver.start(RECEIVER_PROCESS, {fx.folder(), windowTitle, "Q" + QUuid::createUuid().toString(QUuid::Id128)});
        ASSERT_TRUE(receiver.waitForStarted(10000));
    }
    void TearDown() override {
        stopReceiver();
        delete w.data();
    }
    void stopReceiver() {
        if (receiver.state() == QProcess::NotRunning) return;
        receiver.kill();
        receiver.waitForFinished(5000);
    }
    // Sends files with dcmsend until the receiver has recorded `images` images (it may still be starting).
    bool send(const QStringList& files, int images) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const auto r = rtest::runTool("dcmsend", QStringList{"-aec", "QUENVAR", "127.0.0.1", QString::number(port)} + files,
                                          60000);
            if (r.exitCode == 0 && rtest::count(fx.file("data.mdb"), "dcmImage") == images) return true;
            rtest::pumpUntil([] { return false; }, 250);
        }
        return false;
    }
    // Sends a study of one image of that patient id; the receiver then holds `images` in all.
    rtest::TestObject sendOneImage(const std::string& patientId, int images) {
        rtest::TestObject spec = rtest::freshObject();
        spec.patientId = patientId;
        const QString file = fx.file(QString::fromStdString(patientId) + ".dcm");
        EXPECT_TRUE(rtest::writeObject(spec, file));
        EXPECT_TRUE(send({file}, images)) << "the receiver did not take the study of " << patientId;
        return spec;
    }
    // Captures the viewer's frame (F9), fills what a report needs, saves it (F5) and closes the editor.
    static void captureAndSave(editor::DataRecord& f) {
        QTest::keyClick(f.fieldWidget(editor::Field::Text2), Qt::Key_F9);
        f.setFieldText(editor::Field::Combopart, QStringLiteral("左冠状动脉"));
        f.setFieldText(editor::Field::Text14, QStringLiteral("冠脉造影"));
        f.setFieldText(editor::Field::Text15, QStringLiteral("前降支狭窄"));
        f.setFieldText(editor::Field::Text16, QStringLiteral("支架植入"));
        QTest::keyClick(f.fieldWidget(editor::Field::Text2), Qt::Key_F5);
        f.close();
    }
    // Waits until the study of that patient id is on the list; its row, or 0.
    int listedRow(const QString& patientId) {
        rtest::pumpUntil([&] { return mwtest::column(*g, 1).contains(patientId); }, 15000);
        return mwtest::column(*g, 1).indexOf(patientId) + 1;
    }

    testsupport::ProgramFixture fx;
    const int port = rtest::freePort();
    const QString dicomDir = fx.file("dicom");
    QPointer<mainwindow::frmMain> w;
    grid::FlexGrid* g = nullptr;
    QString windowTitle;
    QProcess receiver;
};

TEST_F(ReceivingRoad, ASentStudyAppearsAsNewWithoutAClick) {
    ASSERT_TRUE(mwtest::column(*g, 0).join("").isEmpty()) << "the list starts empty";

    // Two images of one study, sent by DCMTK's own peer.
    rtest::TestObject spec = rtest::freshObject();
    spec.patientId = "E2E01";
    spec.patientName = "\xD5\xC5\xC8\xFD";  // 张三 in GB18030
    spec.charset = "GB18030";
    const QString a = fx.file("a.dcm"), b = fx.file("b.dcm");
    ASSERT_TRUE(rtest::writeObject(spec, a));
    spec.sopUid = rtest::newUid();
    spec.instanceNumber = "2";
    ASSERT_TRUE(rtest::writeObject(spec, b));

    ASSERT_TRUE(send({a, b}, 2)) << "the receiver did not take the study";

    // No click: the notification and the poll tick put the study on the list.
    const int row = listedRow("E2E01");
    stopReceiver();
    ASSERT_GE(row, 1);
    const QStringList cells = mwtest::rowTexts(*g, row);
    EXPECT_EQ(QString("新"), cells.value(8));
    EXPECT_EQ(QString("张三"), cells.value(2));
    EXPECT_EQ(1, rtest::count(fx.file("data.mdb"), "Study"));
    EXPECT_EQ(2, rtest::filesBelow(dicomDir).size());
}

// The picture road: "图文报告" on the received study, a frame of its first image captured
// with F9 and saved with F5; the report names that file and frame and holds the JPEG.
TEST_F(ReceivingRoad, AFrameOfTheReceivedStudyIsCapturedIntoItsReport) {
    // A run of three frames.
    rtest::TestObject run = rtest::freshObject();
    run.patientId = "E2E02";
    run.seriesNumber = "3";
    run.frames = 3;
    run.rows = 64;
    run.columns = 64;
    const QString a = fx.file("run.dcm");
    ASSERT_TRUE(rtest::writeObject(run, a));
    ASSERT_TRUE(send({a}, 1)) << "the receiver did not take the study";
    const int row = listedRow("E2E02");
    stopReceiver();
    ASSERT_GE(row, 1);
    ASSERT_EQ(QString("新"), g->TextMatrix(row, mainwindow::ImageColState));
    const QString uid = g->TextMatrix(row, mainwindow::ImageColPatientUid);

    int capturedFrame = 0;
    QString clickedKey;
    int editors = 0;
    dialogs::setModalRunner([&](QWidget* window) {
        auto* f = qobject_cast<editor::DataRecord*>(window);
        EXPECT_NE(nullptr, f);
        if (!f) return 0;
        ++editors;
        // Shown as the opener shows it: modal, so the main window's shortcuts (F9 is 查询报告) stay out.
        f->setWindowModality(Qt::ApplicationModal);
        f->show();
        // The first image node of the study's tree, clicked.
        QTreeWidgetItem* image = nullptr;
        for (QTreeWidgetItemIterator it(f->TreeView1()); *it && !image; ++it)
            if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->parent()->parent()) image = *it;
        EXPECT_NE(nullptr, image);
        if (!image) return 0;
        clickedKey = image->data(0, mainwindow::kNodeKeyRole).toString();
        emit f->TreeView1()->itemClicked(image, 0);
        EXPECT_EQ(3, f->viewer()->frameCount());
        f->imageViewing().dcmbutn2_Click();  // the next frame
        capturedFrame = f->viewer()->frame();
        captureAndSave(*f);
        return 0;
    });
    g->setRow(row);
    QAction* item = w->menuItem("图文报告");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    dialogs::setModalRunner(nullptr);

    EXPECT_EQ(1, editors);
    EXPECT_TRUE(fx.messages().isEmpty());
    const QString sop = QString::fromStdString(run.sopUid);
    EXPECT_EQ("XA\\E2E02\\3\\" + sop, clickedKey);
    EXPECT_EQ(2, capturedFrame);
    const auto rows = foundation::QueryRecords(
        "select picsource1, picture1, obligate6, ctid from reports where obligate6=?", {uid.toLongLong()});
    ASSERT_TRUE(rows.ok()) << rows.errorText().toStdString();
    ASSERT_EQ(1, rows.data()->RecordCount());
    EXPECT_EQ("\\XA\\E2E02\\3\\" + sop + ".dcm|" + QString::number(capturedFrame), rows.data()->text(0, 0));
    const QByteArray jpeg = rows.data()->value(0, 1).toByteArray();
    ASSERT_GE(jpeg.size(), 2);
    EXPECT_EQ(char(0xFF), jpeg[0]);
    EXPECT_EQ(char(0xD8), jpeg[1]);
    // The file it names is the received file.
    EXPECT_TRUE(QFile::exists(dicomDir + "/XA/E2E02/3/" + sop + ".dcm"));
    const int now = mainwindow::findStudyRow(*g, uid);
    ASSERT_GE(now, 1);
    EXPECT_EQ(QString("完成"), g->TextMatrix(now, mainwindow::ImageColState));
    EXPECT_EQ(rows.data()->text(0, 3), g->TextMatrix(now, mainwindow::ImageColReportId));
}

// Patient IDs that the folder names change: every image the receiver recorded opens in the
// viewer from the study tree, and deleting the study removes every file of it.
struct PatientIdCase {
    const char* name;
    std::vector<std::string> patientIds;  // one per image, all of one study
};
void PrintTo(const PatientIdCase& c, std::ostream* os) { *os << c.name; }

const PatientIdCase kPatientIdCases[] = {
    {"trailing_tab", {"E2E\t", "E2E\t"}},
    {"full_width_blank", {"E2E\xE3\x80\x80", "E2E\xE3\x80\x80"}},  // U+3000 in UTF-8
    {"two_ids_in_one_study", {"E2EA", "E2EB"}},
};

class ReceivedPatientIds : public ReceivingRoad, public ::testing::WithParamInterface<PatientIdCase> {};

TEST_P(ReceivedPatientIds, EveryImageOpensAndTheStudyIsDeletedWhole) {
    const auto& ids = GetParam().patientIds;
    rtest::TestObject spec = rtest::freshObject();
    spec.charset = "ISO_IR 192";
    QStringList files;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        spec.sopUid = rtest::newUid();
        spec.patientId = ids[i];
        spec.instanceNumber = std::to_string(i + 1);
        files << fx.file(QString("id%1.dcm").arg(i));
        ASSERT_TRUE(rtest::writeObject(spec, files.back()));
    }
    ASSERT_TRUE(send(files, int(ids.size()))) << "the receiver did not take the study";
    stopReceiver();
    ASSERT_EQ(int(ids.size()), rtest::filesBelow(dicomDir).size());
    const auto study = foundation::QueryRecords("select PatientUID from Study", {});
    ASSERT_TRUE(study.ok());
    const qint64 uid = study.data()->value(0, 0).toLongLong();

    // The image browser's tree, and each image opened as the viewer opens it.
    QTreeWidget tree;
    mainwindow::BuildViewerStudyTree(&tree, uid);
    dicomviewer::DicomView view;
    editor::ImageViewing viewing(&view);
    viewing.DicomRoot = dicomDir;
    int opened = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->childCount() != 0 || !(*it)->parent() || !(*it)->parent()->parent()) continue;
        const QString key = (*it)->data(0, mainwindow::kNodeKeyRole).toString();
        viewing.nodeClicked(*it);
        EXPECT_TRUE(QFileInfo(viewing.keyPath(key)).isFile()) << key.toStdString();
        EXPECT_FALSE(view.file().isEmpty());
        ++opened;
    }
    EXPECT_EQ(int(ids.size()), opened);
    EXPECT_TRUE(fx.messages().isEmpty()) << "an image file was not found";

    const mainwindow::StudyDeletion d = mainwindow::deleteStudy(uid, {}, dicomDir);
    EXPECT_TRUE(d.status.ok());
    EXPECT_EQ(int(ids.size()), d.removedFiles.size());
    EXPECT_TRUE(d.unremovedFiles.isEmpty());
    EXPECT_TRUE(rtest::filesBelow(dicomDir).isEmpty()) << rtest::filesBelow(dicomDir).join(" ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ReceivedPatientIds, ::testing::ValuesIn(kPatientIdCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The image nodes of a study's tree, each clicked as the viewer's user clicks it; the files the
// viewer opened, and the messages shown meanwhile.
QStringList openEveryImage(qint64 patientUid, const QString& receiveFolderNow, int& messages) {
    QTreeWidget tree;
    mainwindow::BuildViewerStudyTree(&tree, patientUid);
    dicomviewer::DicomView view;
    editor::ImageViewing viewing(&view);
    viewing.DicomRoot = receiveFolderNow;
    QStringList opened;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->childCount() != 0 || !(*it)->parent() || !(*it)->parent()->parent()) continue;
        view.setFile(QString());
        viewing.nodeClicked(*it);
        if (!view.file().isEmpty() && QFileInfo(view.file()).isFile()) opened << view.file();
    }
    messages = dialogs::takeShownMessages().size();
    return opened;
}

// The program folder copied as the build lays it out, settings file and all.
class CopiedProgramFolder : public ReceivingRoad {
protected:
    bool keepShippedFolder() const override { return true; }
};

TEST_F(CopiedProgramFolder, ReceivesIntoItsOwnFolder) {
    EXPECT_TRUE(QDir::isRelativePath(foundation::ReadIni("input", "dir", {}, testsupport::programDir() + "/options.ini")))
        << "the shipped receive folder names the build's own folder";
    const rtest::TestObject spec = sendOneImage("COPY01", 1);
    stopReceiver();
    const QString name = "XA/COPY01/1/" + QString::fromStdString(spec.sopUid) + ".dcm";
    EXPECT_EQ(QStringList{name}, rtest::filesBelow(dicomDir));
    EXPECT_FALSE(QFile::exists(testsupport::programDir() + "/dicom/" + name)) << "received into the build's folder";

    // Read from the copy's folder as well.
    int messages = -1;
    const qint64 uid = foundation::QueryRecords("select PatientUID from Study").data()->value(0, 0).toLongLong();
    EXPECT_EQ(QStringList{dicomDir + "/" + name}, openEveryImage(uid, editor::currentReceiveFolder(), messages));
    EXPECT_EQ(0, messages);
}

// A study received before the receive folder changed keeps opening from where it was stored,
// and deleting it removes its files there.
TEST_F(ReceivingRoad, AStudyReceivedBeforeTheFolderChangedStillOpens) {
    sendOneImage("MOVE01", 1);
    stopReceiver();

    // 参数设置 names another folder; the receiver starts again with it.
    const QString elsewhere = fx.file("elsewhere");
    {
        CSettingsDlg settings(fx.folder());
        settings.findChild<QLineEdit*>("dirEdit")->setText(elsewhere);
        settings.accept();
        ASSERT_EQ(QDialog::Accepted, settings.result());
    }
    startReceiver();
    sendOneImage("MOVE02", 2);
    stopReceiver();
    ASSERT_EQ(1, rtest::filesBelow(dicomDir).size());
    ASSERT_EQ(1, rtest::filesBelow(elsewhere).size());

    const QString folderNow = foundation::ReadIni("input", "dir", {}, fx.settings());
    ASSERT_EQ(elsewhere, folderNow);
    const auto uidOf = [](const char* patientId) {
        return foundation::QueryRecords("select PatientUID from Study where PatientID=?", {QString(patientId)})
            .data()
            ->value(0, 0)
            .toLongLong();
    };
    for (const auto& [patientId, folder] : {std::pair{"MOVE01", dicomDir}, std::pair{"MOVE02", elsewhere}}) {
        int messages = -1;
        const QStringList opened = openEveryImage(uidOf(patientId), folderNow, messages);
        EXPECT_EQ(1, opened.size()) << patientId;
        EXPECT_TRUE(opened.value(0).startsWith(folder + "/")) << opened.value(0).toStdString();
        EXPECT_EQ(0, messages) << patientId << ": 图像文件不存在";
    }

    // The image browser, as 浏览图像 opens it, shows the earlier study's first image at once.
    {
        editor::FrmDcmview browser;
        mainwindow::BuildViewerStudyTree(browser.TreeView1(), uidOf("MOVE01"));
        browser.showFirstImage();
        EXPECT_TRUE(browser.viewer()->file().startsWith(dicomDir + "/")) << browser.viewer()->file().toStdString();
    }

    const mainwindow::StudyDeletion d = mainwindow::deleteStudy(uidOf("MOVE01"), {}, folderNow);
    EXPECT_TRUE(d.status.ok());
    EXPECT_EQ(1, d.removedFiles.size());
    EXPECT_TRUE(rtest::filesBelow(dicomDir).isEmpty());
    EXPECT_EQ(1, rtest::filesBelow(elsewhere).size());
}

// A study deleted with the workstation's own delete command stays deleted when the receiver starts
// again: after the receive folder was copied elsewhere and set there (its rows still name the old
// folder, so the copy keeps its files), and with a second copy of an image in another patient's
// folder (an interrupted re-send). An image received later, the deleted one sent again among them,
// is recorded as ever.
TEST_F(ReceivingRoad, ADeletedStudyStaysDeletedWhenTheReceiverStartsAgain) {
    const rtest::TestObject spec = sendOneImage("DEL01", 1);
    stopReceiver();
    rtest::TestObject resent = spec;
    resent.patientId = "DEL02";
    const auto placeOf = [](const QString& folder, const rtest::TestObject& o) {
        return QString::fromStdString(
            ferrolink::receivePath(folder.toStdString(), o.modality, o.patientId, o.seriesNumber, o.sopUid)->string());
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(placeOf(dicomDir, resent)).path()));
    ASSERT_TRUE(rtest::writeObject(resent, placeOf(dicomDir, resent)));
    const QString copy = fx.file("copy");
    const auto copied = rtest::runTool("cp", {"-a", "--", dicomDir, copy});
    ASSERT_EQ(0, copied.exitCode) << copied.output.toStdString();
    foundation::WriteIni("input", "dir", copy, fx.settings());

    const int row = listedRow("DEL01");
    ASSERT_GT(row, 0);
    g->setRow(row);
    fx.answerWith(dialogs::Answer::Yes);
    w->DeleteStudyImages();
    const auto asked = fx.messages();
    ASSERT_EQ(1, asked.size()) << "the delete question";
    EXPECT_TRUE(asked[0].text.startsWith("你将删除编号为")) << asked[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(placeOf(dicomDir, spec)));
    ASSERT_TRUE(QFile::exists(placeOf(copy, spec)));
    ASSERT_TRUE(QFile::exists(placeOf(copy, resent)));
    EXPECT_EQ(0, rtest::count(fx.file("data.mdb"), "dcmImage"));

    // The receiver starts again; an image sent after the start shows it has taken up its folder.
    startReceiver();
    sendOneImage("LATER01", 1);
    const auto rowsOf = [&](const std::string& uid) {
        return rtest::query(fx.file("data.mdb"), "SELECT PatientID FROM dcmImage WHERE SOPInstanceUID=?",
                            {QString::fromStdString(uid)});
    };
    EXPECT_TRUE(rowsOf(spec.sopUid).isEmpty()) << "the deleted image was recorded again";
    EXPECT_EQ(QVariant(0), rtest::query(fx.file("data.mdb"), "SELECT count(*) FROM Study WHERE PatientID IN ('DEL01','DEL02')")
                               .value(0)
                               .value(0));
    w->ShowCurrentList();
    EXPECT_FALSE(mwtest::column(*g, 1).contains("DEL01"));
    EXPECT_FALSE(mwtest::column(*g, 1).contains("DEL02"));
    EXPECT_TRUE(QFile::exists(placeOf(copy, spec))) << "a copy was removed";

    // Sent again by the modality, the deleted image is received and recorded.
    const QString again = fx.file("again.dcm");
    ASSERT_TRUE(rtest::writeObject(spec, again));
    ASSERT_TRUE(send({again}, 2));
    ASSERT_EQ(1, rowsOf(spec.sopUid).size());
    EXPECT_EQ(QVariant("DEL01"), rowsOf(spec.sopUid)[0][0]);
    EXPECT_GT(listedRow("DEL01"), 0);
    stopReceiver();
    startReceiver();
    sendOneImage("LATER02", 3);
    EXPECT_EQ(1, rowsOf(spec.sopUid).size()) << "received again, it is no longer kept as deleted";
}

// One image of a received five-image series sent again with another Series Number or Patient
// ID: its row and file move to another folder, the other four stay. In the editor and in the
// image browser every image node shows its own image, among the series' five frames.
struct ResendCase {
    const char* name;
    const char* change;        // dcmodify's -m argument
    const char* movedFolder;   // the image's folder below the receive folder after the re-send
};
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }
const ResendCase kResendCases[] = {
    {"series_number", "(0020,0011)=7", "XA/SPLIT01/7"},
    {"patient_id", "(0010,0020)=SPLIT02", "XA/SPLIT02/1"},
};
class PartialResend : public ReceivingRoad, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(PartialResend, EachNodeShowsItsOwnImage) {
    rtest::TestObject spec = rtest::freshObject();
    spec.patientId = "SPLIT01";
    spec.rows = 16;
    spec.columns = 16;
    QStringList files, sops;
    for (int i = 1; i <= 5; ++i) {
        spec.sopUid = rtest::newUid();
        spec.instanceNumber = std::to_string(i);
        spec.pixelBase = 100u * unsigned(i);
        files << fx.file(QString("s%1.dcm").arg(i));
        sops << QString::fromStdString(spec.sopUid);
        ASSERT_TRUE(rtest::writeObject(spec, files.back()));
    }
    ASSERT_TRUE(send(files, 5)) << "the receiver did not take the series";
    const QString again = fx.file("again.dcm");
    ASSERT_TRUE(QFile::copy(files[1], again));
    ASSERT_EQ(0, rtest::runTool("dcmodify", {"-nb", "-m", GetParam().change, again}).exitCode);
    ASSERT_TRUE(send({again}, 5));
    const QString moved = QString(GetParam().movedFolder) + "/" + sops[1] + ".dcm";
    EXPECT_TRUE(rtest::pumpUntil([&] { return rtest::filesBelow(dicomDir).contains(moved); }, 15000))
        << rtest::filesBelow(dicomDir).join(" ").toStdString();
    stopReceiver();
    ASSERT_EQ(5, rtest::filesBelow(dicomDir).size()) << rtest::filesBelow(dicomDir).join(" ").toStdString();
    const qint64 uid = foundation::QueryRecords("select PatientUID from Study where StudyInstanceUID=?",
                                                {QString::fromStdString(spec.studyUid)})
                           .data()
                           ->value(0, 0)
                           .toLongLong();

    for (const bool browser : {false, true}) {
        SCOPED_TRACE(browser ? "browser" : "editor");
        std::unique_ptr<QWidget> form;
        QTreeWidget* tree = nullptr;
        dicomviewer::DicomView* viewer = nullptr;
        if (browser) {
            auto* f = new editor::FrmDcmview;
            form.reset(f);
            tree = f->TreeView1();
            viewer = f->viewer();
            mainwindow::BuildViewerStudyTree(tree, uid);
        } else {
            auto* f = new editor::DataRecord;
            form.reset(f);
            tree = f->TreeView1();
            viewer = f->viewer();
            mainwindow::BuildStudyTree(tree, uid);
        }
        QList<QTreeWidgetItem*> images;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->parent()->parent()) images << *it;
        ASSERT_EQ(5, images.size());
        // In series order, then back and across: each click shows the image its node names.
        for (int i : {0, 1, 2, 3, 4, 3, 1, 0, 4, 2}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(QString("Image%1").arg(i + 1), images[i]->text(0));
            emit tree->itemClicked(images[i], 0);
            EXPECT_EQ(5, viewer->frameCount());
            EXPECT_EQ((sops[i] + ".dcm").toStdString(), QFileInfo(viewer->frameFile(viewer->frame())).fileName().toStdString());
            const auto shown = viewer->displayedFrame(viewer->frame());
            ASSERT_TRUE(shown);
            EXPECT_EQ(100 * (i + 1), shown->at(0, 0));
        }
        EXPECT_TRUE(fx.messages().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(, PartialResend, ::testing::ValuesIn(kResendCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A report picture captured from a received image, its DCM button pressed after 参数设置 named
// another receive folder: the image opens from where it was stored, at the captured frame.
TEST_F(ReceivingRoad, AReportPictureOpensItsImageAfterTheFolderChanged) {
    rtest::TestObject run = rtest::freshObject();
    run.patientId = "PIC01";
    run.frames = 3;
    run.rows = 16;
    run.columns = 16;
    run.pixelBase = 300;
    const QString a = fx.file("pic.dcm");
    ASSERT_TRUE(rtest::writeObject(run, a));
    ASSERT_TRUE(send({a}, 1)) << "the receiver did not take the study";
    const int row = listedRow("PIC01");
    stopReceiver();
    ASSERT_GE(row, 1);
    const QString patientUid = g->TextMatrix(row, mainwindow::ImageColPatientUid);

    // 图文报告: the second frame captured with F9, saved with F5.
    dialogs::setModalRunner([&](QWidget* window) {
        auto* f = qobject_cast<editor::DataRecord*>(window);
        if (!f) return 0;
        f->setWindowModality(Qt::ApplicationModal);
        f->show();
        for (QTreeWidgetItemIterator it(f->TreeView1()); *it; ++it) {
            if ((*it)->childCount() != 0 || !(*it)->parent() || !(*it)->parent()->parent()) continue;
            emit f->TreeView1()->itemClicked(*it, 0);
            break;
        }
        f->imageViewing().dcmbutn2_Click();
        captureAndSave(*f);
        return 0;
    });
    g->setRow(row);
    w->menuItem("图文报告")->trigger();
    dialogs::setModalRunner(nullptr);
    const auto report =
        foundation::QueryRecords("select ctid, picsource1 from reports where obligate6=?", {patientUid.toLongLong()});
    ASSERT_TRUE(report.ok()) << report.errorText().toStdString();
    const QString sop = QString::fromStdString(run.sopUid);
    ASSERT_EQ("\\XA\\PIC01\\1\\" + sop + ".dcm|2", report.data()->text(0, 1));
    ASSERT_TRUE(fx.messages().isEmpty());

    // 参数设置 names another folder.
    foundation::WriteIni("input", "dir", fx.file("elsewhere"), fx.settings());

    QStringList shownMessages;
    QString file, frameFile;
    int frame = 0, value = -1;
    dialogs::setModalRunner([&](QWidget* window) {
        auto* f = qobject_cast<editor::DataRecord*>(window);
        if (!f) return 0;
        QWidget* first = testsupport::arrayControl(f, "Picload", 0);
        if (!first) return 0;
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, first->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(first, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, first->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(first, &release);
        f->ButtnPicDcm_Click();
        for (const auto& m : fx.messages()) shownMessages << m.text;
        file = f->viewer()->file();
        frame = f->viewer()->frame();
        frameFile = f->viewer()->frameFile(frame);
        if (const auto shown = f->viewer()->displayedFrame(frame); shown && !shown->color) value = shown->at(0, 0);
        return 0;
    });
    editor::LoadReportIntoEditor(report.data()->text(0, 0), editor::OpenProfile::View);
    dialogs::setModalRunner(nullptr);

    EXPECT_TRUE(shownMessages.isEmpty()) << shownMessages.join(" ").toStdString();
    const QString stored = dicomDir + "/XA/PIC01/1/" + sop + ".dcm";
    EXPECT_EQ(stored.toStdString(), file.toStdString());
    EXPECT_EQ(2, frame);
    EXPECT_EQ(stored.toStdString(), frameFile.toStdString());
    EXPECT_EQ(300 + 16 * 16, value) << "the second frame's first pixel";
}

// A receive folder that the receiver's 参数设置 takes is read whole by the workstation too.
struct FolderLength {
    const char* name;
    int bytes;  // of the folder's stored form
};
void PrintTo(const FolderLength& c, std::ostream* os) { *os << c.name; }
const FolderLength kFolderLengths[] = {{"oneOverTheSettingsReaderOf143", 144}, {"atTheReceiversLimit", 254}};

class ReceiveFolderLength : public ::testing::TestWithParam<FolderLength> {
protected:
    testsupport::ProgramFixture fx;
};

TEST_P(ReceiveFolderLength, BothProgramsReadTheFolderTheDialogTook) {
    const int bytes = GetParam().bytes;
    // Below the program folder, in Chinese, in folders of at most 60 characters.
    QString folder = fx.folder();
    const auto left = [&] { return bytes - int(ini::toGbk(folder).size()); };
    ASSERT_GT(left(), 1);
    while (left() > 1) {
        folder += QLatin1Char('/');
        for (int i = 0; i < 60 && left() >= 2; ++i) folder += QStringLiteral("影");
    }
    if (left() == 1) folder += QLatin1Char('a');
    ASSERT_EQ(bytes, ini::toGbk(folder).size());
    ASSERT_TRUE(QDir().mkpath(folder));

    CSettingsDlg dlg(fx.folder());
    dlg.show();
    auto* dir = dlg.findChild<QLineEdit*>("dirEdit");
    ASSERT_NE(nullptr, dir);
    testsupport::enterSettingInput(dir, {"folder", folder, true, folder});
    ASSERT_EQ(folder.toStdString(), dir->text().toStdString()) << "the settings dialog takes it";
    dlg.accept();
    ASSERT_EQ(QDialog::Accepted, dlg.result());

    EXPECT_EQ(folder.toStdString(), readReceiverSettings(CIniFile(fx.folder())).dir.toStdString()) << "Quenvar";
    EXPECT_EQ(folder.toStdString(), editor::currentReceiveFolder().toStdString()) << "Vastrel";
}

INSTANTIATE_TEST_SUITE_P(, ReceiveFolderLength, ::testing::ValuesIn(kFolderLengths),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
