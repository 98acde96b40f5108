// Start-up: single instance, missing or broken database, probe, then the login.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <QApplication>
#include <QWidget>
#include <QFile>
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

// Under a file-size limit (a quota, a ulimit), a write past it fails with EFBIG and is reported as
// any failed write; by default SIGXFSZ would end the program in the middle of it.
TEST(Startup, AWritePastAFileSizeLimitFailsInsteadOfEndingTheProgram) {
    testsupport::ProgramFixture fx(false);
    ::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(foundation::Main(uniqueName()));
    closeLogin();
    const QString file = fx.file("big.bin");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit limit {4096, 4096};
        const int fd = ::open(file.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string bytes(8192, 'x');
        const bool refused = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && fd >= 0 &&
                             ::pwrite(fd, bytes.data(), bytes.size(), 4096) < 0 && errno == EFBIG;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write past the limit did not fail with EFBIG";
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
