// The main road from the modality to the worklist: dcmsend → a receiver process → the
// database and WM_NEW_STUDY → the main window's received-study list, without a click.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QUuid>

#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "Modini.h"
#include "ReceiverFixture.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace {

TEST(ReceivedStudyEndToEnd, ASentStudyAppearsAsNewWithoutAClick) {
    testsupport::ProgramFixture fx;
    const int port = rtest::freePort();
    const QString dicomDir = fx.file("dicom");
    QDir().mkpath(dicomDir);
    foundation::WriteIni("input", "AEtitle", "QUENVAR", fx.settings());
    foundation::WriteIni("input", "iport", QString::number(port), fx.settings());
    foundation::WriteIni("input", "dir", dicomDir, fx.settings());

    foundation::UserRights.fill(true);
    foundation::CurrentUserName = "管理员";
    foundation::ListMode = 2;
    const QString title = "E2E" + QUuid::createUuid().toString(QUuid::Id128);
    mainwindow::frmMain::setMessageWindowTitle(title);
    auto* w = new mainwindow::frmMain;
    w->show();
    const grid::FlexGrid* g = w->MSHFlexGrid1();
    ASSERT_TRUE(mwtest::column(*g, 0).join("").isEmpty()) << "the list starts empty";

    QProcess receiver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    receiver.setProcessEnvironment(env);
    receiver.start(RECEIVER_PROCESS, {fx.folder(), title, "Q" + QUuid::createUuid().toString(QUuid::Id128)});
    ASSERT_TRUE(receiver.waitForStarted(10000));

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

    // The receiver may still be starting: send until the association is accepted.
    bool sent = false;
    for (int attempt = 0; attempt < 40 && !sent; ++attempt) {
        const auto run = rtest::runTool("dcmsend", {"-aec", "QUENVAR", "127.0.0.1", QString::number(port), a, b}, 60000);
        sent = run.exitCode == 0 && rtest::count(fx.file("data.mdb"), "dcmImage") == 2;
        if (!sent) rtest::pumpUntil([] { return false; }, 250);
    }
    ASSERT_TRUE(sent) << "the receiver did not take the study";

    // No click: the notification and the poll tick put the study on the list.
    const bool listed = rtest::pumpUntil(
        [&] { return mwtest::column(*g, 1).contains("E2E01"); }, 15000);
    receiver.kill();
    receiver.waitForFinished(5000);
    ASSERT_TRUE(listed);
    const int row = mwtest::column(*g, 1).indexOf("E2E01") + 1;
    const QStringList cells = mwtest::rowTexts(*g, row);
    EXPECT_EQ(QString("新"), cells.value(8));
    EXPECT_EQ(QString("张三"), cells.value(2));
    EXPECT_EQ(1, rtest::count(fx.file("data.mdb"), "Study"));
    EXPECT_EQ(2, rtest::filesBelow(dicomDir).size());
    delete w;
}

}  // namespace
