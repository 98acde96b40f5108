// The storage service behind the C interface: one listening thread, one worker thread per association.
#pragma once

#include "ferrolink.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct T_ASC_Network;
struct T_ASC_Association;

namespace ferrolink {

// Lets one worker at a time store a given file path (the same object sent twice at once).
class PathLocks {
public:
    void lock(const std::string& path);
    void unlock(const std::string& path);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> busy_;
};

// What the workers of one run of the service share.
struct RunContext {
    std::string aeTitle;
    std::filesystem::path folder;
    dicom_storescp_callback callback = nullptr;
    std::atomic<bool> stop{false};
    PathLocks pathLocks;
};

class StoreService {
public:
    // The one service of the process (never destroyed: workers may outlive every static).
    static StoreService& instance();

    // Opens the port and starts accepting. Returns FERROLINK_OK or a FERROLINK_ERROR_* value.
    int32_t start(int32_t port, const char* aeTitle, const char* folder, dicom_storescp_callback callback);
    // True while the port is open and associations are accepted.
    bool isRunning() const { return listening_.load(); }
    // Closes the port and tells running associations to end after their current object.
    // Returns FERROLINK_OK, or FERROLINK_ERROR_INTERNAL when the listener did not end in time.
    int32_t stop();

    // Longest wait of the listener for a connection before it looks at the stop request, seconds.
    static constexpr int kAcceptPollSeconds = 1;
    // Associations served at once; more are rejected (transient, local limit exceeded).
    static constexpr std::size_t kMaxAssociations = 32;

private:
    StoreService() = default;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void listen(T_ASC_Network* network, std::shared_ptr<RunContext> context);
    void startWorker(T_ASC_Association* assoc, const std::shared_ptr<RunContext>& context);
    std::size_t reapWorkers();  // joins finished workers, returns how many still run

    std::mutex controlMutex_;  // start and stop
    std::thread listener_;
    std::shared_ptr<RunContext> context_;
    std::atomic<bool> listening_{false};

    std::mutex workersMutex_;
    std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace ferrolink
