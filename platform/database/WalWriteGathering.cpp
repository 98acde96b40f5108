#include "WalWriteGathering.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace db {

namespace {

// Bytes gathered before they are written anyway; the default layer writes at most 128 KiB
// per call.
constexpr std::size_t kGatherLimit = 64 * 1024;
// A log frame starts with a 24-byte header; its bytes 4 to 7 hold the database size after a
// commit, and zero in every other frame.
constexpr int kFrameHeaderSize = 24;

sqlite3_vfs* base() { return static_cast<sqlite3_vfs*>(sqlite3_vfs_find(nullptr)); }

// The unwritten tail of one connection's log: bytes that continue one another from start.
struct GatheredLog {
    std::mutex mutex;
    sqlite3_file* real = nullptr;
    std::vector<char> bytes;
    sqlite3_int64 start = 0;
    bool writeAfterNext = false;  // the next write ends a commit frame
    bool commitPending = false;   // what is gathered ends a commit

    // Commits whose frames are in the file, and commits known to be on stable storage.
    std::atomic<unsigned long long> commitsWritten{0};
    int syncFd = -1;  // the log file, opened once more for syncs from any thread
    std::mutex syncMutex;
    std::condition_variable synced;
    bool syncing = false;
    unsigned long long commitsSynced = 0;
    unsigned long long syncs = 0;

    // Writes what was gathered; the caller holds mutex.
    int write() {
        writeAfterNext = false;
        if (bytes.empty()) return SQLITE_OK;
        const int rc = real->pMethods->xWrite(real, bytes.data(), static_cast<int>(bytes.size()), start);
        bytes.clear();
        if (rc == SQLITE_OK && commitPending) ++commitsWritten;
        commitPending = false;
        return rc;
    }
};

// Every open log of this layer, so that a lock or barrier on a database file writes them out.
std::mutex registryMutex;
std::vector<GatheredLog*> registry;

int writeAllLogs() {
    int rc = SQLITE_OK;
    std::lock_guard lock(registryMutex);
    for (GatheredLog* log : registry) {
        std::lock_guard l(log->mutex);
        if (const int r = log->write(); r != SQLITE_OK && rc == SQLITE_OK) rc = r;
    }
    return rc;
}

struct LayerFile {
    sqlite3_file base;
    sqlite3_file* real;
    GatheredLog* log;  // null for every file but a write-ahead log
};

LayerFile* layer(sqlite3_file* f) { return reinterpret_cast<LayerFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return layer(f)->real; }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return real(f)->pMethods; }

// Writes out the file's own gathered bytes (a log), or every log (a database file, whose locks
// and barriers order what other connections may see).
int writeOut(sqlite3_file* f) {
    if (GatheredLog* log = layer(f)->log) {
        std::lock_guard lock(log->mutex);
        return log->write();
    }
    return writeAllLogs();
}

int xClose(sqlite3_file* f) {
    LayerFile* lf = layer(f);
    int rc = SQLITE_OK;
    if (GatheredLog* log = lf->log) {
        {
            std::lock_guard lock(registryMutex);
            registry.erase(std::remove(registry.begin(), registry.end(), log), registry.end());
        }
        {
            std::lock_guard lock(log->mutex);
            rc = log->write();
        }
        if (log->syncFd >= 0) ::close(log->syncFd);
        delete log;
        lf->log = nullptr;
    }
    const int closed = realMethods(f)->xClose(real(f));
    return rc != SQLITE_OK ? rc : closed;
}

// A log's reader sees what was gathered; a database file's pages do not depend on it.
int writeOwn(sqlite3_file* f) { return layer(f)->log ? writeOut(f) : SQLITE_OK; }

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    if (const int rc = writeOwn(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xRead(real(f), buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    GatheredLog* log = layer(f)->log;
    if (!log) return realMethods(f)->xWrite(real(f), data, amount, offset);
    std::lock_guard lock(log->mutex);
    const bool continues = !log->bytes.empty() && offset == log->start + static_cast<sqlite3_int64>(log->bytes.size());
    if (!continues || log->bytes.size() + static_cast<std::size_t>(amount) > kGatherLimit) {
        const bool endsCommit = log->writeAfterNext;
        if (const int rc = log->write(); rc != SQLITE_OK) return rc;
        if (static_cast<std::size_t>(amount) > kGatherLimit) return realMethods(f)->xWrite(real(f), data, amount, offset);
        log->start = offset;
        log->writeAfterNext = endsCommit && continues;
    }
    const char* bytes = static_cast<const char*>(data);
    log->bytes.insert(log->bytes.end(), bytes, bytes + amount);
    if (log->writeAfterNext) {
        log->commitPending = true;
        return log->write();
    }
    // A commit frame's header: its page follows, and with it the commit is complete in the file.
    if (amount == kFrameHeaderSize && std::any_of(bytes + 4, bytes + 8, [](char c) { return c != 0; }))
        log->writeAfterNext = true;
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xTruncate(real(f), size);
}

int xSync(sqlite3_file* f, int flags) {
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xSync(real(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xFileSize(real(f), size);
}

int xLock(sqlite3_file* f, int level) {
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xLock(real(f), level);
}

int xUnlock(sqlite3_file* f, int level) {
    const int rc = writeOut(f);
    const int unlocked = realMethods(f)->xUnlock(real(f), level);
    return rc != SQLITE_OK ? rc : unlocked;
}

int xCheckReservedLock(sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(real(f), out); }

int xFileControl(sqlite3_file* f, int op, void* arg) {
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xFileControl(real(f), op, arg);
}

int xSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(real(f)); }

int xDeviceCharacteristics(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(real(f)); }

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (realMethods(f)->iVersion < 2) return SQLITE_IOERR_SHMMAP;
    return realMethods(f)->xShmMap(real(f), region, size, extend, out);
}

int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (realMethods(f)->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xShmLock(real(f), offset, n, flags);
}

// Precedes the publishing of a commit in shared memory.
void xShmBarrier(sqlite3_file* f) {
    writeOut(f);
    if (realMethods(f)->iVersion >= 2) realMethods(f)->xShmBarrier(real(f));
}

int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    if (realMethods(f)->iVersion < 2) return SQLITE_OK;
    return realMethods(f)->xShmUnmap(real(f), deleteFlag);
}

int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    if (realMethods(f)->iVersion < 3) {
        *out = nullptr;
        return SQLITE_OK;
    }
    if (const int rc = writeOwn(f); rc != SQLITE_OK) return rc;
    return realMethods(f)->xFetch(real(f), offset, amount, out);
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    if (realMethods(f)->iVersion < 3) return SQLITE_OK;
    return realMethods(f)->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,           xClose,     xRead,       xWrite,    xTruncate,   xSync,
    xFileSize,   xLock,      xUnlock,     xCheckReservedLock,     xFileControl,
    xSectorSize, xDeviceCharacteristics,  xShmMap,   xShmLock,    xShmBarrier,
    xShmUnmap,   xFetch,     xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    LayerFile* lf = layer(f);
    lf->base.pMethods = nullptr;
    lf->real = reinterpret_cast<sqlite3_file*>(lf + 1);
    lf->log = nullptr;
    const int rc = base()->xOpen(base(), name, lf->real, flags, outFlags);
    if (!lf->real->pMethods) return rc;
    lf->base.pMethods = &kMethods;
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL)) {
        lf->log = new GatheredLog;
        lf->log->real = lf->real;
        lf->log->syncFd = ::open(name, O_RDONLY | O_CLOEXEC);
        std::lock_guard lock(registryMutex);
        registry.push_back(lf->log);
    }
    return rc;
}

