// The receiver's connection to data.mdb, with WAL checkpoints on a second connection.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "database/SqliteDb.h"

class ReceiverDatabase {
public:
    ReceiverDatabase() = default;
    ~ReceiverDatabase();
    ReceiverDatabase(const ReceiverDatabase&) = delete;
    ReceiverDatabase& operator=(const ReceiverDatabase&) = delete;

    // Opens the existing file (never creates it). The writer never checkpoints itself; a second
    // connection on a thread of its own runs a passive checkpoint every kCheckpointMs.
    std::optional<db::SqlError> open(const QString& file);
    void close();
    db::Connection& connection() { return writer_; }

    static constexpr int kCheckpointMs = 300;

private:
    void checkpointLoop();

    db::Connection writer_;
    db::Connection checkpointer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
