// The main dialog offscreen: service states, buttons, tray icon and popup menu, the list,
// settings, closing and ending, and the program's start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTreeWidget>

#include "CQuenvarApp.h"
#include "CQuenvarDlg.h"
#include "CSettingsDlg.h"
#include "FolderLine.h"
#include "ReceiveService.h"
#include "ReceivePath.h"
#include "ReceiverFixture.h"
#include "ServiceLimits.h"
#include "TestSupport.h"
#include "database/SqliteDb.h"
#include "dialogs/MessageBox.h"
#include "ferrolink.h"
#include "ini/IniFile.h"

namespace {

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
        port = rtest::freePort();
        folder.writeSettings("QUENVAR_T", port, folder.receiveDir());
        ASSERT_FALSE(database.open(folder.database()).has_value());
        dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    }
    void TearDown() override {
        dlg.reset();
        dialogs::setAnswerer(nullptr);
        dialogs::setModalRunner(nullptr);
    }
    QPushButton* button(const char* name) { return dlg->findChild<QPushButton*>(name); }
    QTreeWidget* list() { return dlg->findChild<QTreeWidget*>("fileList"); }
    QAction* menuItem(const QString& text) {
        for (QAction* a : dlg->popupMenu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // The colour in the middle of the tray icon.
    QColor trayColour() { return dlg->trayIcon()->icon().pixmap(16, 16).toImage().pixelColor(8, 8); }

    // A stored-file notice for the dialog's handler.
    int32_t notify(int32_t status, const rtest::Attributes& a, const char* file, int thread) {
        const DicomAttributeTable t = a.table();
        ReceivedFileNotice n{};
        n.attributes = &t;
        qstrncpy(n.fileName, file, sizeof n.fileName);
        n.threadNumber = thread;
        return dlg->OnImageReceived(&status, &n);
    }

    rtest::ProgramFolder folder;
    int port = 0;
    ReceiverDatabase database;
    ImageRecorder recorder{database.connection(), rtest::uniqueName("NoVastrel")};
    std::unique_ptr<CQuenvarDlg> dlg;
};

TEST_F(Dialog, LooksAsDesigned) {
    EXPECT_EQ(QString("DICOM图像接收"), dlg->windowTitle());
    EXPECT_EQ(QString("参数设置"), button("settingsButton")->text());
    EXPECT_EQ(QString("开始接收"), button("startButton")->text());
    EXPECT_EQ(QString("断开连接"), button("stopButton")->text());
    QTreeWidget* l = list();
    ASSERT_EQ(3, l->columnCount());
    const int widths[] = {400, 160, 100};
    const char* headers[] = {"接收文件", "接收时间", "接收线程"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(QString::fromUtf8(headers[c]), l->headerItem()->text(c));
        EXPECT_EQ(widths[c], l->columnWidth(c));
    }
    auto* pane = dlg->findChild<QLabel*>("statusPane");
    ASSERT_TRUE(pane);
    EXPECT_EQ(QString("类型：DSA"), pane->text());
    EXPECT_EQ(100, pane->width());
    QStringList items;
    for (QAction* a : dlg->popupMenu()->actions()) items << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(QStringList({"开始接收", "断开连接", "-", "参数设置", "-", "退出"}), items);
    EXPECT_FALSE(dlg->windowIcon().isNull());
}

// The state after each way of reaching it: buttons, icon, tip and the greyed menu item.
struct StateCase {
    const char* name;
    const char* aeTitle;  // "" makes the start fail
    bool start;
    bool stop;
    bool running;
    const char* message;  // shown, or ""
};
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
const StateCase kStates[] = {
    {"StartUp", "QUENVAR_T", false, false, false, ""},
    {"Started", "QUENVAR_T", true, false, true, ""},
    {"StartFailed", "", true, false, false, "接收程序启动失败，请重新设置参数!"},
    {"StartedAndStopped", "QUENVAR_T", true, true, false, ""},
};

class DialogState : public Dialog, public ::testing::WithParamInterface<StateCase> {};

TEST_P(DialogState, ButtonsIconAndMenu) {
    folder.writeSettings(GetParam().aeTitle, port, folder.receiveDir());
    dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    if (GetParam().start) rtest::startReceiving(*dlg);
    if (GetParam().stop) rtest::stopReceiving(*dlg);
    const bool running = GetParam().running;
    EXPECT_EQ(running, dlg->serviceRunning());
    EXPECT_EQ(running, dicom_storescp_isrunning() != 0);
    EXPECT_EQ(!running, button("startButton")->isEnabled());
    EXPECT_EQ(running, button("stopButton")->isEnabled());
    EXPECT_EQ(!running, button("settingsButton")->isEnabled());
    EXPECT_EQ(QString(running ? "DICOM接收(运行中)" : "DICOM接收(未启动)"), dlg->trayIcon()->toolTip());
    EXPECT_EQ(running ? QColor(Qt::green).hue() : QColor(Qt::red).hue(), trayColour().hue());
    dlg->OnTrayNotify(QSystemTrayIcon::Context);
    EXPECT_EQ(!running, menuItem("开始接收")->isEnabled());
    EXPECT_EQ(running, menuItem("断开连接")->isEnabled());
    EXPECT_TRUE(menuItem("参数设置")->isEnabled());
    EXPECT_TRUE(menuItem("退出")->isEnabled());
    const auto shown = dialogs::takeShownMessages();
    if (*GetParam().message) {
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QString::fromUtf8(GetParam().message), shown[0].text);
        EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
        EXPECT_EQ(QString("Quenvar"), shown[0].title);
    } else {
        EXPECT_TRUE(shown.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(, DialogState, ::testing::ValuesIn(kStates),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Dialog, NoticeAddsRowAtTopAndRecords) {
    const rtest::Attributes a = rtest::freshAttributes();
    rtest::Attributes b = a;
    b.values[FERROLINK_SOP_INSTANCE_UID] = rtest::newUid();
    EXPECT_EQ(0, notify(FERROLINK_STATUS_STORED, a, "/r/XA/P001/1/a.dcm", 4711));
    EXPECT_EQ(0, notify(FERROLINK_STATUS_STORED, b, "/r/XA/P001/1/b.dcm", 4712));
    EXPECT_EQ(0, notify(FERROLINK_STATUS_STORED, b, "/r/XA/P001/1/b.dcm", 4712));  // received twice
    EXPECT_EQ(0, notify(1, rtest::freshAttributes(), "/r/other.dcm", 1));         // not a stored file
    ASSERT_EQ(3, list()->topLevelItemCount());
    QTreeWidgetItem* top = list()->topLevelItem(0);
    EXPECT_EQ(QString("/r/XA/P001/1/b.dcm"), top->text(0));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}-周[一二三四五六日] \\d{2}:\\d{2}:\\d{2}$")
                    .match(top->text(1))
                    .hasMatch())
        << top->text(1).toStdString();
    EXPECT_EQ(QString("4712"), top->text(2));
    EXPECT_EQ(QString("/r/XA/P001/1/a.dcm"), list()->topLevelItem(2)->text(0));
    EXPECT_EQ(1, rtest::count(folder.database(), "Study"));
    EXPECT_EQ(2, rtest::count(folder.database(), "dcmImage"));
}

// The receive time's weekday is Chinese whatever the machine's language (the tests run under LANG=C.UTF-8).
struct TimeCase {
    const char* name;
    QDateTime time;
    const char* want;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

const TimeCase kTimes[] = {
    {.name = "monday", .time = {QDate(2024, 3, 4), QTime(8, 5, 9)}, .want = "2024-03-04-周一 08:05:09"},
    {.name = "tuesday", .time = {QDate(2024, 3, 5), QTime(23, 59, 59)}, .want = "2024-03-05-周二 23:59:59"},
    {.name = "wednesday", .time = {QDate(2025, 1, 1), QTime(0, 0, 0)}, .want = "2025-01-01-周三 00:00:00"},
    {.name = "thursday", .time = {QDate(2026, 12, 17), QTime(15, 30, 0)}, .want = "2026-12-17-周四 15:30:00"},
    {.name = "friday", .time = {QDate(2024, 3, 8), QTime(12, 0, 1)}, .want = "2024-03-08-周五 12:00:01"},
    {.name = "saturday", .time = {QDate(2024, 3, 9), QTime(1, 2, 3)}, .want = "2024-03-09-周六 01:02:03"},
    {.name = "sunday", .time = {QDate(2024, 3, 10), QTime(7, 0, 0)}, .want = "2024-03-10-周日 07:00:00"},
};

class ReceiveTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ReceiveTime, HasTheChineseWeekday) {
    EXPECT_EQ(std::string(GetParam().want), CQuenvarDlg::ReceiveTimeText(GetParam().time).toStdString());
}

INSTANTIATE_TEST_SUITE_P(, ReceiveTime, ::testing::ValuesIn(kTimes), [](const auto& i) { return std::string(i.param.name); });

// A listed file carries today's weekday in Chinese.
TEST_F(Dialog, ListedReceiveTimeNamesTheWeekdayInChinese) {
    static const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDate before = QDate::currentDate();
    ASSERT_EQ(0, notify(FERROLINK_STATUS_STORED, rtest::freshAttributes(), "/r/XA/P001/1/a.dcm", 1));
    ASSERT_EQ(1, list()->topLevelItemCount());
    const QString shown = list()->topLevelItem(0)->text(1);
    const QDate day = QDate::fromString(shown.left(10), QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(day == before || day == QDate::currentDate()) << shown.toStdString();
    EXPECT_EQ(QStringLiteral("-") + QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]) + QStringLiteral(" "),
              shown.mid(10, 4));
}

