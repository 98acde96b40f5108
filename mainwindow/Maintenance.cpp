#include "Maintenance.h"

#include <filesystem>

#include <sqlite3.h>

#include <QCoreApplication>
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
        stop(QStringLiteral("错误 %1:%2").arg(e.code).arg(db::failureText(e)));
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
// The texts of the first column of a query on db, with one bound text (when not empty).
QStringList texts(sqlite3* db, const char* sql, const QString& bound = {}) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray t = bound.toUtf8();
        if (!bound.isEmpty()) sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out << QString::fromUtf8(text ? text : "");
        }
    }
    sqlite3_finalize(st);
    return out;
}

// One object of a schema: a table, an index, a trigger or a view, and what makes it what it is.
struct SchemaObject {
    QString kind;
    QString name;
    QStringList columns;  // a table's column names, in order
    QString definition;   // a table's columns with type, constraints and key; an index's table,
                          // kind and keys; a trigger's or view's statement
    QString options;      // a table's: numbers never reused, no rowid
    QString statement;    // a table's CREATE statement, normalised (its CHECK, REFERENCES, COLLATE...)
};
using Schema = QList<SchemaObject>;  // tables first, in order of creation

// Blanks and line breaks of a statement reduced to single blanks.
QString simplifiedSql(const QString& sql) { return sql.simplified(); }

// A statement as its tokens, one blank apart: without comments, words and identifiers in
// capitals whether quoted or not, literals as written. Statements that differ only in
// spelling give the same text.
QString normalisedStatement(const QString& sql) {
    QStringList tokens;
    const qsizetype n = sql.size();
    const auto isWordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString text;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] != close) {
                    text += sql[j];
                } else if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                    text += close;
                    ++j;
                } else {
                    break;
                }
            }
            tokens << (c == u'\'' ? QLatin1Char('\'') + text + QLatin1Char('\'') : text.toUpper());
            i = j + 1;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql[j])) ++j;
            tokens << sql.mid(i, j - i).toUpper();
            i = j;
        } else {
            tokens << QString(c);
            ++i;
        }
    }
    return tokens.join(QLatin1Char(' '));
}

// The schema of db as its catalogue tells it.
Schema schemaOf(sqlite3* db) {
    Schema schema;
    const QStringList tables =
        texts(db, "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' "
                  "order by rowid");
    for (const QString& table : tables) {
        SchemaObject t{QStringLiteral("table"), table,
                       texts(db, "select name from pragma_table_info(?) order by cid", table), {}, {}, {}};
        t.definition = texts(db,
                             "select name||' '||type||' '||\"notnull\"||' '||ifnull(dflt_value,'-')||' '||pk "
                             "from pragma_table_info(?) order by cid",
                             table)
                           .join(QLatin1Char(','));
        // What the catalogue's pragmas do not show: numbers never reused, a table without rowid.
        const QString sql = texts(db, "select sql from sqlite_master where type='table' and name=?", table).value(0);
        if (sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) t.options += QLatin1String(" autoincrement");
        if (sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)) t.options += QLatin1String(" without rowid");
        // And every clause of its own: a CHECK, REFERENCES or COLLATE changes what the table takes.
        t.statement = normalisedStatement(sql);
        schema.append(t);
    }
    for (const QString& table : tables) {
        for (const QString& index : texts(db, "select name from pragma_index_list(?) order by name", table)) {
            QString definition = QStringLiteral("on %1").arg(table);
            bool partial = false;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "select \"unique\",origin,partial from pragma_index_list(?1) where name=?2", -1,
                                   &st, nullptr) == SQLITE_OK) {
                const QByteArray t = table.toUtf8(), i = index.toUtf8();
                sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, i.constData(), int(i.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    const auto* origin = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    definition += QStringLiteral(" unique %1 origin %2")
                                      .arg(sqlite3_column_int(st, 0))
                                      .arg(QString::fromUtf8(origin ? origin : ""));
                    partial = sqlite3_column_int(st, 2) != 0;
                }
            }
            sqlite3_finalize(st);
            definition += QLatin1Char(' ') + texts(db,
                                                   "select ifnull(name,cid)||' '||\"desc\"||' '||coll "
                                                   "from pragma_index_xinfo(?) where key=1 order by seqno",
                                                   index)
                                                 .join(QLatin1Char(','));
            // A partial index's condition is only in its statement.
            if (partial)
                definition += QLatin1Char(' ') +
                              simplifiedSql(texts(db, "select sql from sqlite_master where type='index' and name=?",
                                                  index)
                                                .value(0));
            schema.append({QStringLiteral("index"), index, {}, definition, {}, {}});
        }
    }
    for (const char* kind : {"trigger", "view"}) {
        const QString k = QString::fromLatin1(kind);
        for (const QString& name : texts(db, "select name from sqlite_master where type=? order by rowid", k))
            schema.append({k, name, {},
                           simplifiedSql(texts(db, "select sql from sqlite_master where name=?", name).value(0)),
                           {}, {}});
    }
    return schema;
}

