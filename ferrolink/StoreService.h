// The storage service behind the C interface: a listening thread that only accepts, and a worker
// thread per connection that reads its association request and serves it.
#pragma once

#include "FolderMark.h"
#include "PlacementNotes.h"
#include "ReceivePath.h"
#include "ferrolink.h"
#include "ServiceLimits.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct T_ASC_Network;

namespace ferrolink {

class PeerRegistry;
struct PeerSlot;

// Lets one worker at a time store a given object (the same SOP Instance UID sent twice at once).
class PathLocks {
public:
    void lock(const std::string& key);
    void unlock(const std::string& key);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> busy_;
};

// What the workers of one run of the service share.
struct RunContext {
    std::string aeTitle;
    std::filesystem::path folder;
    FolderMark mark;  // objects are stored only in the folder that carries the run's mark
    dicom_storescp_callback callback = nullptr;
    std::atomic<bool> stop{false};
    PathLocks pathLocks;  // by SOP Instance UID
    ServiceLimits limits;
    NoteSlots noteSlots;  // the notes of the copies being named
};

class StoreService {
public:
    // The one service of the process (never destroyed: workers may outlive every static).
    static StoreService& instance();

    // Opens the port and starts accepting. Returns FERROLINK_OK or a FERROLINK_ERROR_* value.
    int32_t start(int32_t port, const char* aeTitle, const char* folder, dicom_storescp_callback callback);
    // True while the port is open and associations are accepted.
    bool isRunning() const { return listening_.load(); }
    // Closes the port and ends the running associations: one whose object is being stored once
    // that object is answered, the others at once. Returns once every association has ended, so
    // once every object already taken is stored, recorded (its callback returned) and answered;
    // waits for no peer otherwise. Returns FERROLINK_OK, or FERROLINK_ERROR_INTERNAL when the
    // listener did not end or an association was still storing after ServiceLimits::stopWait
    // (two minutes as shipped).
    int32_t stop();
    // Whether a worker of an earlier run is still there (storing an object its stop gave up on).
    bool storing();
    // Stops, and waits (for a bounded time) for every worker thread, also those storing an object:
    // the process ends, and no thread of ours may run on while its statics go.
    void shutDown();

private:
    StoreService() = default;
    struct Worker {
        std::thread thread;
        bool done = false;  // the thread has nothing left to do; guarded by workersMutex_
    };

    // What one run's listener and workers share.
    struct Run {
        std::shared_ptr<RunContext> context;
        std::shared_ptr<T_ASC_Network> network;
        std::shared_ptr<PeerRegistry> registry;
        int listeningSocket = -1;  // closed by the listener when it ends
        int wakeup = -1;           // eventfd: the listener ends
        ~Run();
    };

    void listen(std::shared_ptr<Run> run);
    void startWorker(int socket, std::shared_ptr<PeerSlot> slot, const std::shared_ptr<Run>& run);
    void reapWorkers();  // joins finished workers
    void markDone(Worker& worker);
    // Waits until every worker is done, at most timeout; false when one is not.
    bool waitForWorkers(std::chrono::milliseconds timeout);

    std::mutex controlMutex_;  // start and stop
    std::thread listener_;
    std::shared_ptr<Run> run_;
    std::chrono::milliseconds stopWait_ = ServiceLimits{}.stopWait;  // the last start's
    std::atomic<bool> listening_{false};

    std::mutex workersMutex_;
    std::condition_variable workersChanged_;
    std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace ferrolink