TEST_F(Dialog, RecordFailureIsShownAndFailsTheObject) {
    ASSERT_FALSE(database.connection()
                     .exec("CREATE TRIGGER full BEFORE INSERT ON Series BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                     .has_value());
    EXPECT_NE(0, notify(FERROLINK_STATUS_STORED, rtest::freshAttributes(), "/r/x.dcm", 1));
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.contains("disk I/O error")) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("数据"))) << "said in Chinese first";
    EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
    EXPECT_EQ(QString("Quenvar"), shown[0].title);
}

// Rows go through the dialog's own path; a notice without attributes records nothing.
TEST_F(Dialog, ListKeepsTheNewestRows) {
    constexpr int kObjects = 20000;
    const int32_t stored = FERROLINK_STATUS_STORED;
    ReceivedFileNotice n{};
    for (int i = 1; i <= kObjects; ++i) {
        qsnprintf(n.fileName, sizeof n.fileName, "/r/%d.dcm", i);
        dlg->OnImageReceived(&stored, &n);
    }
    ASSERT_EQ(CQuenvarDlg::kListLimit, list()->topLevelItemCount());
    EXPECT_EQ(QString("/r/%1.dcm").arg(kObjects), list()->topLevelItem(0)->text(0));
    EXPECT_EQ(QString("/r/%1.dcm").arg(kObjects - CQuenvarDlg::kListLimit + 1),
              list()->topLevelItem(CQuenvarDlg::kListLimit - 1)->text(0));
}

// storescu sends while another program holds the database: the first refusal is shown, the
// others are counted in the status bar while that warning is open, and none is recorded.
TEST_F(Dialog, HeldDatabaseShowsOneWarning) {
    ASSERT_FALSE(database.connection().exec("PRAGMA busy_timeout=50").has_value());
    db::Connection holder;
    ASSERT_FALSE(holder.open(folder.database()).has_value());
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    testsupport::TempDir outbox;
    constexpr int kObjects = 4;
    QStringList files;
    for (int i = 0; i < kObjects; ++i) {
        files << outbox.file(QString("%1.dcm").arg(i));
        ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), files.last()));
    }
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    auto* pane = dlg->findChild<QLabel*>("refusedPane");
    ASSERT_TRUE(pane);
    QString paneWhileOpen;
    bool paneVisibleWhileOpen = false;
    dialogs::setAnswerer([&](const dialogs::MessageRecord&) {
        // The box stays open until every other object was refused.
        rtest::pumpUntil([&] { return pane->text() == QString("另有 %1 个文件未记录").arg(kObjects - 1); }, 15000);
        paneWhileOpen = pane->text();
        paneVisibleWhileOpen = !pane->isHidden();
        return dialogs::Answer::Ok;
    });
    const auto r = rtest::runTool("storescu", QStringList{"-nh", "-aec", "QUENVAR_T", "127.0.0.1", QString::number(port)} + files);
    rtest::pumpUntil([&] { return pane->isHidden(); }, 5000);
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size()) << r.output.toStdString();
    EXPECT_TRUE(shown[0].text.contains("locked")) << shown[0].text.toStdString();
    EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
    EXPECT_EQ(QString("另有 3 个文件未记录"), paneWhileOpen);
    EXPECT_TRUE(paneVisibleWhileOpen);
    EXPECT_TRUE(pane->isHidden()) << "the count goes with the warning";
    EXPECT_EQ(QString("类型：DSA"), dlg->findChild<QLabel*>("statusPane")->text());
    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    EXPECT_EQ(0, rtest::count(folder.database(), "dcmImage"));

    // Once the warning is closed, the next refusal is shown again.
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
    rtest::runTool("storescu", {"-aec", "QUENVAR_T", "127.0.0.1", QString::number(port), files[0]});
    QList<dialogs::MessageRecord> again;
    rtest::pumpUntil([&] {
        again += dialogs::takeShownMessages();
        return !again.isEmpty();
    }, 5000);
    EXPECT_EQ(1, again.size());
    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
}

// Samples, from a thread of its own, how long an event posted to the window waits before the
// window's thread handles it.
class Responsiveness {
public:
    explicit Responsiveness(QObject* window) : window_(window) {
        control_.start();
        controlObject_.moveToThread(&control_);
        thread_ = std::thread([this] { sample(); });
    }
    ~Responsiveness() { stop(); }
    // Ends the sampling; the longest wait of an event beyond the wait of the same moment's event
    // to an idle thread of this process, in ms (one not handled yet counts as waiting until now).
    // The idle thread's wait is the machine's: the scheduler's, under the load of other tests.
    qint64 stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        control_.quit();
        control_.wait();
        return longest_;
    }
    int samples() const { return samples_; }
    // The longest wait of the idle thread's events, in ms.
    qint64 machine() const { return machine_; }

private:
    void sample() {
        while (!stopping_) {
            auto atWindow = std::make_shared<std::atomic<qint64>>(-1);
            auto atControl = std::make_shared<std::atomic<qint64>>(-1);
            QElapsedTimer waited;
            waited.start();
            QMetaObject::invokeMethod(window_, [atWindow, waited] { *atWindow = waited.elapsed(); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(&controlObject_, [atControl, waited] { *atControl = waited.elapsed(); },
                                      Qt::QueuedConnection);
            while ((*atWindow < 0 || *atControl < 0) && !stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 window = *atWindow >= 0 ? qint64(*atWindow) : waited.elapsed();
            const qint64 control = *atControl >= 0 ? qint64(*atControl) : waited.elapsed();
            longest_ = std::max<qint64>(longest_, window - control);
            machine_ = std::max<qint64>(machine_, control);
            samples_ += *atWindow >= 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    QObject* window_;
    QThread control_;
    QObject controlObject_;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> longest_{0};
    std::atomic<qint64> machine_{0};
    std::atomic<int> samples_{0};
    std::thread thread_;
};

// storescu processes sending at once, each over one association, left to run meanwhile.
class Senders {
public:
    Senders(int port, const QList<QStringList>& filesEach) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TCP_NODELAY", "1");
        for (int i = 0; i < filesEach.size(); ++i) {
            auto* p = new QProcess;
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start("/usr/bin/storescu", QStringList{"-v", "-aet", QString("ANGIO_%1").arg(i), "-aec", "QUENVAR_T",
                                                      "127.0.0.1", QString::number(port)} + filesEach[i]);
            processes_.push_back(std::unique_ptr<QProcess>(p));
        }
    }
    ~Senders() {
        for (auto& p : processes_)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // Waits until every sender has ended (killed after timeoutMs); the objects answered Success.
    int successes(int timeoutMs) {
        QElapsedTimer t;
        t.start();
        int acknowledged = 0;
        for (auto& p : processes_) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(std::max<int>(1, timeoutMs - t.elapsed())))
                p->kill();
            p->waitForFinished(5000);
            acknowledged += QString::fromUtf8(p->readAll()).count("Received Store Response (Success)");
        }
        return acknowledged;
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// The stop waits this long for the objects being stored, instead of two minutes, until the end.
class StopWait {
public:
    explicit StopWait(std::chrono::milliseconds wait) : saved_(ferrolink::serviceLimits()) {
        ferrolink::ServiceLimits limits = saved_;
        limits.stopWait = wait;
        ferrolink::setServiceLimits(limits);
    }
    ~StopWait() { ferrolink::setServiceLimits(saved_); }

private:
    ferrolink::ServiceLimits saved_;
};

// Thirty senders send while another connection holds the database (as a backup tool or a second
// program may hold it), and the user stops receiving or quits. The window answers all through, says that the stop waits, and lets
// nothing be asked for twice; at the end the buttons and the port agree. The objects that were
// waiting for the database when the stop came were refused (their senders send them again): when
// the other connection lets go of it a moment into the stop, only the object being recorded then may
// be recorded, and none is acknowledged without its row.
struct HeldDatabaseEndCase {
    const char* name;
    bool quit;         // Esc instead of 断开连接
    int letGoAfterMs;  // the database is let go this long into the stop; 0: not before it ends
};
void PrintTo(const HeldDatabaseEndCase& c, std::ostream* os) { *os << c.name; }
const HeldDatabaseEndCase kHeldDatabaseEnds[] = {
    {"stop_held_throughout", false, 0},
    {"stop_let_go_meanwhile", false, 1500},
    {"quit_held_throughout", true, 0},
    {"quit_let_go_meanwhile", true, 1500},
};

class HeldDatabaseEnd : public Dialog, public ::testing::WithParamInterface<HeldDatabaseEndCase> {};

TEST_P(HeldDatabaseEnd, WindowAnswersThroughoutAndTheButtonsMatchThePort) {
    constexpr int kSenders = 30;
    constexpr int kObjectsEach = 3;
    testsupport::TempDir outbox;
    QList<QStringList> files;
    for (int s = 0; s < kSenders; ++s) {
        files << QStringList();
        for (int i = 0; i < kObjectsEach; ++i) {
            files.last() << outbox.file(QString("%1-%2.dcm").arg(s).arg(i));
            ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), files.last().last()));
        }
    }
    dlg->show();
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    ASSERT_TRUE(dlg->serviceRunning());
    db::Connection holder;
    ASSERT_FALSE(holder.open(folder.database()).has_value());
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    Senders senders(port, files);
    // The first object waits for the database; the other senders' objects come meanwhile and wait
    // for the recorder.
    ASSERT_TRUE(rtest::pumpUntil([&] { return list()->topLevelItemCount() >= 1; }, 30000));
    rtest::pumpUntil([] { return false; }, 1000);

    Responsiveness window(dlg.get());
    std::atomic<bool> ended{false};
    std::thread otherProgram([&, letGoAfter = GetParam().letGoAfterMs] {
        for (int waited = 0; !ended && (letGoAfter == 0 || waited < letGoAfter); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(holder.exec("ROLLBACK").has_value());
    });
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    if (GetParam().quit) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &press);
    } else {
        button("stopButton")->click();
    }
    auto* progress = dlg->findChild<QLabel*>("progressPane");
    EXPECT_TRUE(progress && progress->isVisible() && !progress->text().isEmpty()) << "nothing says that the stop waits";
    EXPECT_FALSE(button("startButton")->isEnabled());
    EXPECT_FALSE(button("stopButton")->isEnabled());
    EXPECT_FALSE(button("settingsButton")->isEnabled());
    EXPECT_FALSE(menuItem("开始接收")->isEnabled());
    EXPECT_FALSE(menuItem("参数设置")->isEnabled());
    const bool done =
        rtest::pumpUntil([&] { return GetParam().quit ? finished.count() > 0 : !dlg->busy(); }, 60000);
    ended = true;
    const qint64 longest = window.stop();
    otherProgram.join();
    ASSERT_TRUE(done);
    EXPECT_GT(window.samples(), 0);
    EXPECT_LT(longest, 500) << "an event posted to the window waited " << longest << " ms longer than one posted to an idle thread (" << window.machine() << " ms at most)";

    EXPECT_FALSE(dlg->serviceRunning());
    EXPECT_NE(0, rtest::runTool("echoscu", {"-aec", "QUENVAR_T", "127.0.0.1", QString::number(port)}, 10000).exitCode)
        << "the port still answers";
    if (GetParam().quit) {
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_FALSE(dlg->trayIcon()->isVisible());
    } else {
        EXPECT_TRUE(button("startButton")->isEnabled());
        EXPECT_FALSE(button("stopButton")->isEnabled());
        EXPECT_TRUE(button("settingsButton")->isEnabled());
        EXPECT_EQ(QString("DICOM接收(未启动)"), dlg->trayIcon()->toolTip());
        EXPECT_TRUE(menuItem("开始接收")->isEnabled());
        EXPECT_FALSE(menuItem("断开连接")->isEnabled());
        EXPECT_TRUE(progress && progress->isHidden());
    }
    const int acknowledged = senders.successes(60000);
    const qint64 rows = rtest::count(folder.database(), "dcmImage");
    EXPECT_LE(rows, 1) << "objects that waited for the database were recorded after the stop began";
    EXPECT_LE(acknowledged, rows) << "objects acknowledged without their rows";
}

