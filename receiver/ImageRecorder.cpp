#include "ImageRecorder.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

#include <QDateTime>
#include <sqlite3.h>

#include "winmsg/WindowMessages.h"

namespace {

using Entries = std::array<QString, FERROLINK_ATTRIBUTE_COUNT>;

const char* const kBegin = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kRollback = "ROLLBACK";
const char* const kFindStudy = "SELECT PatientUID FROM Study WHERE StudyInstanceUID=? LIMIT 1";
const char* const kFindSeries = "SELECT 1 FROM Series WHERE SeriesInstanceUID=? LIMIT 1";
const char* const kFindImage = "SELECT 1 FROM dcmImage WHERE SOPInstanceUID=? LIMIT 1";
const char* const kInsertPatient =
    "INSERT INTO Patient (PatientID, PatientsBirthDate, PatientsSex, PatientBirthTime, OtherPatientID, "
    "OtherPatientNames, EthnicGroup, PatientComments, PatientsName) VALUES (?,?,?,?,?,?,?,?,?)";
// By position: every column in table order.
const char* const kInsertStudy = "INSERT INTO Study VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertSeries = "INSERT INTO Series VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertImage =
    "INSERT INTO dcmImage VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

bool isUniqueViolation(const db::SqlError& e) { return e.code == SQLITE_CONSTRAINT_UNIQUE; }

// An empty value is stored as Null.
QVariant value(const Entries& v, int entry) { return v[entry].isEmpty() ? QVariant() : QVariant(v[entry]); }

QVariantList values(const Entries& v, std::initializer_list<int> entries) {
    QVariantList out;
    for (int e : entries) out << value(v, e);
    return out;
}

RecordResult failed(const db::SqlError& e) { return {false, e.message}; }

// A write transaction that rolls back unless committed.
class RecorderTransaction {
public:
    explicit RecorderTransaction(std::function<std::optional<db::SqlError>(const char*)> run) : run_(std::move(run)) {
        error_ = run_(kBegin);
        open_ = !error_;
    }
    ~RecorderTransaction() {
        if (open_) run_(kRollback);
    }
    const std::optional<db::SqlError>& beginError() const { return error_; }
    std::optional<db::SqlError> commit() {
        auto e = run_(kCommit);
        if (!e) open_ = false;
        return e;
    }

private:
    std::function<std::optional<db::SqlError>(const char*)> run_;
    std::optional<db::SqlError> error_;
    bool open_ = false;
};

}  // namespace

ImageRecorder::ImageRecorder(db::Connection& db, QString notifyWindow)
    : db_(db), notifyWindow_(std::move(notifyWindow)) {}

ImageRecorder::~ImageRecorder() { finalizeStatements(); }

void ImageRecorder::finalizeStatements() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
    preparedOn_ = nullptr;
}

std::optional<db::SqlError> ImageRecorder::run(const char* sql, const QVariantList& params, bool* found) {
    sqlite3* h = db_.handle();
    if (!h) return db::SqlError{SQLITE_MISUSE, QStringLiteral("数据库连接已关闭")};
    if (preparedOn_ != h) {
        finalizeStatements();
        preparedOn_ = h;
    }
    sqlite3_stmt*& st = statements_[sql];
    if (!st && sqlite3_prepare_v3(h, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        st = nullptr;
        return db::SqlError{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))};
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i + 1, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) return db::SqlError{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))};
    }
    const int rc = sqlite3_step(st);
    if (found) *found = rc == SQLITE_ROW;
    std::optional<db::SqlError> error;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        error = db::SqlError{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))};
    sqlite3_reset(st);
    return error;
}

RecordResult ImageRecorder::RecordReceivedImage(const DicomAttributeTable* attributes) {
    if (!attributes) return {};
    Entries v;
    for (int i = 0; i < FERROLINK_ATTRIBUTE_COUNT; ++i)
        v[i] = attributes->entry[i] ? QString::fromUtf8(attributes->entry[i]) : QString();
    const QString& sopUid = v[FERROLINK_SOP_INSTANCE_UID];
    const QString& studyUid = v[FERROLINK_STUDY_INSTANCE_UID];
    const QString& seriesUid = v[FERROLINK_SERIES_INSTANCE_UID];
    if (sopUid.trimmed().isEmpty() || studyUid.trimmed().isEmpty() || seriesUid.trimmed().isEmpty()) return {};
    const auto control = [this](const char* sql) { return run(sql, {}); };

    // A known study (the usual case) takes one transaction; a new one gets its Patient and Study
    // rows committed together and announced before its series and image are written.
    auto t = std::make_unique<RecorderTransaction>(control);
    if (t->beginError()) return failed(*t->beginError());
    bool known = false;
    if (auto e = run(kFindStudy, {studyUid}, &known)) return failed(*e);
    if (!known) {
        if (auto e = run(kInsertPatient, values(v, {4, 7, 6, 8, 52, 53, 54, 55, 5}))) return failed(*e);
        const qint64 patientUid = db_.lastInsertRowId();
        const QDateTime now = QDateTime::currentDateTime();
        QVariantList study = values(v, {4, 2, 11, 12, 56, 10, 57, 58, 59, 60, 61, 9, 62, 63, 64, 65, 13, 66});
        study << now.toString(QStringLiteral("yyyy-MM-dd")) << now.toString(QStringLiteral("HH:mm:ss"))
              << QVariant() << patientUid << value(v, 67) << value(v, 68);
        if (auto e = run(kInsertStudy, study)) {
            if (!isUniqueViolation(*e)) return failed(*e);
            // Written meanwhile by another writer: the study is known, our Patient row goes.
            t.reset();
        } else {
            if (auto c = t->commit()) return failed(*c);
            t.reset();
            winmsg::sendMessage(notifyWindow_, winmsg::WM_NEW_STUDY, patientUid, 0);
        }
        t = std::make_unique<RecorderTransaction>(control);
        if (t->beginError()) return failed(*t->beginError());
    }

    // Series and image, each unless its UID is already there.
    if (auto e = run(kFindSeries, {seriesUid}, &known)) return failed(*e);
    if (!known) {
        const auto e = run(kInsertSeries, values(v, {13, 3, 41, 50, 69, 70, 71, 44, 42, 66, 2, 43, 72, 73, 74, 49}));
        if (e && !isUniqueViolation(*e)) return failed(*e);
    }
    if (auto e = run(kFindImage, {sopUid}, &known)) return failed(*e);
    if (!known) {
        QVariantList image = values(v, {1, 3, 2, 13});
        for (int e = 14; e <= 37; ++e) image << value(v, e);
        image << values(v, {0, 38, 39, 40});
        for (int e = 41; e <= 51; ++e) image << value(v, e);
        const auto e = run(kInsertImage, image);
        if (e && !isUniqueViolation(*e)) return failed(*e);
    }
    if (auto c = t->commit()) return failed(*c);
    return {true, {}};
}
