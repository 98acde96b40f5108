// A thin, owning wrapper over one SQLite connection: open without create,
// statements with bound values, rows read as QVariants by position.
#pragma once

#include <memory>
#include <optional>
#include <vector>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3;

namespace db {

struct SqlError {
    int code = 0;       // SQLite's extended result code
    QString message;    // SQLite's text
};

// The failure said in Chinese, with SQLite's own text on a second line: what message
// boxes show for a database failure.
QString failureText(const SqlError& e);
// Whether the failure says the database lacks a table or column of this system's: a
// database of another program.
bool lacksSystemTables(const SqlError& e);

// How long a statement waits for a database another connection holds.
inline constexpr int kBusyTimeoutMs = 5000;

// The rows of one SELECT, kept by the caller after later statements ran.
struct Rows {
    QStringList columns;
    QVector<QVector<QVariant>> data;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database file read-write (never creates it) with the
    // shared settings: WAL, synchronous NORMAL, foreign keys off, 5 s busy timeout.
    // vfs: the name of a registered SQLite file layer; null for the default one.
    std::optional<SqlError> open(const QString& path, const char* vfs = nullptr);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Runs one statement with its values bound in order. A NULL QVariant binds Null,
    // a QByteArray a blob, integers and doubles as numbers, everything else as text.
    std::optional<SqlError> exec(const QString& sql, const QVariantList& params = {}, Rows* rows = nullptr);
    qint64 lastInsertRowId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    QString path_;
};

// A column, or a whole table, added since the first schema; earlier versions lack the last of them.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* type;
    const char* fill;  // the statement that fills the column in older rows; null: left Null
    const char* create = nullptr;  // a table added whole: its CREATE TABLE (column is one of its columns)
};
// Oldest first: the schema of k versions ago is the current one without the last k additions.
const std::vector<AddedColumn>& addedColumns();

// Brings a database written by an earlier version up to the current schema (both
// programs call it after opening, and a restore on an older backup): the columns and tables it
// lacks are added in order, in one transaction. Images that lacked their own Patient ID get their
// study's, which named their folders then; images without a receive folder of their own
// keep Null (the folder set now). Does nothing on a current database.
std::optional<SqlError> upgradeSchema(Connection& c);

// Copies a whole database with SQLite's online backup (consistent while others write).
std::optional<SqlError> backupDatabase(sqlite3* from, const QString& toPath);

}  // namespace db
