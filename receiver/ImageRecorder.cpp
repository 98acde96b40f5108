#include "ImageRecorder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <utility>

#include <QDateTime>
#include <sqlite3.h>

#include "PlacementNotes.h"
#include "ReceivePath.h"
#include "ReceivedAttributes.h"
#include "database/WalWriteGathering.h"

namespace {

using Value = ImageRecorder::Value;

const char* const kBegin = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kRollback = "ROLLBACK";
const char* const kFindStudy = "SELECT PatientUID FROM Study WHERE StudyInstanceUID=? LIMIT 1";
const char* const kInsertPatient =
    "INSERT INTO Patient (PatientID, PatientsBirthDate, PatientsSex, PatientBirthTime, OtherPatientID, "
    "OtherPatientNames, EthnicGroup, PatientComments, PatientsName) VALUES (?,?,?,?,?,?,?,?,?)";
// By position: every column in table order. A series or image already there stays as it is.
const char* const kInsertStudy = "INSERT INTO Study VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertSeries =
    "INSERT INTO Series VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(SeriesInstanceUID) DO NOTHING";
// An image sent again takes its row over: the newest copy's file is the one kept, and its row
// describes it, every column (those that name and place its file among them) but its UID.
const char* const kInsertImage =
    "INSERT INTO dcmImage VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
    " ON CONFLICT(SOPInstanceUID) DO UPDATE SET ";
const char* const kImageColumns = "SELECT name FROM pragma_table_info('dcmImage') WHERE name<>'SOPInstanceUID'";
// The values that place an image's file (see ferrolink::recordedImageFile), by its UID, and the
// row's revision.
const char* const kFindImagePlace =
    "SELECT Modality, PatientID, SeriesNumber, ReceiveDir, Revision FROM dcmImage WHERE SOPInstanceUID=?";
const char* const kAllImagePlaces = "SELECT Modality, PatientID, SeriesNumber, SOPInstanceUID, ReceiveDir FROM dcmImage";
// Images whose study a user deleted, with the revision their row had; receiving one again takes it
// off the list, and its new row goes on from that revision. A database of an earlier version may
// lack the table: nothing is kept as deleted there.
const char* const kIsDeleted = "SELECT 1 FROM DeletedImage WHERE SOPInstanceUID=?";
const char* const kReceivedAgain = "DELETE FROM DeletedImage WHERE SOPInstanceUID=? RETURNING Revision";

// The entries that fill each table's columns, in column order. The image's own Patient ID comes
// after the listed dcmImage columns: with its Modality, SeriesNumber and SOPInstanceUID it names
// the image's file below the receive folder, which follows, and then the row's revision.
constexpr int kPatientEntries[] = {4, 7, 6, 8, 52, 53, 54, 55, 5};
constexpr int kStudyEntries[] = {4, 2, 11, 12, 56, 10, 57, 58, 59, 60, 61, 9, 62, 63, 64, 65, 13, 66};
constexpr int kSeriesEntries[] = {13, 3, 41, 50, 69, 70, 71, 44, 42, 66, 2, 43, 72, 73, 74, 49};
constexpr int kImageEntries[] = {1,  3,  2,  13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                 32, 33, 34, 35, 36, 37, 0,  38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 4};

// The values of entries, in order, appended at out; returns the end.
template <std::size_t N>
Value* entries(const DicomAttributeTable& a, const int (&which)[N], Value* out) {
    for (int e : which) *out++ = {a.entry[e]};
    return out;
}

std::string text(const char* entry) { return entry ? entry : ""; }

// Whether a UID entry holds more than white space.
bool present(const char* uid) {
    if (!uid) return false;
    for (const char* c = uid; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c))) return true;
    return false;
}

// A revision as a row holds it: a row written without one (Null) is at the first.
int32_t revisionOf(const std::string& text) {
    int32_t revision = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), revision);
    return error == std::errc() && end == text.data() + text.size() && revision > 0 ? revision : 1;
}

// The revision a row takes at a write after revision (0: a row never written).
int32_t nextRevision(int32_t revision) {
    return revision < std::numeric_limits<int32_t>::max() ? revision + 1 : revision;
}

bool isUniqueViolation(const db::SqlError& e) { return e.code == SQLITE_CONSTRAINT_UNIQUE; }

