// The receiver's connection to data.mdb, with WAL checkpoints on a second connection.
#pragma once

#include <atomic>
#include <chrono>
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
    // connection on a thread of its own runs a passive checkpoint once the writer has been idle
    // for kIdleMs, or at once when the log has grown to kBusyCheckpointFrames while receiving.
    std::optional<db::SqlError> open(const QString& file);
    void close();
    db::Connection& connection() { return writer_; }

    static constexpr int kIdleMs = 250;
    static constexpr int kBusyCheckpointFrames = 4000;

private:
    static int onCommit(void* self, struct sqlite3*, const char*, int frames);
    void checkpointLoop();

    db::Connection writer_;
    db::Connection checkpointer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Written by the writer's commits, read by the checkpointer.
    std::atomic<unsigned long> commits_{0};
    std::atomic<int> logFrames_{0};
    std::atomic<std::chrono::steady_clock::rep> lastCommit_{0};
};
