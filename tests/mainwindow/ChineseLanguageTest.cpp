// Under an English or C locale (the tests run under LANG=C.UTF-8) the workstation started as
// its program starts speaks Chinese: the date picker's calendar and the file dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "MainWindowFixtures.h"
#include "Maintenance.h"
#include "dialogs/StandardDialogs.h"
#include "frmMain.h"

namespace {

using mainwindow::frmMain;

enum class Shown { Calendar, BackupDialog, RestoreDialog };

struct TextCase {
    const char* name;
    Shown shown;
    const char* part;  // a child's object name, "weekdays", "title", "accept" or "reject"
    const char* want;
};

const TextCase kTexts[] = {
    {.name = "calendarMonth", .shown = Shown::Calendar, .part = "qt_calendar_monthbutton", .want = "三月"},
    {.name = "calendarWeekdays", .shown = Shown::Calendar, .part = "weekdays", .want = "周日 周一 周二 周三 周四 周五 周六"},
    {.name = "backupTitle", .shown = Shown::BackupDialog, .part = "title", .want = "备份数据库"},
    {.name = "backupLookIn", .shown = Shown::BackupDialog, .part = "lookInLabel", .want = "查找范围："},
    {.name = "backupFileName", .shown = Shown::BackupDialog, .part = "fileNameLabel", .want = "文件名称(&N)："},
    {.name = "backupFileType", .shown = Shown::BackupDialog, .part = "fileTypeLabel", .want = "文件类型："},
    {.name = "backupSave", .shown = Shown::BackupDialog, .part = "accept", .want = "保存(&S)"},
    {.name = "backupCancel", .shown = Shown::BackupDialog, .part = "reject", .want = "取消"},
    {.name = "restoreOpen", .shown = Shown::RestoreDialog, .part = "accept", .want = "打开(&O)"},
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

QString textOf(QWidget* top, const QString& part) {
    if (part == QLatin1String("title")) return top->windowTitle();
    if (part == QLatin1String("weekdays")) {
        const QAbstractItemModel* m = top->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))->model();
        QStringList days;
        for (int c = 0; c < m->columnCount(); ++c) days << m->index(0, c).data().toString();
        return days.join(QLatin1Char(' '));
    }
    if (part == QLatin1String("accept") || part == QLatin1String("reject")) {
        const auto role = part == QLatin1String("accept") ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole;
        auto* box = top->findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role) return b->text();
        return {};
    }
    if (auto* l = top->findChild<QLabel*>(part)) return l->text();
    if (auto* b = top->findChild<QAbstractButton*>(part)) return b->text();
    return QStringLiteral("<no %1>").arg(part);
}

class ChineseTexts : public ::testing::TestWithParam<TextCase> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(dialogs::useChineseLanguage()) << "qtbase_zh_CN.qm is not installed"; }
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), 1);
        fx.answerWith(dialogs::Answer::Ok);
    }
    void TearDown() override {
        dialogs::setModalRunner(nullptr);
        delete w;
    }
    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
};

TEST_P(ChineseTexts, ReadAsTheUsersWrite) {
    const TextCase& c = GetParam();
    ASSERT_EQ("C.UTF-8", qgetenv("LANG").toStdString()) << "run under the test environment";
    w = new frmMain;
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QString shown;
    if (c.shown == Shown::Calendar) {
        QDateEdit* picker = w->DTPicker1();
        picker->setDate(QDate(2024, 3, 5));
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
        QCalendarWidget* calendar = picker->calendarWidget();
        ASSERT_TRUE(calendar->isVisible()) << "the arrow opens the calendar";
        shown = textOf(calendar, QString::fromLatin1(c.part));
        QTest::keyClick(calendar, Qt::Key_Escape);
        EXPECT_EQ(QStringLiteral("2024-03-05"), picker->text());
    } else {
        int dialogs = 0;
        dialogs::setModalRunner([&](QWidget* dialog) {
            ++dialogs;
            EXPECT_NE(nullptr, qobject_cast<QFileDialog*>(dialog));
            shown = textOf(dialog, QString::fromLatin1(c.part));
            return 0;  // cancelled
        });
        w->menuItem(c.shown == Shown::BackupDialog ? "备份数据" : "还原数据")->trigger();
        ASSERT_EQ(1, dialogs);
    }
    EXPECT_EQ(std::string(c.want), shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(, ChineseTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
