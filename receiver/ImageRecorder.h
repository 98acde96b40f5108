// Turns one received object's attributes into rows of Patient, Study, Series and dcmImage
// and tells the main program about every new study.
#pragma once

#include <map>
#include <optional>
#include <QString>
#include <QVariantList>

#include "database/SqliteDb.h"
#include "ferrolink.h"

struct sqlite3_stmt;

// What became of one object.
struct RecordResult {
    bool recorded = false;
    QString error;  // the database's text when a statement failed; empty when refused or recorded
};

class ImageRecorder {
public:
    // notifyWindow: the title of the window that receives WM_NEW_STUDY.
    explicit ImageRecorder(db::Connection& db, QString notifyWindow = QStringLiteral("Vastrel"));
    ~ImageRecorder();
    ImageRecorder(const ImageRecorder&) = delete;
    ImageRecorder& operator=(const ImageRecorder&) = delete;

    void setNotifyWindow(const QString& title) { notifyWindow_ = title; }
    QString notifyWindow() const { return notifyWindow_; }

    // Records the object: a new Patient and Study row (one transaction) for a study not known
    // by its UID, then WM_NEW_STUDY, then its Series and dcmImage rows unless already there.
    // Refuses (recorded false) an object without SOP Instance, Study or Series Instance UID.
    RecordResult RecordReceivedImage(const DicomAttributeTable* attributes);

private:
    // Runs one of the recorder's statements (prepared once per connection) with its values;
    // *found tells whether it returned a row.
    std::optional<db::SqlError> run(const char* sql, const QVariantList& values, bool* found = nullptr);
    void finalizeStatements();

    db::Connection& db_;
    QString notifyWindow_;
    void* preparedOn_ = nullptr;  // the connection the statements belong to
    std::map<const char*, sqlite3_stmt*> statements_;
};
