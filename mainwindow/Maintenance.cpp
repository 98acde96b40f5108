#include "Maintenance.h"

#include <filesystem>

#include <sqlite3.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include "ModADOconnect.h"
#include "ProgramFolder.h"
#include "database/SqliteDb.h"
#include "dialogs/MessageBox.h"

namespace mainwindow {

using namespace foundation;

namespace {
const QString kCancelTitle = QStringLiteral("操作取消");

FileChooser& chooser() {
    static FileChooser c;
    return c;
}
ProgramStarter& starter() {
    static ProgramStarter s;
    return s;
}
UrlOpener& opener() {
    static UrlOpener o;
    return o;
}

QString chooseFile(const QString& title, bool save) {
    if (chooser()) return chooser()(title, save);
    QFileDialog dlg(nullptr, title, programFolder(), kBackupFilter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialogs::runModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

bool endsInBak(const QString& path) { return path.right(3).toUpper() == QLatin1String("BAK"); }

void stop(const QString& text, const QString& title = kCancelTitle) {
    dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, title);
}

// A failed copy: a file held by another program or refused, or anything else with its number.
void copyFailed(const db::SqlError& e) {
    switch (e.code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        stop(QStringLiteral("数据库文件正在使用中，请关闭相关的应用再进行操作"));
        return;
    default:
        stop(QStringLiteral("错误 %1:%2").arg(e.code).arg(e.message));
    }
}

// A read-only connection to a file that must already exist.
struct ReadOnlyDb {
    explicit ReadOnlyDb(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~ReadOnlyDb() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
};

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
}
}  // namespace

void setFileChooser(FileChooser c) { chooser() = std::move(c); }
void setProgramStarter(ProgramStarter s) { starter() = std::move(s); }
void setUrlOpener(UrlOpener o) { opener() = std::move(o); }

bool isSystemDatabase(const QString& path) {
    ReadOnlyDb src(path);
    if (src.rc != SQLITE_OK) return false;
    bool ok = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(src.db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        ok = text && QByteArray(text) == "ok";
    }
    sqlite3_finalize(st);
    if (!ok) return false;
    bool hasReports = false;
    if (sqlite3_prepare_v2(src.db, "select 1 from sqlite_master where type='table' and name=?", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, "reports", -1, SQLITE_STATIC);
        hasReports = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return hasReports;
}

bool BackupDatabase() {
    const QString target = chooseFile(QStringLiteral("备份数据库"), true);
    if (target.isEmpty()) return false;
    if (!endsInBak(target)) {
        stop(QStringLiteral("请设置备份文件的后缀名为BAK"));
        return false;
    }
    db::Connection* c = SharedConnection();
    if (!c) {
        stop(kOpenFailText);
        return false;
    }
    // Written beside the target first, then moved over it: a failed backup leaves the old file.
    QTemporaryFile part(QFileInfo(target).absolutePath() + QStringLiteral("/.backup-XXXXXX"));
    part.setAutoRemove(false);
    if (!part.open()) {
        stop(QStringLiteral("数据库文件正在使用中，请关闭相关的应用再进行操作"));
        return false;
    }
    const QString partPath = part.fileName();
    part.close();
    if (const auto e = db::backupDatabase(c->handle(), partPath)) {
        QFile::remove(partPath);
        copyFailed(*e);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(partPath).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        QFile::remove(partPath);
        stop(QStringLiteral("数据库文件正在使用中，请关闭相关的应用再进行操作"));
        return false;
    }
    return true;
}

bool RestoreDatabase() {
    const QString source = chooseFile(QStringLiteral("恢复数据库"), false);
    if (source.isEmpty()) return false;
    const QString data = programFile(QStringLiteral("data.mdb"));
    if (!endsInBak(source)) {
        stop(QStringLiteral("请选择正确的备份文件"));
        return false;
    }
    if (!QFileInfo(source).isFile()) {
        stop(QStringLiteral("文件未找到"));
        return false;
    }
    if (sameFile(source, data) || !isSystemDatabase(source)) {
        stop(QStringLiteral("请选择正确的备份文件"));
        return false;
    }
    if (dialogs::messageBox(QStringLiteral("执行此操作,将用备份文件替换数据库中的全部数据,当前数据将永远丢失,你确认还原数据库吗?"),
                            dialogs::Icon::Question, dialogs::Buttons::YesNo,
                            QStringLiteral("提示")) != dialogs::Answer::Yes)
        return false;
    ReadOnlyDb src(source);
    if (src.rc != SQLITE_OK) {
        copyFailed({src.rc, QString::fromUtf8(sqlite3_errmsg(src.db))});
        return false;
    }
    // One backup into data.mdb: the whole file changes in one write transaction, which the
    // shared connection and the receiver's see at their next statement.
    if (const auto e = db::backupDatabase(src.db, data)) {
        copyFailed(*e);
        return false;
    }
    return true;
}

bool ClearAllReports() {
    if (dialogs::messageBox(QStringLiteral("执行此操作,将删除数据库中全部报告数据,数据将永远丢失,你确认清空数据库吗?"),
                            dialogs::Icon::None, dialogs::Buttons::YesNo,
                            QStringLiteral("请注意")) != dialogs::Answer::Yes)
        return false;
    auto failed = [](const StatusCollection& s) {
        dialogs::messageBox(s.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("系统错误"));
        return false;
    };
    Transaction t;
    if (!t.begun()) return failed(t.beginStatus());
    if (const auto s = ExecuteSQL(QStringLiteral("delete from reports")); !s.ok()) return failed(s);
    // Studies keep no link to a report that no longer exists.
    if (const auto s = ExecuteSQL(QStringLiteral("update Study set Status=? where Status is not null"), {QVariant()});
        !s.ok())
        return failed(s);
    if (const auto s = t.commit(); !s.ok()) return failed(s);
    return true;
}

void StartReceiver() {
    const QString program = programFile(QStringLiteral("Quenvar"));
    if (starter()) {
        starter()(program, programFolder());
        return;
    }
    QProcess::startDetached(program, {}, programFolder());
}

void OpenHelp() {
    const QUrl url = QUrl::fromLocalFile(programFile(QStringLiteral("help.html")));
    if (opener()) {
        opener()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace mainwindow
