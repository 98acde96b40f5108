#include "ImageRecorder.h"

#include <array>
#include <initializer_list>

#include <QDateTime>
#include <sqlite3.h>

#include "winmsg/WindowMessages.h"

namespace {

using Entries = std::array<QString, FERROLINK_ATTRIBUTE_COUNT>;

// A write transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(db::Connection& db) : db_(db) {
        error_ = db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        open_ = !error_;
    }
    ~Transaction() {
        if (open_) db_.exec(QStringLiteral("ROLLBACK"));
    }
    const std::optional<db::SqlError>& beginError() const { return error_; }
    std::optional<db::SqlError> commit() {
        auto e = db_.exec(QStringLiteral("COMMIT"));
        if (!e) open_ = false;
        return e;
    }

private:
    db::Connection& db_;
    std::optional<db::SqlError> error_;
    bool open_ = false;
};

bool isUniqueViolation(const db::SqlError& e) { return e.code == SQLITE_CONSTRAINT_UNIQUE; }

// An empty value is stored as Null.
QVariant value(const Entries& v, int entry) { return v[entry].isEmpty() ? QVariant() : QVariant(v[entry]); }

QVariantList values(const Entries& v, std::initializer_list<int> entries) {
    QVariantList out;
    for (int e : entries) out << value(v, e);
    return out;
}

QString placeholders(qsizetype n) {
    QString s;
    for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// True when a row with uid in column exists; the SQL names a fixed table and column.
std::optional<db::SqlError> exists(db::Connection& db, const QString& sql, const QString& uid, bool& found) {
    db::Rows rows;
    auto e = db.exec(sql, {uid}, &rows);
    found = !e && !rows.data.isEmpty();
    return e;
}

RecordResult failed(const db::SqlError& e) { return {false, e.message}; }

}  // namespace

ImageRecorder::ImageRecorder(db::Connection& db, QString notifyWindow)
    : db_(db), notifyWindow_(std::move(notifyWindow)) {}

RecordResult ImageRecorder::RecordReceivedImage(const DicomAttributeTable* attributes) {
    if (!attributes) return {};
    Entries v;
    for (int i = 0; i < FERROLINK_ATTRIBUTE_COUNT; ++i)
        v[i] = attributes->entry[i] ? QString::fromUtf8(attributes->entry[i]) : QString();
    const QString& sopUid = v[FERROLINK_SOP_INSTANCE_UID];
    const QString& studyUid = v[FERROLINK_STUDY_INSTANCE_UID];
    const QString& seriesUid = v[FERROLINK_SERIES_INSTANCE_UID];
    if (sopUid.trimmed().isEmpty() || studyUid.trimmed().isEmpty() || seriesUid.trimmed().isEmpty()) return {};

    // Study: a new Patient row and its Study row, both or neither.
    qint64 newPatientUid = 0;
    {
        Transaction t(db_);
        if (t.beginError()) return failed(*t.beginError());
        bool known = false;
        if (auto e = exists(db_, QStringLiteral("SELECT PatientUID FROM Study WHERE StudyInstanceUID=? LIMIT 1"),
                            studyUid, known))
            return failed(*e);
        if (!known) {
            if (auto e = db_.exec(QStringLiteral("INSERT INTO Patient (PatientID, PatientsBirthDate, PatientsSex, "
                                                 "PatientBirthTime, OtherPatientID, OtherPatientNames, EthnicGroup, "
                                                 "PatientComments, PatientsName) VALUES (?,?,?,?,?,?,?,?,?)"),
                                  values(v, {4, 7, 6, 8, 52, 53, 54, 55, 5})))
                return failed(*e);
            const qint64 patientUid = db_.lastInsertRowId();
            const QDateTime now = QDateTime::currentDateTime();
            QVariantList study = values(v, {4, 2, 11, 12, 56, 10, 57, 58, 59, 60, 61, 9, 62, 63, 64, 65, 13, 66});
            study << now.toString(QStringLiteral("yyyy-MM-dd")) << now.toString(QStringLiteral("HH:mm:ss"))
                  << QVariant() << patientUid << value(v, 67) << value(v, 68);
            if (auto e = db_.exec(QStringLiteral("INSERT INTO Study VALUES (%1)").arg(placeholders(study.size())),
                                  study)) {
                // Written meanwhile by another writer: the study is known, the Patient row goes too.
                if (!isUniqueViolation(*e)) return failed(*e);
            } else {
                if (auto c = t.commit()) return failed(*c);
                newPatientUid = patientUid;
            }
        }
    }
    if (newPatientUid != 0) winmsg::sendMessage(notifyWindow_, winmsg::WM_NEW_STUDY, newPatientUid, 0);

    // Series and image, each unless its UID is already there.
    Transaction t(db_);
    if (t.beginError()) return failed(*t.beginError());
    bool known = false;
    if (auto e = exists(db_, QStringLiteral("SELECT 1 FROM Series WHERE SeriesInstanceUID=? LIMIT 1"), seriesUid,
                        known))
        return failed(*e);
    if (!known) {
        const QVariantList series = values(v, {13, 3, 41, 50, 69, 70, 71, 44, 42, 66, 2, 43, 72, 73, 74, 49});
        if (auto e = db_.exec(QStringLiteral("INSERT INTO Series VALUES (%1)").arg(placeholders(series.size())),
                              series);
            e && !isUniqueViolation(*e))
            return failed(*e);
    }
    if (auto e = exists(db_, QStringLiteral("SELECT 1 FROM dcmImage WHERE SOPInstanceUID=? LIMIT 1"), sopUid, known))
        return failed(*e);
    if (!known) {
        QVariantList image = values(v, {1, 3, 2, 13});
        for (int e = 14; e <= 37; ++e) image << value(v, e);
        image << values(v, {0, 38, 39, 40});
        for (int e = 41; e <= 51; ++e) image << value(v, e);
        if (auto e = db_.exec(QStringLiteral("INSERT INTO dcmImage VALUES (%1)").arg(placeholders(image.size())),
                              image);
            e && !isUniqueViolation(*e))
            return failed(*e);
    }
    if (auto c = t.commit()) return failed(*c);
    return {true, {}};
}