// Everything else is the default layer's.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return base()->xDelete(base(), name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return base()->xAccess(base(), name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base()->xFullPathname(base(), name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return base()->xDlOpen(base(), name); }
void xDlError(sqlite3_vfs*, int size, char* out) { base()->xDlError(base(), size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return base()->xDlSym(base(), handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { base()->xDlClose(base(), handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return base()->xRandomness(base(), size, out); }
int xSleep(sqlite3_vfs*, int micro) { return base()->xSleep(base(), micro); }
int xCurrentTime(sqlite3_vfs*, double* out) { return base()->xCurrentTime(base(), out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) { return base()->xGetLastError(base(), size, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base()->xCurrentTimeInt64(base(), out); }

sqlite3_vfs* makeLayer() {
    static sqlite3_vfs vfs{};
    sqlite3_vfs* def = base();
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(LayerFile)) + def->szOsFile;
    vfs.mxPathname = def->mxPathname;
    vfs.zName = "wal-write-gathering";
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

}  // namespace

const char* walWriteGatheringVfs() {
    static sqlite3_vfs* vfs = makeLayer();
    return vfs->zName;
}

namespace {
// The connection's log when it is one of this layer's, else null; file gets the log file.
GatheredLog* gatheredLogOf(sqlite3* db, sqlite3_file*& file) {
    file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return nullptr;
    if (file->pMethods != &kMethods || !layer(file)->log || layer(file)->log->syncFd < 0) return nullptr;
    return layer(file)->log;
}
}  // namespace

unsigned long long logSyncCount(sqlite3* db) {
    sqlite3_file* file = nullptr;
    GatheredLog* log = gatheredLogOf(db, file);
    if (!log) return 0;
    std::lock_guard lock(log->syncMutex);
    return log->syncs;
}

std::optional<SqlError> syncLog(sqlite3* db) {
    sqlite3_file* file = nullptr;
    GatheredLog* log = gatheredLogOf(db, file);
    if (!file) return SqlError{SQLITE_MISUSE, QStringLiteral("no write-ahead log to sync")};
    if (!log) {
        // Not one of ours: the log's own sync, under the connection's lock.
        sqlite3_mutex_enter(sqlite3_db_mutex(db));
        const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        sqlite3_mutex_leave(sqlite3_db_mutex(db));
        if (rc != SQLITE_OK) return SqlError{rc, QString::fromUtf8(sqlite3_errstr(rc))};
        return std::nullopt;
    }
    const unsigned long long mine = log->commitsWritten.load();
    std::unique_lock lock(log->syncMutex);
    while (log->commitsSynced < mine) {
        if (log->syncing) {
            log->synced.wait(lock);
            continue;
        }
        // Lead one sync for every commit written so far; those who come meanwhile wait for the next.
        log->syncing = true;
        const unsigned long long covered = log->commitsWritten.load();
        lock.unlock();
        int rc = ::fdatasync(log->syncFd);
        while (rc != 0 && errno == EINTR) rc = ::fdatasync(log->syncFd);
        const int error = rc == 0 ? 0 : errno;
        lock.lock();
        log->syncing = false;
        ++log->syncs;
        if (error == 0) log->commitsSynced = std::max(log->commitsSynced, covered);
        log->synced.notify_all();
        if (error != 0)
            return SqlError{SQLITE_IOERR_FSYNC, QStringLiteral("write-ahead log sync failed: ") +
                                                    QString::fromLocal8Bit(std::strerror(error))};
    }
    return std::nullopt;
}

}  // namespace db
