// Under an English or C locale (the tests run under LANG=C.UTF-8) the workstation started as
// its program starts speaks Chinese: the date picker's calendar and the file dialogs, their
// file lists included, whose columns show whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <utime.h>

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
    // The file list of the program folder: a folder and a backup file made by the test.
    {.name = "backupFolderType", .shown = Shown::BackupDialog, .part = "存档/type", .want = "文件夹"},
    {.name = "backupFolderDate", .shown = Shown::BackupDialog, .part = "存档/date", .want = "2024/3/5 09:05"},
    {.name = "restoreFolderType", .shown = Shown::RestoreDialog, .part = "存档/type", .want = "文件夹"},
    {.name = "restoreFileDate", .shown = Shown::RestoreDialog, .part = "旧数据.BAK/date", .want = "2024/3/5 09:05"},
    {.name = "restoreFileSize", .shown = Shown::RestoreDialog, .part = "旧数据.BAK/size", .want = "100 字节"},
    {.name = "restoreKilobytes", .shown = Shown::RestoreDialog, .part = "月备份.BAK/size", .want = "420.50 千字节"},
    {.name = "restoreMegabytes", .shown = Shown::RestoreDialog, .part = "年备份.BAK/size", .want = "5.29 兆字节"},
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The text of column "size", "type" or "date" in the row of `name` of a file dialog's detail
// list, as the list shows it once the folder is read.
QString fileListText(QWidget* dialog, const QString& name, const QString& column) {
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return QStringLiteral("<no file list>");
    const int col = QStringList{"name", "size", "type", "date"}.indexOf(column);
    QString text = QStringLiteral("<no row %1>").arg(name);
    (void)QTest::qWaitFor([&] {
        const QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
            if (m->index(r, 0, view->rootIndex()).data().toString() != name) continue;
            text = m->index(r, col, view->rootIndex()).data().toString();
            return true;
        }
        return false;
    }, 10000);
    return text;
}

