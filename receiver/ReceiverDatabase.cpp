#include "ReceiverDatabase.h"

#include <QFileInfo>
#include <sqlite3.h>

#include "database/WalWriteGathering.h"

namespace {
// How often the checkpointer looks at the writer's commits.
constexpr std::chrono::milliseconds kLookEvery{100};
}  // namespace

ReceiverDatabase::~ReceiverDatabase() { close(); }

std::optional<db::SqlError> ReceiverDatabase::open(const QString& file) {
    close();
    // A directory is not a database either.
    if (!QFileInfo(file).isFile())
        return db::SqlError{14, QStringLiteral("unable to open database file: %1").arg(file)};
    // Each received object is a small transaction of its own: its log frames go out in one write.
    if (auto e = writer_.open(file, db::walWriteGatheringVfs())) return e;
    if (auto e = writer_.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"))) {
        writer_.close();
        return e;
    }
    if (auto e = db::upgradeSchema(writer_)) {
        writer_.close();
        return e;
    }
    if (auto e = checkpointer_.open(file)) {
        writer_.close();
        return e;
    }
    commits_ = 0;
    logFrames_ = 0;
    sqlite3_wal_hook(writer_.handle(), &ReceiverDatabase::onCommit, this);
    stopping_ = false;
    thread_ = std::thread(&ReceiverDatabase::checkpointLoop, this);
    return std::nullopt;
}

void ReceiverDatabase::close() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    checkpointer_.close();
    writer_.close();
}

int ReceiverDatabase::onCommit(void* self, sqlite3*, const char*, int frames) {
    auto* d = static_cast<ReceiverDatabase*>(self);
    d->logFrames_ = frames;
    d->lastCommit_ = std::chrono::steady_clock::now().time_since_epoch().count();
    ++d->commits_;
    return SQLITE_OK;
}

// A checkpoint lets the next commit start the log over, and that commit syncs the log's new
// header: while objects arrive one after another, that wait is left to the pauses between them.
void ReceiverDatabase::checkpointLoop() {
    unsigned long checkpointed = 0;  // commits up to which the log was checkpointed
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
        const unsigned long commits = commits_;
        if (commits == checkpointed) continue;
        const auto idle = std::chrono::steady_clock::now()
                          - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastCommit_));
        if (idle < std::chrono::milliseconds(kIdleMs) && logFrames_ < kBusyCheckpointFrames) continue;
        lock.unlock();
        checkpointer_.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        checkpointed = commits;
        lock.lock();
    }
    // A last one, so the file is complete without its WAL.
    lock.unlock();
    checkpointer_.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}
