// Turns one received object's attributes into rows of Patient, Study, Series and dcmImage
// and tells the main program about every new study.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <QByteArray>
#include <QString>

#include "NewStudyNotifier.h"
#include "ReceivePath.h"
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

    // Records the object: a new Patient and Study row (one transaction) for a study not known
    // by its UID, then WM_NEW_STUDY, then its Series row unless already there and its dcmImage
    // row; an image recorded before has all of its row but the UID taken over (the newest copy
    // wins), and, when the receive folder is set, its earlier copy in another place (another file
    // on disk, however either path is spelt) is removed once the new row is on stable storage.
    // The message is queued and sent on a thread of its own: recording never waits for it.
    // An image whose study a user deleted is no longer kept as deleted once received again.
    // Refuses (recorded false) an object without SOP Instance, Study or Series Instance UID.
    // Returns recorded only once the rows are on stable storage. Callable from any thread; one
    // object is recorded at a time, and the objects recorded meanwhile share one log sync.
    // fromService: an object the service took, which turnAwayObjects() turns away.
    RecordResult RecordReceivedImage(const DicomAttributeTable* attributes, bool fromService = false);
    // From now on until acceptObjects(), an object from the service that is not being recorded
    // yet, also one waiting for the object being recorded, is not recorded (recorded false, no
    // error text) and returns at once: a stop of the service then waits for the object being
    // recorded only, and the peers send the others again. Never waits for the database.
    void turnAwayObjects();
    void acceptObjects();
    // The answer to FERROLINK_STATUS_PLACING, which the service asks before naming a copy of the
    // image with this SOP Instance UID: the revision of its row as it is now (see rowRevision),
    // FERROLINK_PLACING_NOT_RECORDED when the database says there is none, and
    // FERROLINK_PLACING_UNKNOWN when it cannot be asked. Costs the one lookup of the row.
    int32_t placingAnswer(const char* sopInstanceUid);
    // The revision of the row of the image with this SOP Instance UID as it is now: from 1 to
    // 2^31-1, one higher at every write of the row (a re-send, a move, a correction to the same
    // place), and going on from the revision a row deleted by a user had;
    // FERROLINK_PLACING_NOT_RECORDED without a row; std::nullopt when the database cannot be asked.
    std::optional<int32_t> rowRevision(const std::string& sopInstanceUid);
    // The receive folder setting (as written, relative or not) under which the service stores the
    // files from now on: each image row records it. A relative setting lies in programFolder;
    // an empty one: no folder.
    void setReceiveFolder(const QString& setting, const QString& programFolder = QString());
    // What one read of the image table tells a start: the files rows name that are there, the
    // folder settings rows hold, and whether one of those files lies in the receive folder set now
    // (see setReceiveFolder). std::nullopt, with the database's text in *error, when the table
    // cannot be read.
    struct ImageScan {
        std::set<ferrolink::FileIdentity> files;
        std::set<std::string> settings;
        bool receiveFolderHoldsThem = false;
    };
    std::optional<ImageScan> scanImages(QString* error = nullptr);
    // What a start left as it was.
    struct StartLeftovers {
        std::vector<std::filesystem::path> unreadable;  // named files that are not whole objects
        std::vector<std::filesystem::path> unrecorded;  // files not recorded now (the database held)
        QString unfinished;  // the database's text when a note could not be finished
    };
    // Takes up what the service's and the recorder's own notes name (a copy whose row may not have
    // followed, an earlier copy whose row moved away; see ferrolink::finishNotes) in every folder
    // that rows name (scan) and that is there, and in the receive folder while receiveFolderInUse
    // (it carries the mark of the folder taken into use); a copy recorded from a note records the
    // folder setting it lies under. Then, in the receive folder in use only, records every whole
    // stored file that no row names and whose object either has no row and was not deleted by a user
    // (a file left by a run that ended between its name and its row) or has a row whose file is
    // gone and names this file's place below this folder (a moved or copied folder). Removes
    // nothing that no note names, and records no copy of an image a user deleted: a copy of an
    // object whose row names another file, or another place, stays where it lies. A named file that
    // cannot be read was not written by the service, which names a file only once it is whole: it
    // stays where it is and is told in out->unreadable; one that cannot be recorded now is told in
    // out->unrecorded. At the first note that cannot be finished (the database busy) it stops: that
    // note and everything after it stay, and out->unfinished gets the database's text: the service
    // must not start then. Stops as soon as *cancel is set. Call before the service starts. Returns
    // how many files were recorded.
    int recordOrphanFiles(const ImageScan& scan, bool receiveFolderInUse, StartLeftovers* out = nullptr,
                          const std::atomic<bool>* cancel = nullptr);
    // While it lives, the statements of a start wait for a database another program holds at most
    // budget in all, and not at all once *cancel is set; then the usual busy timeout again.
    class StartWaits {
    public:
        StartWaits(ImageRecorder& recorder, std::chrono::milliseconds budget, const std::atomic<bool>* cancel);
        ~StartWaits();
        StartWaits(const StartWaits&) = delete;
        StartWaits& operator=(const StartWaits&) = delete;
        struct Budget;

    private:
        ImageRecorder& recorder_;
        std::unique_ptr<Budget> budget_;
        int timeout_ = db::kBusyTimeoutMs;
    };
    // Returns when every WM_NEW_STUDY queued so far has been sent or given up.
    void waitForNewStudyMessages() { notifier_.waitUntilSent(); }

    // One value bound to a statement: UTF-8 text (null or empty binds Null) or a number.
    struct Value {
        const char* text = nullptr;
        qint64 number = 0;
        bool isNumber = false;
    };

