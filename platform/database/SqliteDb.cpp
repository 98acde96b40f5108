/*
 * Wraps one SQLite connection and adds schema upgrade and backup on top. Statements go through
 * Connection::exec, which prepares, binds, steps and finalizes in one call and returns an error
 * value, or nullopt on success. The upgrade relies on that to probe for columns and to run its
 * transaction, while the backup works on raw handles of its own. Errors carry SQLite's extended
 * code and message, which failureText turns into text for the user.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

namespace db {

namespace {
SqlError errorOf(sqlite3* db, int rc) {
    // An open that fails early can leave no handle to ask, so the text then comes from the code
    // alone.
    if (!db) return {rc, QString::fromUtf8(sqlite3_errstr(rc))};
    return {sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

// Chooses the storage class from the variant's type; a Bool becomes 1 or 0, and any type not
// listed is stored as its text. Indexes start at 1.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because the local buffer
        // is gone before the statement is stepped. The same holds for text below.
        return sqlite3_bind_blob64(st, i, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt* st, int c) {
    // SQLite types each value, not each column, so one column can give different QVariant types
    // from row to row.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qint64>(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, c);
        // Copied, because SQLite's pointer is valid only until the next step. An empty blob
        // becomes an empty byte array, distinct from the invalid QVariant of NULL.
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, c)));
    }
    case SQLITE_NULL: return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    }
}
}  // namespace

bool lacksSystemTables(const SqlError& e) {
    // SQLite has no code of its own for a missing table or column, only the general error, so the
    // message text has to decide.
    return (e.code & 0xFF) == SQLITE_ERROR &&
           (e.message.startsWith(QLatin1String("no such table")) || e.message.startsWith(QLatin1String("no such column")));
}

QString failureText(const SqlError& e) {
    QString reason;
    // The low byte of an extended code is its primary code: 2067, a unique constraint, gives 19,
    // SQLITE_CONSTRAINT.
    switch (e.code & 0xFF) {
    case SQLITE_ERROR:
        reason = lacksSystemTables(e) ? QStringLiteral("数据库文件不是本系统的数据库（缺少本系统的数据表）")
                                      : QStringLiteral("数据库语句执行失败");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH: reason = QStringLiteral("没有访问数据库文件的权限"); break;
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT: reason = QStringLiteral("数据库操作被中断"); break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: reason = QStringLiteral("数据库正被其他程序使用，请稍后再试"); break;
    case SQLITE_NOMEM: reason = QStringLiteral("内存不足"); break;
    case SQLITE_READONLY: reason = QStringLiteral("数据库文件只读，不能写入"); break;
    case SQLITE_IOERR: reason = QStringLiteral("读写数据库文件时出错"); break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: reason = QStringLiteral("数据库文件已损坏或不是数据库文件"); break;
    case SQLITE_FULL: reason = QStringLiteral("磁盘已满，数据不能写入数据库"); break;
    case SQLITE_CANTOPEN: reason = QStringLiteral("不能打开数据库文件"); break;
    case SQLITE_TOOBIG: reason = QStringLiteral("数据过大，数据库不能保存"); break;
    case SQLITE_CONSTRAINT: reason = QStringLiteral("数据不符合数据库的约束（如编号重复）"); break;
    case SQLITE_MISMATCH: reason = QStringLiteral("数据类型与数据库不符"); break;
    default: reason = QStringLiteral("数据库操作失败"); break;
    }
    // SQLite's own message follows on a second line, so the detail is not lost.
    return reason + QLatin1Char('\n') + e.message;
}

Connection::~Connection() { close(); }

std::optional<SqlError> Connection::open(const QString& path, const char* vfs) {
    close();
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    // There is no create flag, so a missing file is an error instead of a new, empty database.
    const int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, vfs);
    if (rc != SQLITE_OK) {
        // Read before closing, since the message belongs to the handle. A failed open can still
        // return a handle, which must be closed too.
        SqlError e = errorOf(db, rc);
        sqlite3_close_v2(db);
        return e;
    }
    db_ = db;
    path_ = path;
    // Set before the first statement, as switching to WAL may itself have to wait for another
    // program's lock.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // A file that is not a database shows up here or at the first statement.
    if (auto e = exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        close();
        return e;
    }
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return std::nullopt;
}

void Connection::close() {
    // The v2 form accepts statements that are still open and frees the connection once they are
    // finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Runs one statement; text after the first statement is not executed. Passing fewer parameters
// than the statement has is allowed, and the rest count as NULL. If stepping fails midway, rows
// keeps what was read until then.
std::optional<SqlError> Connection::exec(const QString& sql, const QVariantList& params, Rows* rows) {
    if (!db_) return SqlError{SQLITE_MISUSE, QStringLiteral("数据库连接已关闭")};
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &st, nullptr);
    if (rc != SQLITE_OK) return errorOf(db_, rc);
    // Finalizes on every way out. The error values returned below are built before this runs,
    // while the connection still holds the failure.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    if (params.size() > sqlite3_bind_parameter_count(st))
        return SqlError{SQLITE_RANGE, QStringLiteral("too many parameters for the statement")};
    for (int i = 0; i < params.size(); ++i) {
        rc = bindValue(st, i + 1, params[i]);
        if (rc != SQLITE_OK) return errorOf(db_, rc);
    }
    const int cols = sqlite3_column_count(st);
    // Old contents go first, and the column names are filled in even when no row follows.
    if (rows) {
        rows->columns.clear();
        rows->data.clear();
        for (int c = 0; c < cols; ++c) rows->columns << QString::fromUtf8(sqlite3_column_name(st, c));
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Rows nobody asked for are still stepped through, so that the statement runs to its end.
        if (!rows) continue;
        QVector<QVariant> row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c) row.append(columnValue(st, c));
        rows->data.append(std::move(row));
    }
    if (rc != SQLITE_DONE) return errorOf(db_, rc);
    return std::nullopt;
}

qint64 Connection::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Connection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// The order matters: the entry that creates DeletedImage stands before the one that adds Revision
// to it. Entries with create text run that text in place of ALTER TABLE and so need no type; fill
// text sets the new column in existing rows.
const std::vector<AddedColumn>& addedColumns() {
    static const std::vector<AddedColumn> columns = {
        {"dcmImage", "PatientID", "TEXT",
         "UPDATE dcmImage SET PatientID=(SELECT PatientID FROM Study "
         "WHERE Study.StudyInstanceUID=dcmImage.StudyInstanceUID)"},
        {"dcmImage", "ReceiveDir", "TEXT", nullptr},
        {"DeletedImage", "SOPInstanceUID", nullptr, nullptr,
         "CREATE TABLE DeletedImage (SOPInstanceUID TEXT PRIMARY KEY)"},
        {"dcmImage", "Revision", "INTEGER DEFAULT 1", nullptr},
        {"DeletedImage", "Revision", "INTEGER", nullptr},
    };
    return columns;
}

namespace {
// The added columns the database lacks, in order.
std::vector<const AddedColumn*> missingColumns(Connection& c) {
    std::vector<const AddedColumn*> out;
    for (const AddedColumn& a : addedColumns())
        if (c.exec(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(QLatin1String(a.column), QLatin1String(a.table))))
            out.push_back(&a);
    return out;
}
}  // namespace

std::optional<SqlError> upgradeSchema(Connection& c) {
    // A database that is up to date is recognized without taking the write lock.
    if (missingColumns(c).empty()) return std::nullopt;
    // IMMEDIATE takes the write lock at once rather than at the first change, so the second look
    // below cannot go stale.
    if (auto e = c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // Another program may be upgrading it right now.
        if (missingColumns(c).empty()) return std::nullopt;
        return e;
    }
    // Looked at again under the write lock: another program may have added some first.
    std::optional<SqlError> failure;
    for (const AddedColumn* a : missingColumns(c)) {
        // For ReceiveDir this gives "ALTER TABLE dcmImage ADD COLUMN ReceiveDir TEXT".
        failure = a->create ? c.exec(QString::fromLatin1(a->create))
                            : c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                         .arg(QLatin1String(a->table), QLatin1String(a->column),
                                              QLatin1String(a->type)));
        // Runs in the same transaction, so other programs never see the column before it is
        // filled.
        if (!failure && a->fill) failure = c.exec(QString::fromLatin1(a->fill));
        if (failure) break;
    }
    if (!failure) failure = c.exec(QStringLiteral("COMMIT"));
    if (failure) {
        // A failed COMMIT can leave the transaction open, so it is rolled back as well. If the
        // columns exist by then all the same, the goal is met and the failure is dropped.
        c.exec(QStringLiteral("ROLLBACK"));
        if (missingColumns(c).empty()) return std::nullopt;
        return failure;
    }
    return std::nullopt;
}

// Copies the main database over whatever toPath holds, creating the file if needed. The source
// handle stays the caller's; the destination is opened and closed here.
std::optional<SqlError> backupDatabase(sqlite3* from, const QString& toPath) {
    sqlite3* to = nullptr;
    const QByteArray p = toPath.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        SqlError e = errorOf(to, rc);
        sqlite3_close_v2(to);
        return e;
    }
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        // A failed init leaves its error on the destination handle, not on the source.
        SqlError e = errorOf(to, sqlite3_errcode(to));
        sqlite3_close_v2(to);
        return e;
    }
    do {
        // Copies 256 pages at a time and lets go of the source in between, so others can write
        // during a long backup: 1000 pages take four steps. A busy or locked database is retried
        // after 20 ms, with no limit on the attempts.
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Must come before the error is read, because finishing is what leaves a failed step's error
    // on the destination handle.
    sqlite3_backup_finish(b);
    std::optional<SqlError> result;
    if (rc != SQLITE_DONE) result = errorOf(to, sqlite3_errcode(to));
    sqlite3_close_v2(to);
    return result;
}

}  // namespace db