INSTANTIATE_TEST_SUITE_P(, HeldDatabaseEnd, ::testing::ValuesIn(kHeldDatabaseEnds),
                         [](const auto& i) { return std::string(i.param.name); });

// A stop that gives up waiting for an object still being written (the database held longer than
// the stop waits) has closed the port all the same: it says so in red, and the buttons, the icon
// and the menu show the service stopped.
TEST_F(Dialog, StopThatGivesUpSaysSoAndShowsThePortClosed) {
    StopWait shortWait(std::chrono::milliseconds(1000));
    // The object waits for the database longer than the stop waits for it.
    ASSERT_FALSE(database.connection().exec("PRAGMA busy_timeout=30000").has_value());
    testsupport::TempDir outbox;
    ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), outbox.file("x.dcm")));
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    ASSERT_TRUE(dlg->serviceRunning());
    db::Connection holder;
    ASSERT_FALSE(holder.open(folder.database()).has_value());
    ASSERT_FALSE(holder.exec("BEGIN EXCLUSIVE").has_value());
    Senders sender(port, {{outbox.file("x.dcm")}});
    ASSERT_TRUE(rtest::pumpUntil([&] { return list()->topLevelItemCount() == 1; }, 10000)) << "not being recorded";

    ASSERT_TRUE(rtest::stopReceiving(*dlg, 20000));
    ASSERT_EQ(1, list()->topLevelItemCount());
    EXPECT_EQ(QString("已断开连接，但仍有图像正在写入，写完后才能重新开始接收"), list()->topLevelItem(0)->text(0));
    EXPECT_EQ(QColor(0xC0, 0, 0), list()->topLevelItem(0)->foreground(0).color());
    EXPECT_FALSE(dlg->serviceRunning());
    EXPECT_TRUE(button("startButton")->isEnabled());
    EXPECT_FALSE(button("stopButton")->isEnabled());
    EXPECT_TRUE(button("settingsButton")->isEnabled());
    EXPECT_EQ(QString("DICOM接收(未启动)"), dlg->trayIcon()->toolTip());
    EXPECT_EQ(QColor(Qt::red).hue(), trayColour().hue());
    dlg->OnTrayNotify(QSystemTrayIcon::Context);
    EXPECT_TRUE(menuItem("开始接收")->isEnabled());
    EXPECT_FALSE(menuItem("断开连接")->isEnabled());
    EXPECT_NE(0, rtest::runTool("echoscu", {"-aec", "QUENVAR_T", "127.0.0.1", QString::number(port)}, 10000).exitCode)
        << "the port still answers";

    // The database is let go: the object is written and answered after all, and the line that
    // says it is not goes from the list and the status bar, and stays gone once receiving starts.
    ASSERT_FALSE(holder.exec("ROLLBACK").has_value());
    EXPECT_EQ(1, sender.successes(30000));
    EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
    const QString stillWriting("已断开连接，但仍有图像正在写入，写完后才能重新开始接收");
    auto* pane = dlg->findChild<QLabel*>("refusalPane");
    ASSERT_TRUE(pane);
    const auto listed = [&] {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0) == stillWriting) return true;
        return false;
    };
    const auto shownInTheBar = [&] { return !pane->isHidden() && pane->text().contains(stillWriting); };
    EXPECT_TRUE(rtest::pumpUntil([&] { return !listed() && !shownInTheBar(); }, 5000))
        << "still listed: " << listed() << ", still in the status bar: " << pane->text().toStdString();
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    EXPECT_TRUE(dlg->serviceRunning());
    EXPECT_FALSE(listed());
    EXPECT_FALSE(shownInTheBar()) << pane->text().toStdString();
}

// Holds the service's object at its placing until let go.
std::mutex heldMutex;
std::condition_variable heldChanged;
bool heldObject = false;
bool letGo = false;
int32_t holdingCallback(const int32_t* status, const ReceivedFileNotice*) {
    if (!status || *status != FERROLINK_STATUS_PLACING) return 1;  // nothing is recorded
    std::unique_lock lock(heldMutex);
    heldObject = true;
    heldChanged.notify_all();
    heldChanged.wait(lock, [] { return letGo; });
    return 0;
}

// An object of the last run still being stored after its stop gave up keeps the service from
// starting (its row would be written under the new start's settings): the start says so, rather
// than that the settings are wrong, and the dialog stays stopped; it is refused before any of its
// passes (a file the last run left without its row stays as it is). Once the object is answered,
// receiving starts, and the file is recorded.
TEST_F(Dialog, StartWhileAnObjectOfTheLastRunIsStoredSaysSo) {
    StopWait shortWait(std::chrono::milliseconds(500));
    {
        std::lock_guard lock(heldMutex);
        heldObject = letGo = false;
    }
    testsupport::TempDir outbox;
    ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), outbox.file("x.dcm")));
    ASSERT_EQ(FERROLINK_OK, dicom_storescp_execute(port, "QUENVAR_T", folder.receiveDir().toUtf8().constData(),
                                                   &holdingCallback));
    const rtest::TestObject left = rtest::freshObject();
    const auto leftAt = ferrolink::receivePath(folder.receiveDir().toStdString(), left.modality, left.patientId,
                                               left.seriesNumber, left.sopUid);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(leftAt->parent_path().string())));
    ASSERT_TRUE(rtest::writeObject(left, QString::fromStdString(leftAt->string())));
    Senders sender(port, {{outbox.file("x.dcm")}});
    {
        std::unique_lock lock(heldMutex);
        ASSERT_TRUE(heldChanged.wait_for(lock, std::chrono::seconds(10), [] { return heldObject; }));
    }
    EXPECT_NE(FERROLINK_OK, dicom_storescp_terminate()) << "the stop did not give up";
    const auto letItGo = [] {
        std::lock_guard lock(heldMutex);
        letGo = true;
        heldChanged.notify_all();
    };

    ASSERT_TRUE(rtest::startReceiving(*dlg));
    EXPECT_FALSE(dlg->serviceRunning());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("上次断开连接时仍有图像正在写入，写完后才能开始接收，请稍后再试!"), shown[0].text);
    EXPECT_TRUE(button("startButton")->isEnabled());
    EXPECT_FALSE(button("stopButton")->isEnabled());
    EXPECT_EQ(QString("DICOM接收(未启动)"), dlg->trayIcon()->toolTip());
    EXPECT_EQ(0, rtest::count(folder.database(), "dcmImage")) << "a pass of the start ran";

    letItGo();
    EXPECT_EQ(0, sender.successes(30000));
    EXPECT_EQ(FERROLINK_OK, dicom_storescp_terminate());
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    EXPECT_TRUE(dlg->serviceRunning());
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());
    EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
}

// A real peer sends an object the service refuses for its limits, then one more: the refusal is
// listed in red with the time, the sender's AE title and the reason, and shown in the status bar;
// no box waits for anyone, and the next object is received as usual.
// What makes the service refuse: a limit of the settings, or a receive folder that takes no file.
enum class Cause { Limit, FolderReplacedByAFile, ReadOnlyDisk, FileSizeLimit };
struct RefusalCase {
    const char* name;
    Cause cause;
    const char* limitKey;
    const char* limitValue;
    const char* reason;
    bool nextStored;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
const RefusalCase kRefusals[] = {
    {"larger_than_the_limit", Cause::Limit, "LargestObjectMB", "1", "图像大于接收上限 1 MB", true},
    {"reserve_not_free", Cause::Limit, "FreeSpaceReserveMB", "549755813887", "磁盘剩余空间不足 549755813887 MB",
     false},
    {"folder_replaced_by_a_file", Cause::FolderReplacedByAFile, nullptr, nullptr,
     "接收文件夹无法写入（路径中有一段不是文件夹）", false},
    {"disk_made_read_only", Cause::ReadOnlyDisk, nullptr, nullptr, "接收文件夹无法写入（磁盘为只读）", false},
    {"write_fails", Cause::FileSizeLimit, nullptr, nullptr, "图像写入磁盘失败（文件过大）", true},
};

class Refusal : public Dialog, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void TearDown() override {
        Dialog::TearDown();
        if (limited) ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);
        if (!mounted.isEmpty()) ::umount2(mounted.toUtf8().constData(), MNT_DETACH);
    }
    bool limited = false;
    struct rlimit fileSizeLimit {};
    QString mounted;
};