// The Chinese word for a kind of schema object.
QString kindText(const QString& kind) {
    if (kind == QLatin1String("table")) return QStringLiteral("表");
    if (kind == QLatin1String("index")) return QStringLiteral("索引");
    if (kind == QLatin1String("trigger")) return QStringLiteral("触发器");
    return QStringLiteral("视图");
}

// How have differs from want, one line each: what is missing or different, in want's order,
// then what want does not have.
QStringList differences(const Schema& want, const Schema& have) {
    QStringList out;
    const auto find = [](const Schema& s, const SchemaObject& o) -> const SchemaObject* {
        for (const SchemaObject& x : s)
            if (x.kind == o.kind && x.name == o.name) return &x;
        return nullptr;
    };
    for (const SchemaObject& w : want) {
        const SchemaObject* h = find(have, w);
        if (!h) {
            out << QStringLiteral("备份文件缺少%1 %2").arg(kindText(w.kind), w.name);
            continue;
        }
        if (h->definition == w.definition && h->options == w.options && h->statement == w.statement) continue;
        if (w.kind != QLatin1String("table")) {
            out << QStringLiteral("备份文件的%1 %2 与本系统不一致").arg(kindText(w.kind), w.name);
            continue;
        }
        QString missing;
        for (const QString& column : w.columns)
            if (!h->columns.contains(column)) {
                missing = column;
                break;
            }
        if (!missing.isEmpty())
            out << QStringLiteral("备份文件的表 %1 缺少列 %2").arg(w.name, missing);
        else if (h->definition != w.definition)
            out << QStringLiteral("备份文件的表 %1 的列与本系统不一致").arg(w.name);
        else
            out << QStringLiteral("备份文件的表 %1 与本系统不一致").arg(w.name);
    }
    for (const SchemaObject& h : have)
        if (!find(want, h)) out << QStringLiteral("备份文件多出%1 %2").arg(kindText(h.kind), h.name);
    return out;
}

