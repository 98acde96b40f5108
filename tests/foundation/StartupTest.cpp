// Start-up: single instance, missing or broken database, probe, then the login.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include "Chrome.h"
#include "ModADOconnect.h"
#include "Mmain.h"
#include "Modini.h"
#include "ProgramFixture.h"
#include "Startup.h"
#include "TestSupport.h"
#include "winmsg/WindowMessages.h"

namespace {

QString uniqueName() { return "Vastrel-test-" + QUuid::createUuid().toString(QUuid::Id128); }

QWidget* loginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "login" && w->isVisible()) return w;
    return nullptr;
}

void closeLogin() {
    if (QWidget* w = loginWindow()) w->close();
    QApplication::processEvents();
}

TEST(Startup, HealthyFolderShowsTheLoginInTheConfiguredSkin) {
    testsupport::ProgramFixture fx(false);
    foundation::WriteIni("system", "skinid", "2", fx.settings());
    foundation::WriteIni("system", "listindex", "2", fx.settings());
    foundation::WriteIni("system", "hname", "第一医院", fx.settings());
    ASSERT_TRUE(foundation::Main(uniqueName()));
    EXPECT_TRUE(fx.messages().isEmpty());
    QWidget* w = loginWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(2, foundation::SkinId);
    EXPECT_EQ(2, foundation::ListMode);
    EXPECT_EQ(QString("第一医院"), foundation::HospitalName);
    EXPECT_EQ(foundation::colorOf(0xFFEAD0), w->palette().color(QPalette::Window));
    closeLogin();
}

// The workstation's own process under a file-size limit (a quota, a ulimit) smaller than its
// database, with SIGXFSZ as a shell leaves it: its writes past the limit fail with EFBIG and are
// reported as any failed write; by default the signal would end the program at its first one.
TEST(Startup, AFileSizeLimitDoesNotEndTheProgram) {
    // A program folder of its own: the program, and links to its libraries and helper.
    testsupport::TempDir dir;
    const QDir build(QFileInfo(QStringLiteral(VASTREL_PROGRAM)).absolutePath());
    const QString program = dir.file("Vastrel");
    if (::link(QFile::encodeName(build.filePath("Vastrel")).constData(), QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(build.filePath("Vastrel"), program));
    }
    for (const QString& name : build.entryList({"*.so", "framedecoder"}, QDir::Files))
        ASSERT_TRUE(QFile::link(build.filePath(name), dir.file(name))) << name.toStdString();
    for (const char* name : {"components.reg", "data.mdb", "options.ini"})
        ASSERT_TRUE(QFile::copy(build.filePath(name), dir.file(name))) << name;
    QFile::setPermissions(dir.file("data.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_GT(QFileInfo(dir.file("data.mdb")).size(), 4096);

    QProcess vastrel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    vastrel.setProcessEnvironment(env);
    vastrel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vastrel.setChildProcessModifier([] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    vastrel.start(program, {});
    ASSERT_TRUE(vastrel.waitForStarted(10000));
    // Started, it opens the database and writes beside it; a signal would end it within moments.
    if (vastrel.waitForFinished(5000)) {
        // It may end by itself, but only as a program ends, never by a signal.
        EXPECT_EQ(QProcess::NormalExit, vastrel.exitStatus()) << "ended by a signal";
        return;
    }
    // Still running: the wait ran out, it did not fail, and the process ends only by the test's kill.
    ASSERT_EQ(QProcess::Running, vastrel.state()) << vastrel.errorString().toStdString();
    EXPECT_EQ(QProcess::Timedout, vastrel.error()) << vastrel.errorString().toStdString();
    vastrel.kill();
    ASSERT_TRUE(vastrel.waitForFinished(5000));
    EXPECT_EQ(QProcess::CrashExit, vastrel.exitStatus());
}

TEST(Startup, SecondInstanceIsRefused) {
    testsupport::ProgramFixture fx(false);
    const QString name = uniqueName();
    winmsg::SingleInstance running(name);
    ASSERT_FALSE(running.anotherRuns());
    EXPECT_FALSE(foundation::Main(name));
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("此程式已经在执行中！"), m[0].text);
    EXPECT_EQ(QString("对不起"), m[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, m[0].icon);
    EXPECT_EQ(nullptr, loginWindow());
    EXPECT_FALSE(foundation::IsConnected());
}

TEST(Startup, MissingDatabaseShowsError3000AndNoLogin) {
    testsupport::ProgramFixture fx(false);
    ASSERT_TRUE(QFile::remove(fx.file("data.mdb")));
    EXPECT_FALSE(foundation::Main(uniqueName()));
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_TRUE(m[0].text.contains("3000"));
    EXPECT_TRUE(m[0].text.contains("未能连接到数据库，数据库被更名或损坏！"));
    EXPECT_EQ(nullptr, loginWindow());
    EXPECT_FALSE(QFile::exists(fx.file("data.mdb")));  // never created
}

TEST(Startup, DatabaseWithoutReportsFailsTheProbe) {
    testsupport::ProgramFixture fx(true);
    fx.exec("drop table reports");
    foundation::CloseConnection();
    EXPECT_FALSE(foundation::Main(uniqueName()));
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("错误"), m[0].title);
    EXPECT_TRUE(m[0].text.contains("reports"));
    EXPECT_EQ(nullptr, loginWindow());
}

// A data.mdb of another program: the probe names it as not this system's, in Chinese with
// the database's own text after it, under the probe's title.
TEST(Startup, AnotherProgramsDatabaseIsNamedAsSuch) {
    testsupport::ProgramFixture fx(false);
    ASSERT_TRUE(QFile::remove(fx.file("data.mdb")));
    ASSERT_TRUE(testsupport::writeForeignDatabase(fx.file("data.mdb")));
    EXPECT_FALSE(foundation::Main(uniqueName()));
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("错误"), m[0].title);
    const QStringList lines = m[0].text.split('\n');
    ASSERT_EQ(2, lines.size()) << m[0].text.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("不是本系统的数据库"))) << m[0].text.toStdString();
    EXPECT_EQ(QString("no such table: reports"), lines[1]);
    EXPECT_EQ(nullptr, loginWindow());
}

}  // namespace