private:
    // A row about to move from an earlier copy in another place to the object's new file, noted on
    // stable storage first (note); all empty when it does not move or the note could not be made.
    struct Move {
        std::filesystem::path note, earlier, now;
    };
    // A receive folder that files lie in: its setting as written, and the folder it names.
    struct Place {
        QByteArray setting;
        std::filesystem::path folder;
    };
    // The recorder's half of the notes in one folder.
    class FolderNotes;
    // Whether a user deleted the image with this UID (and it was not received again since).
    bool isDeleted(const std::string& sopInstanceUid);
    // RecordReceivedImage for a file that lies in place (null: the receive folder set now).
    RecordResult recordAt(const DicomAttributeTable* attributes, const Place* place, bool fromService = false);
    // rowRevision, with the database's failure in *error.
    std::optional<int32_t> currentRevision(const std::string& sopInstanceUid, QString* error);
    // Writes the rows of one object whose file lies in place; the caller holds mutex_. move: the
    // row's move, when it moves.
    RecordResult record(const DicomAttributeTable& a, const Place& place, Move& move);
    // The move of the row that the values placing the image's file before and its revision
    // (previous, when it had a row) describe, to its file in place at revision, noted; the caller
    // holds mutex_.
    Move noteMove(const DicomAttributeTable& a, const std::vector<std::string>& previous, const Place& place,
                  int32_t revision);
    // The folders whose notes a start takes up: current, then those the ReceiveDir values rows hold
    // (settings, relative ones in programFolder) name, each folder once, where it is there.
    static std::vector<Place> notePlaces(const std::filesystem::path& programFolder, const Place& current,
                                         const std::set<std::string>& settings);
    // Runs one of the recorder's statements (prepared once per connection) with its values;
    // *found tells whether it returned a row, *row gets its columns as text.
    std::optional<db::SqlError> run(const char* sql, const Value* values, int count, bool* found = nullptr,
                                    std::vector<std::string>* row = nullptr);
    std::optional<db::SqlError> run(const char* sql) { return run(sql, nullptr, 0); }
    void finalizeStatements();
    // The image's insert, which an image recorded before turns into an update of its row.
    std::optional<db::SqlError> buildInsertImage();

    mutable std::mutex mutex_;
    // Objects wait for their turn to be recorded here rather than on mutex_, where a stop can
    // turn them away.
    std::mutex turnMutex_;
    std::condition_variable turnFree_;
    bool recording_ = false;    // an object has its turn
    bool turningAway_ = false;  // objects from the service are not recorded
    db::Connection& db_;
    QString notifyWindow_;
    QByteArray receiveSetting_;
    std::filesystem::path programFolder_;
    std::filesystem::path receiveFolder_;  // the setting resolved
    std::string insertImageSql_;
    void* preparedOn_ = nullptr;  // the connection the statements belong to
    std::map<const char*, sqlite3_stmt*> statements_;
    NewStudyNotifier notifier_;
};