TEST_P(Refusal, IsListedWithSenderAndReasonAndReceivingGoesOn) {
    const RefusalCase& c = GetParam();
    QString receiveDir = folder.receiveDir();
    if (c.cause == Cause::Limit) ini::writeValue(folder.file("options.ini"), "input", c.limitKey, c.limitValue);
    if (c.cause == Cause::ReadOnlyDisk) {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
        receiveDir = folder.file("disk");
        QDir().mkpath(receiveDir);
        if (::mount("tmpfs", receiveDir.toUtf8().constData(), "tmpfs", 0, "size=16m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = receiveDir;
        ASSERT_EQ(QString(), folder.saveSettings("QUENVAR_T", port, receiveDir));
    }
    dlg.reset();  // one service per process: the new dialog's
    dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    testsupport::TempDir outbox;
    rtest::TestObject large = rtest::freshObject();
    large.rows = large.columns = 512;
    large.frames = 4;  // 2 MB of pixels
    const rtest::TestObject small = rtest::freshObject();
    ASSERT_TRUE(rtest::writeObject(large, outbox.file("large.dcm")));
    ASSERT_TRUE(rtest::writeObject(small, outbox.file("small.dcm")));
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    // The folder goes bad while the service runs: another disk in its place, or none.
    switch (c.cause) {
    case Cause::Limit: break;
    case Cause::FolderReplacedByAFile: {
        ASSERT_TRUE(QDir(receiveDir).removeRecursively());
        QFile blocker(receiveDir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        break;
    }
    case Cause::ReadOnlyDisk:
        ASSERT_EQ(0, ::mount(nullptr, receiveDir.toUtf8().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr))
            << std::strerror(errno);
        break;
    case Cause::FileSizeLimit: {
        // No file of the process may pass 1 MB: the large object's write fails, the small one's not.
        ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit));
        struct rlimit limit = fileSizeLimit;
        limit.rlim_cur = 1024 * 1024;
        ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
        limited = true;
        break;
    }
    }
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const auto r = rtest::runTool("storescu", {"-nh", "-aet", "ANGIO_3", "-aec", "QUENVAR_T", "127.0.0.1",
                                               QString::number(port), outbox.file("large.dcm"),
                                               outbox.file("small.dcm")});
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == 2; }, 10000);
    ASSERT_EQ(2, list()->topLevelItemCount()) << r.output.toStdString();
    const QString refusal = QString("拒收（来自 ANGIO_3）：%1").arg(QString::fromUtf8(c.reason));
    QTreeWidgetItem* first = list()->topLevelItem(1);
    EXPECT_EQ(refusal, first->text(0));
    const QDateTime at = QDateTime::fromString(first->text(1).left(10) + first->text(1).mid(14), "yyyy-MM-ddHH:mm:ss");
    EXPECT_TRUE(at >= before && at <= QDateTime::currentDateTime()) << first->text(1).toStdString();
    EXPECT_NE(QString("0"), first->text(2));
    EXPECT_EQ(QColor(0xC0, 0, 0), first->foreground(0).color());
    QTreeWidgetItem* next = list()->topLevelItem(0);
    if (c.nextStored) {
        EXPECT_TRUE(next->text(0).endsWith(".dcm")) << next->text(0).toStdString();
        EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
    } else {
        EXPECT_EQ(refusal, next->text(0));
        EXPECT_EQ(0, rtest::count(folder.database(), "dcmImage"));
    }
    auto* pane = dlg->findChild<QLabel*>("refusalPane");
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(pane->text().endsWith(" " + refusal)) << pane->text().toStdString();
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, Refusal, ::testing::ValuesIn(kRefusals), [](const auto& i) { return std::string(i.param.name); });

// A peer whose association the service aborted for its command (no object came) is listed in red
// with its AE title and why.
TEST_F(Dialog, PeerCutOffForItsCommandIsListedWithSenderAndReason) {
    const int32_t refused = FERROLINK_STATUS_REFUSED;
    const DicomAttributeTable nothing{};
    ReceivedFileNotice n{};
    n.attributes = &nothing;
    n.threadNumber = 4711;
    qstrncpy(n.callingAeTitle, "RAWPEER", sizeof n.callingAeTitle);
    n.refusal = FERROLINK_REFUSED_COMMAND_TOO_LARGE;
    EXPECT_EQ(0, dlg->OnImageReceived(&refused, &n));
    ASSERT_EQ(1, list()->topLevelItemCount());
    QTreeWidgetItem* row = list()->topLevelItem(0);
    EXPECT_EQ("拒收（来自 RAWPEER）：命令超过 64 KB 或格式不符，已中止该连接", row->text(0).toStdString());
    EXPECT_EQ(QString("4711"), row->text(2));
    EXPECT_EQ(QColor(0xC0, 0, 0), row->foreground(0).color());
    EXPECT_EQ(0, rtest::count(folder.database(), "dcmImage"));
}

// The refusal's words for each reason the receive folder is not there, as the list shows them.
QString refusalText(const char* ae, int32_t reason, const QString& receiveDir) {
    static const std::map<int32_t, const char*> kWords = {
        {FERROLINK_REFUSED_DISK_GONE, "接收文件夹所在的磁盘未接上（%1），接上后自动继续接收"},
        {FERROLINK_REFUSED_FOLDER_GONE, "接收文件夹已被删除（%1），放回后自动继续接收，或在参数设置中改用新文件夹"},
        {FERROLINK_REFUSED_UNMARKED, "接收文件夹没有接收标记（%1），接回原磁盘后自动继续，或在参数设置中改用它"},
        {FERROLINK_REFUSED_MARK_CHANGED, "接收文件夹的标记已更改（%1），接回原磁盘后自动继续，或在参数设置中改用它"},
        {FERROLINK_REFUSED_NOT_IN_USE, "接收文件夹尚未启用（%1），接上其磁盘后重新开始接收，或在参数设置中保存"},
    };
    const auto words = kWords.find(reason);
    if (words == kWords.end()) return QString();
    return QString("拒收（来自 %1）：").arg(ae) + QString::fromUtf8(words->second).arg(receiveDir);
}

// The receive folder's disk is not there (a USB disk pulled, a share dropped, a disk not mounted
// yet after a reboot), with the folder below its mount point or at it: unmounted while the service
// is idle, or already when receiving starts after images were received into the folder. No object
// is answered Success while it is gone, each is listed in red as such, nothing is made or written
// on the disk under the mount point; once the disk is back at its place, whatever loop device it
// comes back as and whatever its file system, receiving goes on without a restart and every row
// names a file that is there.
struct DroppedDiskCase {
    const char* name;
    const char* fileSystem;
    bool atMountPoint;
    bool startedWhileGone;  // receiving started again (a new dialog) while the disk is not there
    bool anotherDevice;     // the disk comes back on another loop device
};
void PrintTo(const DroppedDiskCase& c, std::ostream* os) { *os << c.name; }
const DroppedDiskCase kDroppedDisks[] = {
    {"below_the_mount_point", "ext4", false, false, false},
    {"at_the_mount_point", "ext4", true, false, false},
    {"started_before_the_disk_below_the_mount_point", "ext4", false, true, false},
    {"started_before_the_disk_at_the_mount_point", "ext4", true, true, false},
    {"xfs_back_on_another_device", "xfs", false, false, true},
    {"ntfs_back_on_another_device", "ntfs", false, false, true},
    {"xfs_at_the_mount_point_back_on_another_device", "xfs", true, false, true},
};
class DroppedDisk : public Dialog, public ::testing::WithParamInterface<DroppedDiskCase> {};

TEST_P(DroppedDisk, IsRefusedWhileGoneAndReceivedOnOnceBack) {
    const DroppedDiskCase& c = GetParam();
    rtest::LoopDisk disk(32, c.fileSystem);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const QString receiveDir = c.atMountPoint ? disk.mountPoint() : disk.mountPoint() + "/dicom";
    ASSERT_EQ(QString(), folder.saveSettings("QUENVAR_T", port, receiveDir));
    ini::writeValue(folder.file("options.ini"), "input", "FreeSpaceReserveMB", "1");  // a small disk
    dlg.reset();  // one service per process: the new dialog's
    dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    testsupport::TempDir outbox;
    QStringList before, during;
    for (int i = 0; i < 7; ++i) {
        rtest::TestObject o = rtest::freshObject();
        o.patientId = "P" + std::to_string(i);
        (i < 2 ? before : during) << outbox.file(QString("%1.dcm").arg(i));
        ASSERT_TRUE(rtest::writeObject(o, i < 2 ? before.last() : during.last()));
    }
    const auto send = [&](const QStringList& files) {
        return rtest::runTool("storescu", QStringList{"-v", "-nh", "-aet", "ANGIO_3", "-aec", "QUENVAR_T",
                                                      "127.0.0.1", QString::number(port)} + files);
    };
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    const auto first = send(before);
    ASSERT_EQ(2, first.output.count("Received Store Response (Success)")) << first.output.toStdString();
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == 2; }, 10000);

    if (c.startedWhileGone) dlg.reset();
    const QString device = disk.device();
    ASSERT_TRUE(disk.unmount()) << "an idle receiver kept the disk busy: " << disk.why().toStdString();
    if (c.startedWhileGone) {
        dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
        ASSERT_TRUE(rtest::startReceiving(*dlg));
        ASSERT_TRUE(dlg->serviceRunning()) << "receiving starts and waits for the disk";
    }
    const int listed = c.startedWhileGone ? 0 : 2;
    const auto gone = send(during);
    EXPECT_EQ(0, gone.output.count("Received Store Response (Success)")) << gone.output.toStdString();
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == listed + 5; }, 10000);
    ASSERT_EQ(listed + 5, list()->topLevelItemCount());
    const QString refusal = refusalText("ANGIO_3", FERROLINK_REFUSED_DISK_GONE, receiveDir);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(refusal, list()->topLevelItem(i)->text(0));
        EXPECT_EQ(QColor(0xC0, 0, 0), list()->topLevelItem(i)->foreground(0).color());
    }
    EXPECT_TRUE(QDir(disk.mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "written on the disk under the mount point: "
        << rtest::filesBelow(disk.mountPoint()).join(' ').toStdString();
    EXPECT_EQ(2, rtest::count(folder.database(), "dcmImage"));
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());

    ASSERT_TRUE(disk.mount(c.anotherDevice)) << disk.why().toStdString();
    if (c.anotherDevice) {
        EXPECT_NE(device, disk.device());
    }
    const auto back = send(during);
    EXPECT_EQ(5, back.output.count("Received Store Response (Success)")) << back.output.toStdString();
    EXPECT_EQ(7, rtest::count(folder.database(), "dcmImage"));
    for (const auto& row : rtest::query(folder.database(),
                                        "SELECT Modality, PatientID, SeriesNumber, SOPInstanceUID FROM dcmImage")) {
        const auto file = ferrolink::receivePath(receiveDir.toStdString(), row[0].toString().toStdString(),
                                                 row[1].toString().toStdString(), row[2].toString().toStdString(),
                                                 row[3].toString().toStdString());
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(std::filesystem::is_regular_file(*file)) << "a row names a file that is not there: " << *file;
    }
    rtest::stopReceiving(*dlg);
}

