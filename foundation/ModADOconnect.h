// The shared database connection and the two statement routines every form uses.
// Neither routine raises: both return the status collection.
#pragma once

#include <memory>
#include <optional>
#include <QString>
#include <QVariant>
#include <QVector>

namespace db {
class Connection;
}

namespace foundation {

// The rows of one query; callers read fields by position and keep it as long as they like.
class RecordSet {
public:
    RecordSet() = default;
    RecordSet(QStringList fields, QVector<QVector<QVariant>> rows);
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    QString FieldName(int col) const { return fields_.value(col); }
    // The field at (row, col); an invalid QVariant for Null or out of range.
    QVariant value(int row, int col) const;
    // The field as text, Null giving the empty text.
    QString text(int row, int col) const;
    const QVector<QVariant>& row(int r) const { return rows_[r]; }

private:
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
};

// What QueryRecords and ExecuteSQL return: "错误号", "错误描述" and, after a query
// that ran, "数据".
class StatusCollection {
public:
    static constexpr int kNoRows = 1000;

    int errorNumber() const { return errorNumber_; }
    QString errorText() const { return errorText_; }
    bool hasData() const { return data_ != nullptr; }
    // The record set; only valid when hasData().
    std::shared_ptr<const RecordSet> data() const { return data_; }
    bool ok() const { return errorNumber_ == 0; }

    // Items by their keys: "错误号", "错误描述", "数据" (a RecordSet pointer).
    bool contains(const QString& key) const;
    QVariant item(const QString& key) const;

    static StatusCollection success(std::shared_ptr<const RecordSet> data = nullptr);
    static StatusCollection noRows(std::shared_ptr<const RecordSet> data);
    static StatusCollection failure(int number, const QString& text);

private:
    int errorNumber_ = 0;
    QString errorText_;
    std::shared_ptr<const RecordSet> data_;
};

inline const QString kNoRowsText = QStringLiteral("没有符合条件的数据返回");
inline const QString kOpenFailText = QStringLiteral("未能连接到数据库，数据库被更名或损坏！\r\n错误");
constexpr int kOpenFailNumber = 3000;

// Records the database file that OpenConnection opens (the original registered
// a data source of that name; here there is nothing else to register).
void CreateDSN(const QString& name, const QString& databasePath);
// Opens the shared connection; on failure returns error 3000 with its text.
std::optional<StatusCollection> OpenConnection();
void CloseConnection();
bool IsConnected();

// Runs a SELECT with its values bound in order.
StatusCollection QueryRecords(const QString& sql, const QVariantList& params = {});
// Runs an INSERT, UPDATE or DELETE with its values bound in order.
StatusCollection ExecuteSQL(const QString& sql, const QVariantList& params = {});
// The key of the last row inserted through this connection.
qint64 LastInsertId();
// The shared connection (for transactions and backup); nullptr when closed.
db::Connection* SharedConnection();

// A transaction on the shared connection: rolls back unless committed.
class Transaction {
public:
    Transaction();
    ~Transaction();
    bool begun() const { return begun_; }
    StatusCollection beginStatus() const { return status_; }
    StatusCollection commit();

private:
    bool begun_ = false;
    bool done_ = false;
    StatusCollection status_;
};

}  // namespace foundation