// This version's schema and the earlier ones it upgrades, newest first: db/schema.sql built in a
// database in memory, then without the last added column or table, the last two, and so on.
const QList<Schema>& knownSchemas() {
    static const QList<Schema> schemas = [] {
        QList<Schema> out;
        QFile file(QStringLiteral(":/db/schema.sql"));
        if (!file.open(QIODevice::ReadOnly)) return out;
        const QByteArray sql = file.readAll();
        const auto& added = db::addedColumns();
        for (std::size_t age = 0; age <= added.size(); ++age) {
            sqlite3* mem = nullptr;
            bool built = sqlite3_open(":memory:", &mem) == SQLITE_OK &&
                         sqlite3_exec(mem, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            for (std::size_t k = 0; built && k < age; ++k) {
                const db::AddedColumn& a = added[added.size() - 1 - k];
                const QByteArray drop = (a.create ? QStringLiteral("DROP TABLE %1").arg(QLatin1String(a.table))
                                                  : QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                                        .arg(QLatin1String(a.table), QLatin1String(a.column)))
                                            .toUtf8();
                built = sqlite3_exec(mem, drop.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            }
            if (built) out.append(schemaOf(mem));
            sqlite3_close(mem);
            if (!built) return QList<Schema>{};
        }
        return out;
    }();
    return schemas;
}

// What a restore learns of a file: why it is refused, or how many versions old its schema is.
struct BackupCheck {
    QString problem;  // empty when accepted
    int age = 0;      // 0: this version's schema
};

BackupCheck checkBackup(const QString& path) {
    const QString notOurs = QStringLiteral("所选文件不是本系统的数据库");
    ReadOnlyDb src(path);
    if (src.rc != SQLITE_OK) return {notOurs};
    bool ok = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(src.db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        ok = text && QByteArray(text) == "ok";
    }
    sqlite3_finalize(st);
    if (!ok) return {notOurs};
    const QList<Schema>& known = knownSchemas();
    if (known.isEmpty()) return {notOurs};  // the schema itself is unreadable: accept nothing
    const Schema have = schemaOf(src.db);
    // The version it differs least from names the difference; a tie goes to the newer one.
    QStringList closest;
    for (int age = 0; age < known.size(); ++age) {
        const QStringList d = differences(known[age], have);
        if (d.isEmpty()) return {QString(), age};
        if (closest.isEmpty() || d.size() < closest.size()) closest = d;
    }
    return {closest.constFirst()};
}

// The page size of the database at path; 0 when it cannot be read.
int pageSize(const QString& path) {
    ReadOnlyDb db(path);
    return db.rc == SQLITE_OK ? texts(db.db, "PRAGMA page_size").value(0).toInt() : 0;
}
}  // namespace

QString systemDatabaseProblem(const QString& path) { return checkBackup(path).problem; }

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
    const BackupCheck check = checkBackup(source);
    if (!check.problem.isEmpty()) {
        stop(QStringLiteral("请选择正确的备份文件") + QLatin1Char('\n') + check.problem);
        return false;
    }
    // data.mdb is kept in WAL mode, where a copy cannot change its page size.
    const int backupPageSize = pageSize(source), dataPageSize = QFileInfo::exists(data) ? pageSize(data) : 0;
    if (backupPageSize > 0 && dataPageSize > 0 && backupPageSize != dataPageSize) {
        stop(QStringLiteral("请选择正确的备份文件\n备份文件的页大小（%1 字节）与当前数据库（%2 字节）不同，无法还原")
                 .arg(backupPageSize)
                 .arg(dataPageSize));
        return false;
    }
    if (dialogs::messageBox(QStringLiteral("执行此操作,将用备份文件替换数据库中的全部数据,当前数据将永远丢失,你确认还原数据库吗?"),
                            dialogs::Icon::Question, dialogs::Buttons::YesNo, QStringLiteral("提示"),
                            dialogs::Answer::No) != dialogs::Answer::Yes)
        return false;
    ReadOnlyDb src(source);
    if (src.rc != SQLITE_OK) {
        copyFailed({src.rc, QString::fromUtf8(sqlite3_errmsg(src.db))});
        return false;
    }
    // One backup into data.mdb: the whole file changes in one write transaction, which the
    // shared connection and the receiver's see at their next statement.
    if (check.age == 0) {
        if (const auto e = db::backupDatabase(src.db, data)) {
            copyFailed(*e);
            return false;
        }
        return true;
    }
    // A backup of an earlier version is brought up to date in a copy beside data.mdb first, as
    // start-up does it, so that data.mdb only ever holds this version's schema.
    const QString copy = programFile(QStringLiteral(".restore-%1.mdb").arg(QCoreApplication::applicationPid()));
    const auto removeCopy = [&copy] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(copy + QLatin1String(suffix));
    };
    removeCopy();
    std::optional<db::SqlError> e = db::backupDatabase(src.db, copy);
    if (!e) {
        db::Connection upgraded;
        e = upgraded.open(copy);
        if (!e) e = db::upgradeSchema(upgraded);
        if (!e) e = db::backupDatabase(upgraded.handle(), data);
    }
    removeCopy();
    if (e) {
        copyFailed(*e);
        return false;
    }
    return true;
}

bool ClearAllReports() {
    if (dialogs::messageBox(QStringLiteral("执行此操作,将删除数据库中全部报告数据,数据将永远丢失,你确认清空数据库吗?"),
                            dialogs::Icon::None, dialogs::Buttons::YesNo, QStringLiteral("请注意"),
                            dialogs::Answer::No) != dialogs::Answer::Yes)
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