INSTANTIATE_TEST_SUITE_P(, DroppedDisk, ::testing::ValuesIn(kDroppedDisks),
                         [](const auto& i) { return std::string(i.param.name); });

// Saves the receive folder in 参数设置, as a user does, while the dialog is stopped; returns the
// messages the dialog showed.
QList<dialogs::MessageRecord> saveInSettings(CQuenvarDlg& dlg, const QString& receiveDir) {
    dialogs::setModalRunner([&](QWidget* w) {
        auto* s = qobject_cast<CSettingsDlg*>(w);
        if (!s) return int(QDialog::Rejected);
        s->findChild<QLineEdit*>("dirEdit")->setText(receiveDir);
        s->accept();
        return s->result();
    });
    dlg.findChild<QPushButton*>("settingsButton")->click();
    dialogs::setModalRunner(nullptr);
    return dialogs::takeShownMessages();
}

// What stands at the receive folder's place on real disks, after the service started with it in
// use: the receiver remembers the mark of the folder it took into use and receives only into the
// folder that carries it, within a run and after a restart alike. Every object is refused while
// another folder or disk, or none, is there, listed with words that say which case it is and what
// brings receiving back, and nothing is made, marked or written there; done that (the disk or the
// mark back, or the folder at the place taken into use in 参数设置), receiving goes on.
enum class Change {
    RemovedByHand, FreshDiskAtItsPlace, FoldersLeftUnderTheEmptyMountPoint, EveryStudyDeletedAndTheDiskAway,
    NewEmptyDiskWithTheFolderMadeByHand, AnotherNtfsDiskOnTheSameLoopDevice, MarkRemoved, MarkEmptied,
    MarkOverwritten
};
enum class WayBack { Settings, OwnDiskBack, MarkBack };
struct PlaceCase {
    const char* name;
    Change change;
    const char* fileSystem;  // of the folder's own disk
    bool atMountPoint;       // the folder is the top of its disk
    bool restarted;          // receiving started again (a new dialog) once its place changed
    int32_t reason;
    WayBack back;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
#define PLACE_CASES(name, change, fs, top, reason, back)                                                     \
    {name, Change::change, fs, top, false, reason, WayBack::back},                                        \
    {name "_after_a_restart", Change::change, fs, top, true, reason, WayBack::back}
const PlaceCase kPlaces[] = {
    PLACE_CASES("removed_by_hand", RemovedByHand, "ext4", false, FERROLINK_REFUSED_FOLDER_GONE, Settings),
    PLACE_CASES("fresh_disk_at_its_place", FreshDiskAtItsPlace, "ext4", true, FERROLINK_REFUSED_UNMARKED, Settings),
    PLACE_CASES("folders_left_under_the_empty_mount_point", FoldersLeftUnderTheEmptyMountPoint, "xfs", true,
                FERROLINK_REFUSED_DISK_GONE, OwnDiskBack),
    PLACE_CASES("every_study_deleted_and_the_disk_away", EveryStudyDeletedAndTheDiskAway, "ext4", false,
                FERROLINK_REFUSED_DISK_GONE, OwnDiskBack),
    PLACE_CASES("new_empty_disk_with_the_folder_made_by_hand", NewEmptyDiskWithTheFolderMadeByHand, "xfs", false,
                FERROLINK_REFUSED_UNMARKED, Settings),
    PLACE_CASES("another_ntfs_disk_on_the_same_loop_device", AnotherNtfsDiskOnTheSameLoopDevice, "ntfs", false,
                FERROLINK_REFUSED_UNMARKED, OwnDiskBack),
    PLACE_CASES("mark_removed", MarkRemoved, "ext4", false, FERROLINK_REFUSED_UNMARKED, MarkBack),
    PLACE_CASES("mark_emptied", MarkEmptied, "xfs", true, FERROLINK_REFUSED_MARK_CHANGED, MarkBack),
    PLACE_CASES("mark_overwritten", MarkOverwritten, "ntfs", false, FERROLINK_REFUSED_MARK_CHANGED, MarkBack),
};
#undef PLACE_CASES
class FolderAtItsPlace : public Dialog, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(FolderAtItsPlace, IsReceivedIntoOnlyWhileItCarriesTheMarkTakenIntoUse) {
    const PlaceCase& c = GetParam();
    auto own = std::make_unique<rtest::LoopDisk>(32, c.fileSystem);
    if (!own->ok()) GTEST_SKIP() << own->why().toStdString();
    std::unique_ptr<rtest::LoopDisk> other;
    const QString receiveDir = c.atMountPoint ? own->mountPoint() : own->mountPoint() + "/dicom";
    ini::writeValue(folder.file("options.ini"), "input", "FreeSpaceReserveMB", "1");  // a small disk
    dlg.reset();  // one service per process: the new dialog's
    dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    ASSERT_TRUE(saveInSettings(*dlg, receiveDir).isEmpty());
    testsupport::TempDir outbox;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << outbox.file(QString("%1.dcm").arg(i));
        ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), files.last()));
    }
    const auto send = [&](const QString& file) {
        return rtest::runTool("storescu", {"-v", "-nh", "-aet", "ANGIO_3", "-aec", "QUENVAR_T", "127.0.0.1",
                                           QString::number(port), file});
    };
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    ASSERT_TRUE(dlg->serviceRunning());
    ASSERT_EQ(1, send(files[0]).output.count("Received Store Response (Success)"));
    const QString markFile = receiveDir + "/.receive-folder-id";
    QFile f(markFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray mark = f.readAll();
    f.close();

    // Its place changed.
    const auto otherDiskAtItsPlace = [&](const char* fileSystem) {
        other = std::make_unique<rtest::LoopDisk>(32, fileSystem);
        return other->ok() && other->unmount() && other->mount(false, own->mountPoint());
    };
    switch (c.change) {
    case Change::RemovedByHand: ASSERT_TRUE(QDir(receiveDir).removeRecursively()); break;
    case Change::FreshDiskAtItsPlace:
        ASSERT_TRUE(own->unmount()) << own->why().toStdString();
        ASSERT_TRUE(otherDiskAtItsPlace("ext4")) << other->why().toStdString();
        break;
    case Change::FoldersLeftUnderTheEmptyMountPoint:
        ASSERT_TRUE(own->unmount()) << own->why().toStdString();
        ASSERT_TRUE(QDir().mkpath(receiveDir + "/CT/P7/1"));  // an interrupted copy onto the disk
        break;
    case Change::EveryStudyDeletedAndTheDiskAway: {
        // As 删除 in Vastrel: the image rows go, kept as deleted, and their files.
        db::Connection connection;
        ASSERT_FALSE(connection.open(folder.database()).has_value());
        ASSERT_FALSE(connection.exec("insert or replace into DeletedImage select SOPInstanceUID, Revision from dcmImage"));
        ASSERT_FALSE(connection.exec("delete from dcmImage"));
        for (const QString& file : rtest::filesBelow(receiveDir)) {
            if (file.endsWith(".dcm")) {
                ASSERT_TRUE(QFile::remove(receiveDir + "/" + file));
            }
        }
        ASSERT_TRUE(own->unmount()) << own->why().toStdString();
        break;
    }
    case Change::NewEmptyDiskWithTheFolderMadeByHand:
        ASSERT_TRUE(own->unmount()) << own->why().toStdString();
        ASSERT_TRUE(otherDiskAtItsPlace("ext4")) << other->why().toStdString();
        ASSERT_TRUE(QDir().mkpath(receiveDir));
        break;
    case Change::AnotherNtfsDiskOnTheSameLoopDevice: {
        const QString device = own->device();
        ASSERT_TRUE(own->unmount()) << own->why().toStdString();
        other = std::make_unique<rtest::LoopDisk>(32, "ntfs");
        ASSERT_TRUE(other->ok()) << other->why().toStdString();
        ASSERT_TRUE(QDir().mkpath(other->mountPoint() + "/dicom"));
        ASSERT_TRUE(other->unmount() && other->mount(false, own->mountPoint())) << other->why().toStdString();
        // Most often the loop device the folder's own disk had, as a USB disk plugged in after another.
        RecordProperty("same_loop_device", other->device() == device ? "yes" : "no");
        break;
    }
    case Change::MarkRemoved: ASSERT_TRUE(QFile::remove(markFile)); break;
    case Change::MarkEmptied: ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)); f.close(); break;
    case Change::MarkOverwritten:
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("0123456789abcdef0123456789abcdef\n");
        f.close();
        break;
    }
    // Every name around its place, hidden ones and folders too.
    const auto around = [&] {
        QStringList names;
        const QString place = QFileInfo(own->mountPoint()).path();
        QDirIterator it(place, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) names << QDir(place).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    const QStringList placeBefore = around();
    if (c.restarted) {
        dlg.reset();
        dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
        ASSERT_TRUE(rtest::startReceiving(*dlg));
        ASSERT_TRUE(dlg->serviceRunning()) << "receiving starts and waits for its folder";
    }
    const int listed = c.restarted ? 1 : 2;
    const auto refused = send(files[1]);
    EXPECT_EQ(0, refused.output.count("Received Store Response (Success)")) << refused.output.toStdString();
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == listed; }, 10000);
    ASSERT_EQ(listed, list()->topLevelItemCount());
    EXPECT_EQ(refusalText("ANGIO_3", c.reason, receiveDir), list()->topLevelItem(0)->text(0));
    EXPECT_EQ(placeBefore, around()) << "something was made, marked or written in its place";

    // What the words say, done.
    int stored = c.change == Change::EveryStudyDeletedAndTheDiskAway ? 0 : 1;
    switch (c.back) {
    case WayBack::Settings:
        ASSERT_TRUE(rtest::stopReceiving(*dlg));
        ASSERT_TRUE(saveInSettings(*dlg, receiveDir).isEmpty());
        ASSERT_TRUE(rtest::startReceiving(*dlg));
        stored = 0;  // in the folder taken into use now
        break;
    case WayBack::OwnDiskBack:
        if (other) {
            ASSERT_TRUE(other->unmount()) << other->why().toStdString();
        }
        if (c.change == Change::FoldersLeftUnderTheEmptyMountPoint) {
            ASSERT_TRUE(QDir(receiveDir + "/CT").removeRecursively());
        }
        ASSERT_TRUE(own->mount()) << own->why().toStdString();
        break;
    case WayBack::MarkBack:
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mark);
        f.close();
        break;
    }
    const auto back = send(files[2]);
    EXPECT_EQ(1, back.output.count("Received Store Response (Success)")) << back.output.toStdString();
    EXPECT_EQ(stored + 1, rtest::filesBelow(receiveDir).filter(".dcm").size())
        << rtest::filesBelow(receiveDir).join(' ').toStdString();
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());
    rtest::stopReceiving(*dlg);
}

