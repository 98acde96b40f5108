#include "ReceiverDatabase.h"

#include <chrono>

#include <QFileInfo>

#include "database/WalWriteGathering.h"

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
    if (auto e = checkpointer_.open(file)) {
        writer_.close();
        return e;
    }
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

void ReceiverDatabase::checkpointLoop() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(kCheckpointMs), [this] { return stopping_; })) {
        lock.unlock();
        checkpointer_.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        lock.lock();
    }
    // A last one, so the file is complete without its WAL.
    lock.unlock();
    checkpointer_.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}
