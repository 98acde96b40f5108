/*
 * Keeps one database connection for the whole process and turns the result of each statement into
 * a StatusCollection, so callers test a status instead of catching an error. CreateDSN must store
 * the path before OpenConnection uses it; queries and updates then run on that connection, and
 * report a failure status while it is closed. Transaction uses the same ExecuteSQL path, so it
 * covers whatever else runs on the connection between its begin and its end.
 */
#include "ModADOconnect.h"

#include <QFileInfo>

#include "database/SqliteDb.h"

namespace foundation {

namespace {
// A local static is built on first use, so it does not depend on the order in which other globals
// are initialised.
QString& dsnPath() {
    static QString p;
    return p;
}
std::unique_ptr<db::Connection>& connection() {
    static std::unique_ptr<db::Connection> c;
    return c;
}
// A failure of the database: its number, and its text in Chinese with the database's own after it.
StatusCollection databaseFailure(const db::SqlError& e) { return StatusCollection::failure(e.code, db::failureText(e)); }
}  // namespace

RecordSet::RecordSet(QStringList fields, QVector<QVector<QVariant>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

QVariant RecordSet::value(int row, int col) const {
    // The column is checked against the length of its own row, so a short row gives an invalid
    // value instead of a read past its end.
    if (row < 0 || row >= rows_.size() || col < 0 || col >= rows_[row].size()) return {};
    return rows_[row][col];
}

QString RecordSet::text(int row, int col) const {
    const QVariant v = value(row, col);
    return v.isNull() ? QString() : v.toString();
}

bool StatusCollection::contains(const QString& key) const {
    if (key == QStringLiteral("错误号") || key == QStringLiteral("错误描述")) return true;
    if (key == QStringLiteral("数据")) return data_ != nullptr;
    return false;
}

QVariant StatusCollection::item(const QString& key) const {
    if (key == QStringLiteral("错误号")) return errorNumber_;
    if (key == QStringLiteral("错误描述")) return errorText_;
    // The variant carries a bare pointer that does not keep the record set alive; some holder of
    // the shared pointer must outlive its use.
    if (key == QStringLiteral("数据") && data_) return QVariant::fromValue(static_cast<const void*>(data_.get()));
    return {};
}

StatusCollection StatusCollection::success(std::shared_ptr<const RecordSet> data) {
    StatusCollection s;
    s.data_ = std::move(data);
    return s;
}

// An empty result still carries its record set, so hasData() is true and the field names can be
// read, yet ok() is false. Callers that accept no rows must test for kNoRows.
StatusCollection StatusCollection::noRows(std::shared_ptr<const RecordSet> data) {
    StatusCollection s;
    s.errorNumber_ = kNoRows;
    s.errorText_ = kNoRowsText;
    s.data_ = std::move(data);
    return s;
}

StatusCollection StatusCollection::failure(int number, const QString& text) {
    StatusCollection s;
    s.errorNumber_ = number;
    s.errorText_ = text;
    return s;
}

void CreateDSN(const QString& name, const QString& databasePath) {
    Q_UNUSED(name);
    dsnPath() = databasePath;
}

std::optional<StatusCollection> OpenConnection() {
    auto c = std::make_unique<db::Connection>();
    // The old connection is dropped first, so after any failure below IsConnected() is false
    // rather than still serving the previous database.
    connection().reset();
    // The file must exist: opening never creates an empty database.
    if (dsnPath().isEmpty() || !QFileInfo(dsnPath()).isFile() || c->open(dsnPath()))
        return StatusCollection::failure(kOpenFailNumber, kOpenFailText);
    // A database without this system's tables stays open: the start-up probe reports it.
    if (auto e = db::upgradeSchema(*c); e && !db::lacksSystemTables(*e)) return databaseFailure(*e);
    // The connection is shared only after the schema step, so no other routine sees it half
    // prepared.
    connection() = std::move(c);
    return std::nullopt;
}

void CloseConnection() { connection().reset(); }

bool IsConnected() { return connection() && connection()->isOpen(); }

db::Connection* SharedConnection() { return connection().get(); }

static StatusCollection closedFailure() {
    return StatusCollection::failure(kOpenFailNumber, QStringLiteral("数据库连接已关闭"));
}

StatusCollection QueryRecords(const QString& sql, const QVariantList& params) {
    if (!IsConnected()) return closedFailure();
    db::Rows rows;
    if (auto e = connection()->exec(sql, params, &rows)) return databaseFailure(*e);
    auto rs = std::make_shared<RecordSet>(std::move(rows.columns), std::move(rows.data));
    if (rs->RecordCount() > 0) return StatusCollection::success(std::move(rs));
    return StatusCollection::noRows(std::move(rs));
}

StatusCollection ExecuteSQL(const QString& sql, const QVariantList& params) {
    if (!IsConnected()) return closedFailure();
    if (auto e = connection()->exec(sql, params)) return databaseFailure(*e);
    return StatusCollection::success();
}

qint64 LastInsertId() { return IsConnected() ? connection()->lastInsertRowId() : 0; }

Transaction::Transaction() {
    // IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up in beginStatus()
    // and not at a later statement.
    status_ = ExecuteSQL(QStringLiteral("BEGIN IMMEDIATE"));
    begun_ = status_.ok();
}

Transaction::~Transaction() {
    if (begun_ && !done_) ExecuteSQL(QStringLiteral("ROLLBACK"));
}

StatusCollection Transaction::commit() {
    // Without a begun transaction there is nothing to commit, and the caller gets the reason the
    // begin failed.
    if (!begun_) return status_;
    StatusCollection s = ExecuteSQL(QStringLiteral("COMMIT"));
    // A failed COMMIT leaves done_ false, so the destructor still rolls back.
    if (s.ok()) done_ = true;
    return s;
}

}  // namespace foundation