bool isMissingTable(const db::SqlError& e) {
    return e.code == SQLITE_ERROR && (e.message.startsWith(QLatin1String("no such table")) ||
                                      e.message.startsWith(QLatin1String("no such column")));
}

RecordResult failed(const db::SqlError& e) { return {false, db::failureText(e)}; }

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

void ImageRecorder::setNotifyWindow(const QString& title) {
    std::lock_guard lock(mutex_);
    notifyWindow_ = title;
}

QString ImageRecorder::notifyWindow() const {
    std::lock_guard lock(mutex_);
    return notifyWindow_;
}

std::optional<db::SqlError> ImageRecorder::run(const char* sql, const Value* values, int count, bool* found,
                                               std::vector<std::string>* row) {
    sqlite3* h = db_.handle();
    if (!h) return db::SqlError{SQLITE_MISUSE, QStringLiteral("数据库连接已关闭")};
    const auto error = [h] { return db::SqlError{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))}; };
    if (preparedOn_ != h) {
        finalizeStatements();
        preparedOn_ = h;
    }
    sqlite3_stmt*& st = statements_[sql];
    if (!st && sqlite3_prepare_v3(h, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        st = nullptr;
        return error();
    }
    for (int i = 0; i < count; ++i) {
        const Value& v = values[i];
        int rc;
        if (v.isNumber)
            rc = sqlite3_bind_int64(st, i + 1, v.number);
        else if (!v.text || !*v.text)
            rc = sqlite3_bind_null(st, i + 1);
        else
            rc = sqlite3_bind_text(st, i + 1, v.text, -1, SQLITE_STATIC);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            return error();
        }
    }
    const int rc = sqlite3_step(st);
    if (found) *found = rc == SQLITE_ROW;
    if (row && rc == SQLITE_ROW) {
        row->clear();
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            row->push_back(text ? text : "");
        }
    }
    std::optional<db::SqlError> failure;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) failure = error();
    sqlite3_reset(st);
    // The texts belong to the caller: no statement keeps them past its run.
    sqlite3_clear_bindings(st);
    return failure;
}

void ImageRecorder::turnAwayObjects() {
    {
        std::lock_guard turn(turnMutex_);
        turningAway_ = true;
    }
    turnFree_.notify_all();
}

void ImageRecorder::acceptObjects() {
    std::lock_guard turn(turnMutex_);
    turningAway_ = false;
}

RecordResult ImageRecorder::RecordReceivedImage(const DicomAttributeTable* attributes, bool fromService) {
    return recordAt(attributes, nullptr, fromService);
}

RecordResult ImageRecorder::recordAt(const DicomAttributeTable* attributes, const Place* place, bool fromService) {
    if (!attributes) return {};
    const DicomAttributeTable& a = *attributes;
    if (!present(a.entry[FERROLINK_SOP_INSTANCE_UID]) || !present(a.entry[FERROLINK_STUDY_INSTANCE_UID])
        || !present(a.entry[FERROLINK_SERIES_INSTANCE_UID]))
        return {};
    {
        std::unique_lock turn(turnMutex_);
        turnFree_.wait(turn, [&] { return !recording_ || (fromService && turningAway_); });
        if (fromService && turningAway_) return {};
        recording_ = true;
    }
    RecordResult result;
    sqlite3* handle = nullptr;
    Move move;
    std::filesystem::path folder;
    {
        struct TurnEnd {
            ImageRecorder& r;
            ~TurnEnd() {
                {
                    std::lock_guard turn(r.turnMutex_);
                    r.recording_ = false;
                }
                r.turnFree_.notify_one();
            }
        } turnEnd{*this};
        std::lock_guard lock(mutex_);
        const Place here = place ? *place : Place{receiveSetting_, receiveFolder_};
        result = record(a, here, move);
        handle = db_.handle();
        folder = here.folder;
    }
    // Recorded means on stable storage. The log is synced outside the lock, so that the objects
    // other receiving threads commit meanwhile share the next sync.
    if (result.recorded) {
        if (auto e = db::syncLog(handle)) return failed(*e);
    }
    // Only then does an earlier copy in another place go: its row names the new one now, and the
    // new one's name is on stable storage first (the service syncs it alongside the commit), so
    // that no power cut leaves the row naming a file that is gone with its copy removed. Its note,
    // written before the row moved, goes once the copy is gone for good; until then a start that
    // follows a crash finishes the removal.
    if (!move.note.empty()) {
        std::error_code ec;
        bool done = true;  // not recorded: the row stayed with the earlier copy
        if (result.recorded)
            done = ferrolink::syncFileName(move.now, folder) == 0
                   && (ferrolink::sameFile(move.earlier, move.now) != false
                       || (std::filesystem::remove(move.earlier, ec)
                           && ferrolink::syncFolder(move.earlier.parent_path()) == 0));
        if (done) std::filesystem::remove(move.note, ec);
    }
    return result;
}

