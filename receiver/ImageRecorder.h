// Turns one received object's attributes into rows of Patient, Study, Series and dcmImage
// and tells the main program about every new study.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <QString>

#include "NewStudyNotifier.h"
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

    void setNotifyWindow(const QString& title);
    QString notifyWindow() const;
    // The receive folder setting (as written, relative or not) under which the service stores the
    // files from now on: each image row records it.
    void setReceiveFolder(const QString& folder);

    // Records the object: a new Patient and Study row (one transaction) for a study not known
    // by its UID, then WM_NEW_STUDY, then its Series and dcmImage rows unless already there.
    // The message is queued and sent on a thread of its own: recording never waits for it.
    // Refuses (recorded false) an object without SOP Instance, Study or Series Instance UID.
    // Returns recorded only once the rows are on stable storage. Callable from any thread; one
    // object is recorded at a time, and the objects recorded meanwhile share one log sync.
    RecordResult RecordReceivedImage(const DicomAttributeTable* attributes);
    // Returns when every WM_NEW_STUDY queued so far has been sent or given up.
    void waitForNewStudyMessages() { notifier_.waitUntilSent(); }

    // One value bound to a statement: UTF-8 text (null or empty binds Null) or a number.
    struct Value {
        const char* text = nullptr;
        qint64 number = 0;
        bool isNumber = false;
    };

private:
    // Writes the rows of one object; the caller holds mutex_.
    RecordResult record(const DicomAttributeTable& a);
    // Runs one of the recorder's statements (prepared once per connection) with its values;
    // *found tells whether it returned a row.
    std::optional<db::SqlError> run(const char* sql, const Value* values, int count, bool* found = nullptr);
    std::optional<db::SqlError> run(const char* sql) { return run(sql, nullptr, 0); }
    void finalizeStatements();

    mutable std::mutex mutex_;
    db::Connection& db_;
    QString notifyWindow_;
    QByteArray receiveFolder_;
    void* preparedOn_ = nullptr;  // the connection the statements belong to
    std::map<const char*, sqlite3_stmt*> statements_;
    NewStudyNotifier notifier_;
};