INSTANTIATE_TEST_SUITE_P(, FolderAtItsPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& i) { return std::string(i.param.name); });

// 参数设置 takes the folder at the path into use, and only there: a missing folder is made when its
// parent is there and never else (an automounter's folder of a disk not plugged in), with words that
// say so; a folder with a mark (a copy) keeps it. A setting written by hand, never taken into use,
// receives nothing until it is saved there, and nothing is made for it.
enum class Saved { MissingWithItsParent, MissingParent, ACopyWithItsMark, WrittenByHand };
struct SaveCase {
    const char* name;
    Saved saved;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
const SaveCase kSaves[] = {
    {"missing_with_its_parent", Saved::MissingWithItsParent},
    {"missing_parent", Saved::MissingParent},
    {"a_copy_with_its_mark", Saved::ACopyWithItsMark},
    {"written_by_hand", Saved::WrittenByHand},
};
class SettingsTakeIntoUse : public Dialog, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsTakeIntoUse, OnlyTheFolderAtThePath) {
    const SaveCase& c = GetParam();
    testsupport::TempDir media;
    QString receiveDir = media.file("recv");
    if (c.saved == Saved::MissingParent) receiveDir = media.file("root/USBDISK/dicom");
    if (c.saved == Saved::ACopyWithItsMark) {
        ASSERT_TRUE(rtest::startReceiving(*dlg));  // the program's own folder, taken into use at its first start
        ASSERT_TRUE(rtest::stopReceiving(*dlg));
        ASSERT_EQ(0, rtest::runTool("cp", {"-a", folder.receiveDir(), receiveDir}).exitCode);
    }
    QByteArray markBefore;
    if (QFile f(receiveDir + "/.receive-folder-id"); f.open(QIODevice::ReadOnly)) markBefore = f.readAll();
    const QString iniBefore = ini::readValue(folder.file("options.ini"), "input", "dir", 255);
    QList<dialogs::MessageRecord> shown;
    if (c.saved == Saved::WrittenByHand) {
        ASSERT_TRUE(QDir().mkpath(receiveDir));
        folder.writeSettings("QUENVAR_T", port, receiveDir);
        dlg.reset();
        dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    } else {
        shown = saveInSettings(*dlg, receiveDir);
    }
    testsupport::TempDir outbox;
    ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), outbox.file("a.dcm")));
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    const auto r = rtest::runTool("storescu", {"-v", "-nh", "-aet", "ANGIO_3", "-aec", "QUENVAR_T", "127.0.0.1",
                                               QString::number(port), outbox.file("a.dcm")});
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == 1; }, 10000);
    switch (c.saved) {
    case Saved::MissingWithItsParent:
    case Saved::ACopyWithItsMark:
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(1, r.output.count("Received Store Response (Success)")) << r.output.toStdString();
        EXPECT_EQ(1, rtest::filesBelow(receiveDir).filter(QRegularExpression("\\.dcm$")).size());
        if (c.saved == Saved::ACopyWithItsMark) {
            QFile f(receiveDir + "/.receive-folder-id");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(markBefore, f.readAll()) << "the copy's mark was not kept";
        }
        break;
    case Saved::MissingParent:
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QString("接收目录的上一级文件夹（%1）不存在，未保存。请先接上该磁盘或建立上一级文件夹，或选择其他目录。")
                      .arg(media.file("root/USBDISK")),
                  shown[0].text);
        EXPECT_EQ(iniBefore, ini::readValue(folder.file("options.ini"), "input", "dir", 255)) << "saved all the same";
        EXPECT_FALSE(QFileInfo::exists(media.file("root"))) << "a missing parent was made";
        // Receiving goes on into the folder in use.
        EXPECT_EQ(1, r.output.count("Received Store Response (Success)")) << r.output.toStdString();
        break;
    case Saved::WrittenByHand:
        EXPECT_EQ(0, r.output.count("Received Store Response (Success)")) << r.output.toStdString();
        ASSERT_EQ(1, list()->topLevelItemCount());
        EXPECT_EQ(refusalText("ANGIO_3", FERROLINK_REFUSED_NOT_IN_USE, receiveDir), list()->topLevelItem(0)->text(0));
        EXPECT_FALSE(QFileInfo::exists(receiveDir + "/.receive-folder-id")) << "taken into use without the user";
        break;
    }
    rtest::stopReceiving(*dlg);
}

INSTANTIATE_TEST_SUITE_P(, SettingsTakeIntoUse, ::testing::ValuesIn(kSaves),
                         [](const auto& i) { return std::string(i.param.name); });

// What is not a regular file under the name of the receive folder's mark or of a note (a FIFO, a
// link to a device) is read as no mark or no note, without waiting: the start goes on, and so does
// each object.
enum class Stranger { FifoAsANote, FifoAsTheMark, LinkToADeviceAsTheMark };
struct StrangerCase {
    const char* name;
    Stranger what;
    int32_t reason;  // of the next object; 0: stored
};
void PrintTo(const StrangerCase& c, std::ostream* os) { *os << c.name; }
const StrangerCase kStrangers[] = {
    {"fifo_as_a_note", Stranger::FifoAsANote, 0},
    {"fifo_as_the_mark", Stranger::FifoAsTheMark, FERROLINK_REFUSED_MARK_CHANGED},
    {"link_to_a_device_as_the_mark", Stranger::LinkToADeviceAsTheMark, FERROLINK_REFUSED_MARK_CHANGED},
};
class StrangeFile : public Dialog, public ::testing::WithParamInterface<StrangerCase> {
protected:
    void TearDown() override {
        // A reader that waits on a FIFO is let go, so that the dialog can end.
        for (const QString& fifo : fifos) {
            const int fd = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        Dialog::TearDown();
    }
    QStringList fifos;
};

TEST_P(StrangeFile, IsNeverWaitedOn) {
    const StrangerCase& c = GetParam();
    ASSERT_TRUE(rtest::startReceiving(*dlg));  // the program's own folder taken into use
    ASSERT_TRUE(rtest::stopReceiving(*dlg));
    const QString dir = folder.receiveDir(), mark = dir + "/.receive-folder-id";
    switch (c.what) {
    case Stranger::FifoAsANote: fifos << dir + "/.naming-1-1-1.path"; break;
    case Stranger::FifoAsTheMark: fifos << mark; break;
    case Stranger::LinkToADeviceAsTheMark: break;
    }
    if (c.what != Stranger::FifoAsANote) {
        ASSERT_TRUE(QFile::remove(mark));
    }
    for (const QString& fifo : fifos) {
        ASSERT_EQ(0, ::mkfifo(fifo.toUtf8().constData(), 0644));
    }
    if (c.what == Stranger::LinkToADeviceAsTheMark) {
        ASSERT_TRUE(QFile::link("/dev/zero", mark));
    }
    ASSERT_TRUE(rtest::startReceiving(*dlg, 20000)) << "the start waited";
    ASSERT_TRUE(dlg->serviceRunning());
    testsupport::TempDir outbox;
    ASSERT_TRUE(rtest::writeObject(rtest::freshObject(), outbox.file("a.dcm")));
    const auto r = rtest::runTool("storescu", {"-v", "-nh", "-aet", "ANGIO_3", "-aec", "QUENVAR_T", "127.0.0.1",
                                               QString::number(port), outbox.file("a.dcm")},
                                  30000);
    EXPECT_EQ(c.reason == 0, r.output.contains("Received Store Response (Success)")) << r.output.toStdString();
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == 1; }, 10000);
    ASSERT_EQ(1, list()->topLevelItemCount());
    if (c.reason != 0) {
        EXPECT_EQ(refusalText("ANGIO_3", c.reason, dir), list()->topLevelItem(0)->text(0));
    }
    rtest::stopReceiving(*dlg);
}