ImageRecorder::Move ImageRecorder::noteMove(const DicomAttributeTable& a, const std::vector<std::string>& previous,
                                            const Place& place, int32_t revision) {
    Move move;
    if (previous.size() != 5 || place.folder.empty()) return move;
    const auto uid = a.entry[FERROLINK_SOP_INSTANCE_UID];
    const auto was = ferrolink::recordedImageFile(programFolder_, previous[3], receiveFolder_, previous[0],
                                                  previous[1], previous[2], uid);
    const std::string modality = text(a.entry[FERROLINK_MODALITY]), patientId = text(a.entry[FERROLINK_PATIENT_ID]),
                      seriesNumber = text(a.entry[FERROLINK_SERIES_NUMBER]);
    const auto now = ferrolink::receivePath(place.folder, modality, patientId, seriesNumber, uid);
    // The row's file under another spelling of the folder is the new copy itself.
    if (!was || !now || ferrolink::sameFile(was->file, *now) != false) return move;
    // Without its note the earlier copy stays: no start removes a file that no note names. The note
    // holds while the row is as before the move (it did not commit) or as the move leaves it (the
    // earlier copy is still to go).
    const std::vector<int32_t> revisions{revisionOf(previous[4]), revision};
    move.note = ferrolink::writeMoveNote(place.folder, *now, ferrolink::fileIdentity(*now), was->file, revisions);
    if (!move.note.empty()) {
        move.earlier = was->file;
        move.now = *now;
    }
    return move;
}

RecordResult ImageRecorder::record(const DicomAttributeTable& a, const Place& place, Move& move) {
    const auto control = [this](const char* sql) { return run(sql); };
    Value v[std::size(kImageEntries) + 2];

    // A known study (the usual case) takes one transaction; a new one gets its Patient and Study
    // rows committed together and announced before its series and image are written.
    auto t = std::make_unique<RecorderTransaction>(control);
    if (t->beginError()) return failed(*t->beginError());
    bool known = false;
    v[0].text = a.entry[FERROLINK_STUDY_INSTANCE_UID];
    if (auto e = run(kFindStudy, v, 1, &known)) return failed(*e);
    if (!known) {
        if (auto e = run(kInsertPatient, v, int(entries(a, kPatientEntries, v) - v))) return failed(*e);
        const qint64 patientUid = db_.lastInsertRowId();
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray date = now.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray time = now.toString(QStringLiteral("HH:mm:ss")).toUtf8();
        Value* end = entries(a, kStudyEntries, v);
        *end++ = {date.constData()};
        *end++ = {time.constData()};
        *end++ = {};
        *end++ = {nullptr, patientUid, true};
        *end++ = {a.entry[67]};
        *end++ = {a.entry[68]};
        if (auto e = run(kInsertStudy, v, int(end - v))) {
            if (!isUniqueViolation(*e)) return failed(*e);
            // Written meanwhile by another writer: the study is known, our Patient row goes.
            t.reset();
        } else {
            if (auto c = t->commit()) return failed(*c);
            t.reset();
            notifier_.post(notifyWindow_, patientUid);
        }
        t = std::make_unique<RecorderTransaction>(control);
        if (t->beginError()) return failed(*t->beginError());
    }

    // The series unless its UID is already there; the image, or its row taken over by this copy.
    if (auto e = run(kInsertSeries, v, int(entries(a, kSeriesEntries, v) - v))) return failed(*e);
    v[0] = {a.entry[FERROLINK_SOP_INSTANCE_UID]};
    std::vector<std::string> previous, deleted;
    if (auto e = run(kFindImagePlace, v, 1, nullptr, &previous)) return failed(*e);
    if (auto e = run(kReceivedAgain, v, 1, nullptr, &deleted); e && !isMissingTable(*e)) return failed(*e);
    // Every write takes the row to a revision it never had, also past a delete by a user.
    const int32_t rowHad = previous.size() == 5 ? revisionOf(previous[4]) : 0;
    const int32_t deletedHad = deleted.size() == 1 && !deleted[0].empty() ? revisionOf(deleted[0]) : 0;
    const int32_t revision = nextRevision(std::max(rowHad, deletedHad));
    move = noteMove(a, previous, place, revision);
    if (insertImageSql_.empty()) {
        if (auto e = buildInsertImage()) return failed(*e);
    }
    Value* end = entries(a, kImageEntries, v);
    *end++ = {place.setting.isEmpty() ? nullptr : place.setting.constData()};
    *end++ = {nullptr, revision, true};
    if (auto e = run(insertImageSql_.c_str(), v, int(end - v))) return failed(*e);
    if (auto c = t->commit()) return failed(*c);
    return {true, {}};
}

