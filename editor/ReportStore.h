// The statements on reports (and the study link) that the editor runs; each write
// is one transaction.
#pragma once

#include <array>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QVector>

#include "ModADOconnect.h"
#include "ReportFields.h"

namespace editor {

struct StoredPicture {
    QString source;     // path "|" frame
    QByteArray bytes;   // the JPEG file
};

struct ReportWrite {
    ReportRecord record;
    QString machine;                                   // facility; empty text, never Null
    qint64 sourceStudy = 0;                            // obligate6, written at insert only
    std::array<std::optional<StoredPicture>, 4> pictures;  // nullopt: both columns Null
    bool linkStudy = false;                            // insert: set Study.Status of sourceStudy
};

struct SaveResult {
    foundation::StatusCollection status;
    QString reportId;   // the ctid written, as decimal text
};

// Inserts a report with its pictures (and the study link when asked) as one transaction.
SaveResult insertReport(const ReportWrite& w);
// Rewrites report id with its pictures as one transaction; a missing row is a failure.
SaveResult updateReport(const QString& id, const ReportWrite& w);

// A study whose Status changed because of a delete.
struct StudyStatus {
    qint64 patientUid = 0;
    QString status;     // the ctid of the report it now points to; empty for none
};
struct DeleteResult {
    foundation::StatusCollection status;
    QVector<StudyStatus> studies;
};
// Deletes report id and, in the same transaction, points each study that held it
// to the newest other report made from it, or to Null when none is left.
DeleteResult DeleteReportRecord(const QString& id);

// The reporting physician stored for report id; nullopt when no such row can be read.
std::optional<QString> storedReporter(const QString& id);

// A report key as bound into statements.
QVariant reportKey(const QString& id);

}  // namespace editor