QString textOf(QWidget* top, const QString& part) {
    if (part.contains(QLatin1Char('/'))) return fileListText(top, part.section('/', 0, 0), part.section('/', 1));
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
        // A folder and a backup in the program folder, last changed at a known time.
        const QString folder = fx.file(QStringLiteral("存档"));
        const QString backup = fx.file(QStringLiteral("旧数据.BAK"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(backup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
        file.close();
        const time_t at = QDateTime(QDate(2024, 3, 5), QTime(9, 5)).toSecsSinceEpoch();
        const utimbuf times{at, at};
        for (const QString& path : {folder, backup}) ASSERT_EQ(0, ::utime(QFile::encodeName(path).constData(), &times));
        // Larger backups, their sizes in kilobytes and megabytes.
        for (const auto& [name, size] : {std::pair{"月备份.BAK", 430592}, std::pair{"年备份.BAK", 5542880}}) {
            QFile large(fx.file(QString::fromUtf8(name)));
            ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(size));
        }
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
        shown = textOf(calendar, QString::fromUtf8(c.part));
        QTest::keyClick(calendar, Qt::Key_Escape);
        EXPECT_EQ(QStringLiteral("2024-03-05"), picker->text());
    } else {
        int dialogs = 0;
        dialogs::setModalRunner([&](QWidget* dialog) {
            ++dialogs;
            EXPECT_NE(nullptr, qobject_cast<QFileDialog*>(dialog));
            shown = textOf(dialog, QString::fromUtf8(c.part));
            return 0;  // cancelled
        });
        w->menuItem(c.shown == Shown::BackupDialog ? "备份数据" : "还原数据")->trigger();
        ASSERT_EQ(1, dialogs);
    }
    EXPECT_EQ(std::string(c.want), shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(, ChineseTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& i) { return std::string(i.param.name); });

// The restore dialog as the menu opens it on the program folder's backups: each column of its
// file list, caption and texts, shows whole as it opens, inside the list, without scrolling;
// the first time and again, with the widths the first left; in the program's own font and in a
// larger one.
struct RestoreFont {
    const char* name;
    const char* family;  // after the application's own family, as the program sets it
    int pointSize;       // 0: the application's own size
};
void PrintTo(const RestoreFont& c, std::ostream* os) { *os << c.name; }

class RestoreDialogColumns : public ::testing::TestWithParam<RestoreFont> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dialogs::useChineseLanguage()) << "qtbase_zh_CN.qm is not installed";
        // Qt's file dialogs keep their column widths in the user's settings: here in a folder of
        // the test's, kept until the process ends.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    }
    void SetUp() override {
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).clear();
        mwtest::startSession(QStringLiteral("管理员"), 1);
        fx.answerWith(dialogs::Answer::Ok);
        // Backups of each size unit, last changed on days and hours of two digits.
        const struct {
            const char* name;
            qint64 size;
            QDateTime changed;
        } backups[] = {
            {"数据库备份2026年12月18日.BAK", 1023, QDateTime(QDate(2026, 12, 18), QTime(6, 35))},
            {"月备份.BAK", 430592, QDateTime(QDate(2024, 12, 28), QTime(20, 58))},
            {"年备份.BAK", 5542880, QDateTime(QDate(2025, 11, 30), QTime(18, 8))},
        };
        for (const auto& b : backups) {
            QFile file(fx.file(QString::fromUtf8(b.name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(b.size));
            ASSERT_TRUE(file.setFileTime(b.changed, QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QDir().mkpath(fx.file(QStringLiteral("存档"))));
    }
    void TearDown() override {
        dialogs::setModalRunner(nullptr);
        delete w;
        QApplication::setFont(appFont_);
    }
    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
    QFont appFont_ = QApplication::font();
};

TEST_P(RestoreDialogColumns, ShowEveryColumnWholeAsItOpens) {
    QFont font = appFont_;
    font.setFamilies({font.family(), QString::fromUtf8(GetParam().family)});
    if (GetParam().pointSize) font.setPointSize(GetParam().pointSize);
    QApplication::setFont(font);
    w = new frmMain;
    w->show();
    QStringList dates;
    int dialogs = 0;
    dialogs::setModalRunner([&](QWidget* dialog) {
        ++dialogs;
        SCOPED_TRACE(dialogs == 1 ? "first opening" : "opened again");
        EXPECT_EQ(QStringLiteral("恢复数据库"), dialog->windowTitle());
        dialog->show();
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        EXPECT_NE(nullptr, view);
        if (!view) return 0;
        const QAbstractItemModel* files = view->model();
        const int rows = QDir(fx.folder()).entryList({"*.BAK"}, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot).size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(view->rootIndex()) == rows; }, 10000))
            << files->rowCount(view->rootIndex()) << " rows of " << rows;
        QHeaderView* header = view->header();
        // An item's text sits inside a margin on either side; the names after their icons.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view) + 2 * margin;
        const int headerMargin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < files->columnCount(view->rootIndex()); ++column) {
            const QString caption = files->headerData(column, Qt::Horizontal).toString();
            SCOPED_TRACE(caption.toStdString());
            const int width = header->sectionSize(column);
            const int left = header->sectionViewportPosition(column);
            EXPECT_GE(left, 0);
            EXPECT_LE(left + width, view->viewport()->width()) << "behind the list's edge";
            EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 2 * headerMargin, width);
            for (int r = 0; r < files->rowCount(view->rootIndex()); ++r) {
                const QString text = files->index(r, column, view->rootIndex()).data().toString();
                const int needed = view->fontMetrics().horizontalAdvance(text) + 2 * margin + (column == 0 ? icon : 0);
                EXPECT_LE(needed, width) << text.toStdString() << " is cut short";
                if (column == 3) dates << text;
            }
        }
        return 0;  // cancelled
    });
    // Opened again, it finds the widths the first one left in the settings.
    w->menuItem("还原数据")->trigger();
    w->menuItem("还原数据")->trigger();
    EXPECT_EQ(2, dialogs);
    EXPECT_TRUE(dates.contains(QStringLiteral("2026/12/18 06:35"))) << dates.join(", ").toStdString();
}

const RestoreFont kRestoreFonts[] = {
    {"programsFont", "Noto Sans CJK SC", 0},
    {"largeSerif", "Noto Serif CJK SC", 11},
};
INSTANTIATE_TEST_SUITE_P(, RestoreDialogColumns, ::testing::ValuesIn(kRestoreFonts),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