std::optional<db::SqlError> ImageRecorder::buildInsertImage() {
    sqlite3* h = db_.handle();
    sqlite3_stmt* st = nullptr;
    if (!h || sqlite3_prepare_v2(h, kImageColumns, -1, &st, nullptr) != SQLITE_OK)
        return db::SqlError{h ? sqlite3_extended_errcode(h) : SQLITE_MISUSE,
                            h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("数据库连接已关闭")};
    std::string sql = kInsertImage;
    const char* separator = "";
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string column = text(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sql += std::exchange(separator, ",") + ('"' + column + '"') + "=excluded." + ('"' + column + '"');
    }
    sqlite3_finalize(st);
    insertImageSql_ = sql;
    return std::nullopt;
}

void ImageRecorder::setReceiveFolder(const QString& setting, const QString& programFolder) {
    std::lock_guard lock(mutex_);
    receiveSetting_ = setting.toUtf8();
    programFolder_ = std::filesystem::path(programFolder.toStdString());
    receiveFolder_ = ferrolink::receiveFolder(programFolder_, setting.toStdString());
}

int32_t ImageRecorder::placingAnswer(const char* sopInstanceUid) {
    if (!present(sopInstanceUid)) return FERROLINK_PLACING_UNKNOWN;
    return currentRevision(sopInstanceUid, nullptr).value_or(FERROLINK_PLACING_UNKNOWN);
}

std::optional<int32_t> ImageRecorder::rowRevision(const std::string& sopInstanceUid) {
    return currentRevision(sopInstanceUid, nullptr);
}

std::optional<int32_t> ImageRecorder::currentRevision(const std::string& sopInstanceUid, QString* error) {
    std::lock_guard lock(mutex_);
    const Value key{sopInstanceUid.c_str()};
    bool found = false;
    std::vector<std::string> place;
    if (auto e = run(kFindImagePlace, &key, 1, &found, &place)) {
        if (error) *error = db::failureText(*e);
        return std::nullopt;
    }
    if (!found || place.size() != 5) return FERROLINK_PLACING_NOT_RECORDED;
    return revisionOf(place[4]);
}

bool ImageRecorder::isDeleted(const std::string& sopInstanceUid) {
    std::lock_guard lock(mutex_);
    const Value key{sopInstanceUid.c_str()};
    bool found = false;
    if (auto e = run(kIsDeleted, &key, 1, &found)) return false;
    return found;
}

class ImageRecorder::FolderNotes final : public ferrolink::NoteHost {
public:
    FolderNotes(ImageRecorder& recorder, Place place) : recorder_(recorder), place_(std::move(place)) {}
    std::optional<int32_t> rowRevision(const std::string& sopInstanceUid) override {
        return recorder_.currentRevision(sopInstanceUid, &failure);
    }
    // The copy's row is written again from it, under the folder setting it lies under. A copy of an
    // image a user deleted since stays deleted.
    bool recordCopy(const ferrolink::AttributeStrings& attributes) override {
        if (recorder_.isDeleted(attributes[FERROLINK_SOP_INSTANCE_UID])) return true;
        DicomAttributeTable table{};
        for (std::size_t i = 0; i < attributes.size(); ++i) table.entry[i] = attributes[i].c_str();
        const RecordResult result = recorder_.recordAt(&table, &place_);
        recorded += result.recorded;
        if (!result.recorded) failure = result.error;
        return result.recorded;
    }