INSTANTIATE_TEST_SUITE_P(, StrangeFile, ::testing::ValuesIn(kStrangers),
                         [](const auto& i) { return std::string(i.param.name); });

// A line in less room than it needs gives up, in this order: the middle of the folder (at each of
// its places), the lead, and only then its start; its end stays.
struct FittedCase {
    const char* name;
    int shortBy;  // pixels short of the room the step before needs
    enum { Whole, FolderShortened, LeadLeftOut, StartCut } shown;
};
void PrintTo(const FittedCase& c, std::ostream* os) { *os << c.name; }
const FittedCase kFitted[] = {
    {"room_for_all", 0, FittedCase::Whole},
    {"a_pixel_short", 1, FittedCase::FolderShortened},
    {"no_room_for_the_folder", 1, FittedCase::LeadLeftOut},
    {"no_room_for_the_words", 1, FittedCase::StartCut},
};
class Fitted : public ::testing::TestWithParam<FittedCase> {};

TEST_P(Fitted, KeepsTheEnd) {
    const FittedCase& c = GetParam();
    const QFontMetrics fm(QFont("宋体", 9));
    const QString folder = "/media/usb/影像接收/dicom", lead = "12:00:00 ";
    const QString ellipsis(QChar(0x2026));
    const FolderLine line =
        FolderLine([](const QString& f) { return "磁盘未接上（" + f + "），" + f + " 接上后自动继续接收"; }, folder)
            .withLead(lead);
    const QString whole = lead + "磁盘未接上（" + folder + "），" + folder + " 接上后自动继续接收";
    ASSERT_EQ(whole, line.whole());
    const QString bare = "磁盘未接上（" + ellipsis + "），" + ellipsis + " 接上后自动继续接收";
    const int needs[] = {fm.horizontalAdvance(whole), fm.horizontalAdvance(whole),
                         fm.horizontalAdvance(lead + bare), fm.horizontalAdvance(bare)};
    const int width = needs[c.shown] - c.shortBy;
    const QString shown = line.fitted(fm, width);
    EXPECT_LE(fm.horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(" 接上后自动继续接收")) << shown.toStdString();
    switch (c.shown) {
    case FittedCase::Whole: EXPECT_EQ(whole.toStdString(), shown.toStdString()); break;
    case FittedCase::FolderShortened:
    case FittedCase::LeadLeftOut: {
        const QString rest = c.shown == FittedCase::FolderShortened ? shown.mid(lead.size()) : shown;
        EXPECT_EQ(c.shown == FittedCase::FolderShortened, shown.startsWith(lead)) << shown.toStdString();
        EXPECT_TRUE(rest.startsWith("磁盘未接上（")) << shown.toStdString();
        const QStringList parts = rest.mid(6).split("），");
        ASSERT_EQ(2, parts.size()) << shown.toStdString();
        const QString shortened = parts[0];
        EXPECT_TRUE(shortened.contains(ellipsis) && folder.startsWith(shortened.section(ellipsis, 0, 0)) &&
                    folder.endsWith(shortened.section(ellipsis, 1)))
            << shown.toStdString();
        EXPECT_EQ((shortened + " 接上后自动继续接收").toStdString(), parts[1].toStdString()) << "each place alike";
        break;
    }
    case FittedCase::StartCut: EXPECT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(, Fitted, ::testing::ValuesIn(kFitted), [](const auto& i) { return std::string(i.param.name); });

// A refusal names a long receive folder: its row shows the whole line as the tip of every column,
// and the status bar, whose pane is narrower than the line, shortens the folder in its middle, then
// leaves out the time, and only then cuts the line at its start, so that the words that say what
// brings receiving back stay whole; its tip is the whole line. A line that fits is shown whole.
// The window keeps its size.
struct LongLineCase {
    const char* name;
    int32_t reason;
    const char* wayOut;        // the words the line ends with
    bool whatHappenedShown;  // the words before the folder fit beside the way out
};
void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }
const LongLineCase kLongLines[] = {
    {"disk_gone", FERROLINK_REFUSED_DISK_GONE, "接上后自动继续接收", true},
    {"folder_gone", FERROLINK_REFUSED_FOLDER_GONE, "放回后自动继续接收，或在参数设置中改用新文件夹", true},
    {"unmarked", FERROLINK_REFUSED_UNMARKED, "接回原磁盘后自动继续，或在参数设置中改用它", true},
    {"mark_changed", FERROLINK_REFUSED_MARK_CHANGED, "接回原磁盘后自动继续，或在参数设置中改用它", true},
    {"not_in_use", FERROLINK_REFUSED_NOT_IN_USE, "接上其磁盘后重新开始接收，或在参数设置中保存", true},
    {"no_folder_named", FERROLINK_REFUSED_TOO_LARGE, "图像大于接收上限 4096 MB", true},
};
class RefusalLine : public Dialog, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(RefusalLine, ShowsWhatBringsReceivingBackAndTheWholeLineAsItsTip) {
    const LongLineCase& c = GetParam();
    QString receiveDir = folder.path();
    while (receiveDir.size() < 150) receiveDir += "/影像接收目录-2024";
    receiveDir += "/dicom";
    ASSERT_TRUE(QDir().mkpath(receiveDir));
    ASSERT_EQ(QString(), folder.saveSettings("QUENVAR_T", port, receiveDir));
    dlg = std::make_unique<CQuenvarDlg>(folder.path(), recorder);
    const QSize size = dlg->size();
    dlg->show();
    ASSERT_TRUE(rtest::startReceiving(*dlg));
    ASSERT_TRUE(dlg->serviceRunning());

    const int32_t status = FERROLINK_STATUS_REFUSED;
    ReceivedFileNotice notice{};
    const rtest::Attributes a = rtest::freshAttributes();
    const DicomAttributeTable table = a.table();
    notice.attributes = &table;
    notice.threadNumber = 7;
    qstrncpy(notice.callingAeTitle, "ANGIO_3", sizeof notice.callingAeTitle);
    notice.refusal = c.reason;
    EXPECT_EQ(0, dlg->OnImageReceived(&status, &notice));
    ASSERT_TRUE(rtest::pumpUntil([&] { return list()->topLevelItemCount() == 1; }, 5000));

    const bool namesFolder = c.reason != FERROLINK_REFUSED_TOO_LARGE;
    const QString line = namesFolder ? refusalText("ANGIO_3", c.reason, receiveDir)
                                     : QString("拒收（来自 ANGIO_3）：图像大于接收上限 4096 MB");
    QTreeWidgetItem* row = list()->topLevelItem(0);
    ASSERT_EQ(line.toStdString(), row->text(0).toStdString());
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(line.toStdString(), row->toolTip(column).toStdString()) << "column " << column;

    auto* pane = dlg->findChild<QLabel*>("refusalPane");
    ASSERT_TRUE(pane);
    rtest::pumpUntil([] { return false; }, 100);  // laid out
    const QString whole = row->text(1).section(' ', -1) + " " + line;
    const QString shown = pane->text();
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(whole.toStdString(), pane->toolTip().toStdString());
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(shown), pane->contentsRect().width())
        << shown.toStdString() << " in " << pane->contentsRect().width() << " pixels";
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.wayOut))) << "the way out is cut: " << shown.toStdString();
    if (!namesFolder) {
        EXPECT_EQ(whole.toStdString(), shown.toStdString());
    } else {
        EXPECT_FALSE(shown.contains(receiveDir)) << shown.toStdString();
        // The words before the folder, whole where they fit; the folder after them shortened in its middle.
        const QString before = line.left(line.indexOf(receiveDir));
        const qsizetype at = shown.indexOf(before);
        EXPECT_EQ(c.whatHappenedShown, at >= 0) << shown.toStdString();
        if (at >= 0) {
            EXPECT_TRUE(whole.startsWith(shown.left(at))) << shown.toStdString();
            const QString rest = shown.mid(at + before.size());
            const QStringList ends = rest.left(rest.indexOf(QChar(0xFF09))).split(QChar(0x2026));
            ASSERT_EQ(2, ends.size()) << shown.toStdString();
            EXPECT_TRUE(receiveDir.startsWith(ends[0]) && receiveDir.endsWith(ends[1])) << shown.toStdString();
        }
    }
    EXPECT_EQ(size, dlg->size());
    rtest::stopReceiving(*dlg);
}

INSTANTIATE_TEST_SUITE_P(, RefusalLine, ::testing::ValuesIn(kLongLines),
                         [](const auto& i) { return std::string(i.param.name); });

struct SysCommandCase {
    const char* name;
    unsigned id;
    bool opensAbout;
};
const SysCommandCase kSysCommands[] = {
    {"about", 0x10, true},
    {"aboutLowBitsIgnored", 0x1F, true},
    {"other", 0x20, false},
    {"close", 0xF060, false},
};
class DialogSysCommand : public Dialog, public ::testing::WithParamInterface<SysCommandCase> {};

