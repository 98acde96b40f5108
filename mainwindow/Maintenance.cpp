#include "Maintenance.h"

#include <filesystem>

#include <sqlite3.h>

#include <QDesktopServices>
#include <QDir>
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

namespace {
// The table names of db, in the order of their creation, or the columns of one table.
QStringList names(sqlite3* db, const char* sql, const QString& table = {}) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray t = table.toUtf8();
        if (!table.isEmpty()) sqlite3_bind_text(st, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}
const char* const kTablesSql = "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by rowid";
const char* const kColumnsSql = "select name from pragma_table_info(?) order by cid";

// This system's schema, built once from db/schema.sql in a database in memory: tables and their columns.
const QList<QPair<QString, QStringList>>& systemSchema() {
    static const QList<QPair<QString, QStringList>> schema = [] {
        QList<QPair<QString, QStringList>> tables;
        QFile file(QStringLiteral(":/db/schema.sql"));
        if (!file.open(QIODevice::ReadOnly)) return tables;
        sqlite3* mem = nullptr;
        if (sqlite3_open(":memory:", &mem) == SQLITE_OK &&
            sqlite3_exec(mem, file.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            for (const QString& t : names(mem, kTablesSql)) tables.append({t, names(mem, kColumnsSql, t)});
        sqlite3_close(mem);
        return tables;
    }();
    return schema;
}
}  // namespace

QString systemDatabaseProblem(const QString& path) {
    const QString notOurs = QStringLiteral("所选文件不是本系统的数据库");
    ReadOnlyDb src(path);
    if (src.rc != SQLITE_OK) return notOurs;
    bool ok = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(src.db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        ok = text && QByteArray(text) == "ok";
    }
    sqlite3_finalize(st);
    if (!ok) return notOurs;
    const auto& schema = systemSchema();
    if (schema.isEmpty()) return notOurs;  // the schema itself is unreadable: accept nothing
    const QStringList present = names(src.db, kTablesSql);
    for (const auto& [table, columns] : schema) {
        if (!present.contains(table)) return QStringLiteral("备份文件缺少表 %1").arg(table);
        const QStringList have = names(src.db, kColumnsSql, table);
        for (const QString& column : columns)
            if (!have.contains(column)) return QStringLiteral("备份文件的表 %1 缺少列 %2").arg(table, column);
        if (have != columns) return QStringLiteral("备份文件的表 %1 的列与本系统不一致").arg(table);
    }
    return {};
}

bool isSystemDatabase(const QString& path) { return systemDatabaseProblem(path).isEmpty(); }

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
    if (sameFile(source, data)) {
        stop(QStringLiteral("请选择正确的备份文件"));
        return false;
    }
    if (const QString problem = systemDatabaseProblem(source); !problem.isEmpty()) {
        stop(QStringLiteral("请选择正确的备份文件") + QLatin1Char('\n') + problem);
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
    const QString file = programFile(QStringLiteral("help.html"));
    const QUrl url = QUrl::fromLocalFile(file);
    if (opener() ? opener()(url) : QDesktopServices::openUrl(url)) return;
    dialogs::messageBox(QStringLiteral("没有找到可以打开帮助文件的浏览器，请安装网页浏览器后再试。\n") +
                            QDir::toNativeSeparators(file),
                        dialogs::Icon::Information, dialogs::Buttons::Ok, QStringLiteral("提示"));
}

}  // namespace mainwindow