    int recorded = 0;
    QString failure;  // the database's text when a note could not be finished

private:
    ImageRecorder& recorder_;
    const Place place_;
};

std::vector<ImageRecorder::Place> ImageRecorder::notePlaces(const std::filesystem::path& programFolder,
                                                            const Place& current,
                                                            const std::set<std::string>& settings) {
    std::vector<Place> named{current};
    for (const std::string& setting : settings)
        if (!setting.empty())  // a row without one names the folder set now
            named.push_back({QByteArray::fromStdString(setting), ferrolink::receiveFolder(programFolder, setting)});
    std::vector<Place> places;
    std::vector<ferrolink::FileIdentity> seen;
    for (Place& place : named) {
        std::error_code ec;
        const auto id = ferrolink::fileIdentity(place.folder);
        if (place.folder.empty() || !id || !std::filesystem::is_directory(place.folder, ec)
            || std::find(seen.begin(), seen.end(), *id) != seen.end())
            continue;
        seen.push_back(*id);
        places.push_back(std::move(place));
    }
    return places;
}

std::optional<ImageRecorder::ImageScan> ImageRecorder::scanImages(QString* error) {
    std::lock_guard lock(mutex_);
    ImageScan scan;
    sqlite3* h = db_.handle();
    sqlite3_stmt* st = nullptr;
    int rc = h ? sqlite3_prepare_v2(h, kAllImagePlaces, -1, &st, nullptr) : SQLITE_MISUSE;
    // The identity of each folder a setting names, asked once per setting.
    std::map<std::string, std::optional<ferrolink::FileIdentity>> folders;
    const auto current = ferrolink::fileIdentity(receiveFolder_);
    const auto column = [&st](int i) { return text(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) break;
        const std::string setting = column(4);
        scan.settings.insert(setting);
        const auto p = ferrolink::recordedImageFile(programFolder_, setting, receiveFolder_, column(0), column(1),
                                                    column(2), column(3));
        if (!p) continue;
        const auto id = ferrolink::fileIdentity(p->file);
        if (!id) continue;
        scan.files.insert(*id);
        if (!scan.receiveFolderHoldsThem && current) {
            auto [folder, fresh] = folders.try_emplace(setting);
            if (fresh) folder->second = ferrolink::fileIdentity(p->folder);
            scan.receiveFolderHoldsThem = folder->second == current;
        }
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("数据库连接已关闭");
        sqlite3_finalize(st);
        return std::nullopt;
    }
    sqlite3_finalize(st);
    return scan;
}

// The waits for the database while a start's passes run: at most a budget in all, none once the
// start is called off.
struct ImageRecorder::StartWaits::Budget {
    std::chrono::steady_clock::duration left;
    const std::atomic<bool>* cancel;
};