TEST_P(DialogSysCommand, OpensTheAboutBoxModally) {
    QStringList seen;
    dialogs::setModalRunner([&](QWidget* w) {
        seen << w->objectName() << w->windowTitle();
        for (const char* label : {"version"}) seen << w->findChild<QLabel*>(label)->text();
        EXPECT_FALSE(w->findChild<QLabel*>("icon")->pixmap().isNull());
        EXPECT_EQ(QString("确定"), w->findChild<QPushButton*>("okButton")->text());
        return int(QDialog::Accepted);
    });
    dlg->OnSysCommand(GetParam().id);
    if (GetParam().opensAbout)
        EXPECT_EQ((QStringList{"CAboutDlg", "关于 Quenvar", "Quenvar 1.0 版"}), seen);
    else
        EXPECT_TRUE(seen.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, DialogSysCommand, ::testing::ValuesIn(kSysCommands),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Dialog, SystemMenuOffersTheAboutBox) {
    auto* menu = dlg->findChild<QMenu*>("systemMenu");
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_EQ(2, actions.size());
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(QString("关于 Quenvar(&A)..."), actions[1]->text());
    int opened = 0;
    dialogs::setModalRunner([&](QWidget* w) {
        opened += w->objectName() == "CAboutDlg";
        return int(QDialog::Accepted);
    });
    actions[1]->trigger();
    EXPECT_EQ(1, opened);
}

// The stop empties the list, and the status bar's refusal goes with the rows it belonged to.
TEST_F(Dialog, StopEmptiesTheList) {
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    notify(FERROLINK_STATUS_STORED, rtest::freshAttributes(), "/r/x.dcm", 1);
    const int32_t refused = FERROLINK_STATUS_REFUSED;
    ReceivedFileNotice notice{};
    const rtest::Attributes a = rtest::freshAttributes();
    const DicomAttributeTable table = a.table();
    notice.attributes = &table;
    notice.refusal = FERROLINK_REFUSED_DISK_GONE;
    dlg->OnImageReceived(&refused, &notice);
    ASSERT_EQ(2, list()->topLevelItemCount());
    auto* pane = dlg->findChild<QLabel*>("refusalPane");
    ASSERT_TRUE(pane);
    ASSERT_FALSE(pane->isHidden());
    rtest::stopReceiving(*dlg);
    EXPECT_EQ(0, list()->topLevelItemCount());
    EXPECT_TRUE(pane->isHidden()) << "still in the status bar: " << pane->text().toStdString();
}

// The callback as a receiving thread makes it, without any event processing on the dialog's thread.
int32_t callFromReceivingThread(const rtest::Attributes& a, const char* file) {
    const DicomAttributeTable t = a.table();
    ReceivedFileNotice n{};
    n.attributes = &t;
    qstrncpy(n.fileName, file, sizeof n.fileName);
    const int32_t stored = FERROLINK_STATUS_STORED;
    int32_t result = -1;
    std::thread worker([&] { result = ReceiveService::StoreScpCallback(&stored, &n); });
    worker.join();
    return result;
}

// A receiving thread records its object itself; the list gets the row on the dialog's thread,
// and once the dialog is gone the callback fails.
TEST_F(Dialog, ReceivingThreadRecordsAndTheListFollows) {
    EXPECT_EQ(0, callFromReceivingThread(rtest::freshAttributes(), "/r/cb.dcm"));
    EXPECT_EQ(1, rtest::count(folder.database(), "dcmImage"));
    EXPECT_EQ(0, list()->topLevelItemCount()) << "the row waits for the dialog's thread";
    rtest::pumpUntil([&] { return list()->topLevelItemCount() == 1; }, 5000);
    ASSERT_EQ(1, list()->topLevelItemCount());
    EXPECT_EQ(QString("/r/cb.dcm"), list()->topLevelItem(0)->text(0));
    dlg.reset();
    EXPECT_NE(0, callFromReceivingThread(rtest::freshAttributes(), "/r/late.dcm"));
}

// A row still on its way when a stop empties the list stays out of it.
TEST_F(Dialog, RowOnItsWayWhenStoppedStaysOut) {
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    EXPECT_EQ(0, callFromReceivingThread(rtest::freshAttributes(), "/r/before-stop.dcm"));
    rtest::stopReceiving(*dlg);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, list()->topLevelItemCount());
}

TEST_F(Dialog, ClosingKeepsReceivingMinimisedWithoutTray) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    dlg->show();
    rtest::startReceiving(*dlg);
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isMinimized());
    EXPECT_TRUE(dlg->serviceRunning());
    EXPECT_TRUE(dlg->trayIcon()->isVisible());
    dlg->OnTrayMessage(CQuenvarDlg::kTrayIconId, CQuenvarDlg::WM_LBUTTONDOWN);
    EXPECT_FALSE(dlg->isMinimized());
}

// Every way out removes the icon, stops the service and ends the dialog.
struct EndCase {
    const char* name;
    int key;  // 0: the popup menu's 退出
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
const EndCase kEnds[] = {{"Escape", Qt::Key_Escape}, {"Enter", Qt::Key_Return}, {"ExitItem", 0}};

class DialogEnd : public Dialog, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEnd, RemovesIconAndEnds) {
    dlg->show();
    rtest::startReceiving(*dlg);
    ASSERT_TRUE(dlg->serviceRunning());
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    if (GetParam().key) {
        list()->setFocus();
        QKeyEvent press(QEvent::KeyPress, GetParam().key, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &press);
    } else {
        menuItem("退出")->trigger();
    }
    // The dialog ends once the service is stopped, which its control thread does.
    rtest::pumpUntil([&] { return finished.count() > 0; }, 30000);
    EXPECT_EQ(1, finished.count());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->trayIcon()->isVisible());
    EXPECT_EQ(0, dicom_storescp_isrunning());
}

INSTANTIATE_TEST_SUITE_P(, DialogEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Dialog, EnterOnAButtonPressesIt) {
    dlg->show();
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(button("startButton"), &press);
    rtest::pumpUntil([&] { return !dlg->busy(); }, 30000);
    EXPECT_EQ(0, finished.count());
    EXPECT_TRUE(dlg->serviceRunning());
}

// Settings: OK re-reads the file into the dialog, Cancel keeps the dialog's values.
struct SettingsCase {
    const char* name;
    bool accept;
    bool running;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
const SettingsCase kSettings[] = {
    {"SavedWhileStopped", true, false},
    {"SavedWhileRunning", true, true},
    {"Cancelled", false, false},
};

class DialogSettings : public Dialog, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(DialogSettings, ValuesForTheNextStart) {
    if (GetParam().running) rtest::startReceiving(*dlg);
    const int newPort = rtest::freePort();
    dialogs::setModalRunner([&](QWidget* w) {
        auto* s = qobject_cast<CSettingsDlg*>(w);
        if (!s) return int(QDialog::Rejected);
        s->findChild<QLineEdit*>("aeTitleEdit")->setText("NEW_AE");
        s->findChild<QLineEdit*>("portEdit")->setText(QString::number(newPort));
        if (!GetParam().accept) return int(QDialog::Rejected);
        s->accept();
        return s->result();
    });
    if (GetParam().running)
        dlg->popupMenu()->actions()[3]->trigger();
    else
        button("settingsButton")->click();
    const ReceiverSettings s = dlg->settings();
    EXPECT_EQ(QString(GetParam().accept ? "NEW_AE" : "QUENVAR_T"), s.aeTitle);
    EXPECT_EQ(GetParam().accept ? newPort : port, s.port);
    EXPECT_EQ(GetParam().running, dlg->serviceRunning());
}

INSTANTIATE_TEST_SUITE_P(, DialogSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& i) { return std::string(i.param.name); });

// Start-up of the program.
class QuenvarStartup : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
    }
    void TearDown() override { dialogs::setAnswerer(nullptr); }
    CQuenvarApp::Options options(const QString& folder) {
        return {.programFolder = folder, .instanceName = instance, .windowTitle = window,
                .notifyWindow = rtest::uniqueName("NoVastrel")};
    }
    QString instance = rtest::uniqueName("QuenvarT");
    QString window = rtest::uniqueName("DlgT");
};

TEST_F(QuenvarStartup, MissingDatabaseEndsWithMessage) {
    rtest::ProgramFolder empty(false);
    CQuenvarApp app(options(empty.path()));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(nullptr, app.dialog());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("数据库连接失败，确认数据库data.mdb是否在当前路径下!"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
    EXPECT_EQ(QString("Quenvar"), shown[0].title);
    EXPECT_FALSE(QFile::exists(empty.database())) << "never created";
}

// A data.mdb of another program: the message says so in Chinese, the database's text after it.
TEST_F(QuenvarStartup, AnotherProgramsDatabaseIsNamedAsSuch) {
    rtest::ProgramFolder folder(false);
    ASSERT_TRUE(testsupport::writeForeignDatabase(folder.database()));
    CQuenvarApp app(options(folder.path()));
    EXPECT_FALSE(app.InitInstance());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    const QStringList lines = shown[0].text.split('\n');
    ASSERT_EQ(3, lines.size()) << shown[0].text.toStdString();
    EXPECT_EQ(QString("数据库连接失败，确认数据库data.mdb是否在当前路径下!"), lines[0]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("不是本系统的数据库"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("no such table"))) << lines[2].toStdString();
    EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
    EXPECT_EQ(QString("Quenvar"), shown[0].title);
}

TEST_F(QuenvarStartup, SecondCopyShowsTheFirstAndEnds) {
    rtest::ProgramFolder first;
    CQuenvarApp app(options(first.path()));
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.dialog()->isVisible());
    app.dialog()->close();
    ASSERT_TRUE(app.dialog()->isMinimized());

    // The second copy runs on another thread, as another process would, and has no database:
    // it must end before looking for one.
    rtest::ProgramFolder second(false);
    std::atomic<int> started{-1};
    std::thread copy([&] {
        CQuenvarApp other(options(second.path()));
        started = other.InitInstance() ? 1 : 0;
    });
    rtest::pumpUntil([&] { return started.load() != -1; }, 10000);
    copy.join();
    EXPECT_EQ(0, started.load());
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());
    EXPECT_TRUE(rtest::pumpUntil([&] { return !app.dialog()->isMinimized(); }, 5000));
    EXPECT_TRUE(app.dialog()->isVisible());
}

}  // namespace