namespace {
int waitWithinBudget(void* budget, int) {
    auto* b = static_cast<ImageRecorder::StartWaits::Budget*>(budget);
    if ((b->cancel && b->cancel->load()) || b->left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto step = std::min<std::chrono::steady_clock::duration>(b->left, std::chrono::milliseconds(10));
    std::this_thread::sleep_for(step);
    b->left -= step;
    return 1;
}
}  // namespace

int ImageRecorder::recordOrphanFiles(const ImageScan& scan, bool receiveFolderInUse, StartLeftovers* out,
                                     const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    fs::path programFolder, folder;
    Place current;
    {
        std::lock_guard lock(mutex_);
        programFolder = programFolder_;
        folder = receiveFolder_;
        current = {receiveSetting_, receiveFolder_};
    }
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    // Copies that took an earlier copy's place while their rows may not have followed, in every
    // folder a row names and in the receive folder while it is the one in use: the file is the
    // newest copy, and its row is written again from it while the row is exactly as when the copy
    // was placed. A note that cannot be finished now stays, and is told, and nothing more is done:
    // until it is finished no object may be received, or a row that moves on meanwhile would be
    // taken back to the copy the note names at the next start.
    int done = 0;
    for (const Place& place : notePlaces(programFolder, receiveFolderInUse ? current : Place{}, scan.settings)) {
        if (!receiveFolderInUse && ferrolink::sameFile(place.folder, folder) == true) continue;
        FolderNotes notes(*this, place);
        const bool finished = !cancelled() && ferrolink::finishNotes(place.folder, notes);
        done += notes.recorded;
        if (!finished) {
            if (out) out->unfinished = notes.failure.isEmpty() ? QStringLiteral("数据库未能写入") : notes.failure;
            return done;
        }
    }
    // Only the folder in use holds what the service stored: another at its place is not received from.
    if (!receiveFolderInUse) return done;

    // Objects lie four folders down; what is anywhere else is not the service's.
    std::vector<fs::path> orphans;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && !cancelled(); it.increment(ec)) {
        const bool file = it->symlink_status(ec).type() == fs::file_type::regular;
        if (it.depth() == 3 && file && it->path().extension() == ".dcm") {
            const auto id = ferrolink::fileIdentity(it->path());
            if (id && !scan.files.count(*id)) orphans.push_back(it->path());
        }
    }
    for (const fs::path& file : orphans) {
        if (cancelled()) break;
        ferrolink::AttributeStrings attributes;
        if (!ferrolink::readStoredObject(file.string(), attributes)) {
            if (out) out->unreadable.push_back(file);
            continue;
        }
        const auto& uid = attributes[FERROLINK_SOP_INSTANCE_UID];
        // Only a file at the place its own values name is the service's.
        const auto own =
            ferrolink::receivePath(folder, attributes[FERROLINK_MODALITY], attributes[FERROLINK_PATIENT_ID],
                                   attributes[FERROLINK_SERIES_NUMBER], uid);
        if (!own || ferrolink::sameFile(*own, file) != true) continue;
        // A copy whose row names another file that is there (a copied receive folder, say) stays
        // where it lies, unrecorded, until that file is gone; no note of ours names it.
        std::vector<std::string> place;
        {
            std::lock_guard lock(mutex_);
            const Value key{uid.c_str()};
            if (run(kFindImagePlace, &key, 1, nullptr, &place)) {
                if (out) out->unrecorded.push_back(file);
                continue;
            }
        }
        if (place.size() == 5) {
            const auto named =
                ferrolink::recordedImageFile(programFolder, place[3], folder, place[0], place[1], place[2], uid);
            if (named && ferrolink::fileIdentity(named->file)) continue;
            // The row's file is gone: the row follows its own copy only, the file at the same place
            // below this folder (a moved or copied folder). A copy in another patient's or series'
            // folder (an earlier copy, from before a correction was sent) stays where it lies.
            const auto ownCopy = ferrolink::receivePath(folder, place[0], place[1], place[2], uid);
            if (!ownCopy || ferrolink::sameFile(*ownCopy, file) != true) continue;
        } else if (isDeleted(uid)) {
            continue;  // deleted by a user: a copy left in the folder stays where it lies
        }
        DicomAttributeTable table{};
        for (std::size_t i = 0; i < attributes.size(); ++i) table.entry[i] = attributes[i].c_str();
        if (RecordReceivedImage(&table).recorded)
            ++done;
        else if (out)
            out->unrecorded.push_back(file);
    }
    return done;
}

ImageRecorder::StartWaits::StartWaits(ImageRecorder& recorder, std::chrono::milliseconds budget,
                                      const std::atomic<bool>* cancel)
    : recorder_(recorder), budget_(new Budget{budget, cancel}) {
    std::lock_guard lock(recorder_.mutex_);
    sqlite3* h = recorder_.db_.handle();
    if (!h) return;
    // The connection's own timeout comes back afterwards.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        timeout_ = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_busy_handler(h, waitWithinBudget, budget_.get());
}

ImageRecorder::StartWaits::~StartWaits() {
    std::lock_guard lock(recorder_.mutex_);
    if (sqlite3* h = recorder_.db_.handle()) sqlite3_busy_timeout(h, timeout_);
}
