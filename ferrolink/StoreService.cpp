// Listening, worker threads and stopping of the storage service.
#include "StoreService.h"

#include "PollingConnection.h"
#include "StoreWorker.h"

#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace ferrolink {

namespace {

// Time a connected peer has to send its association request, seconds.
constexpr int kAssociationRequestTimeout = 5;
// Largest PDU we receive: fewer, larger reads per object than DCMTK's 16 KB default.
constexpr long kMaxReceivePdu = ASC_MAXIMUMPDUSIZE;

bool validAeTitle(const std::string& ae)
{
    if (ae.empty() || ae.size() > 16) return false;
    for (char c : ae) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || u < 0x20 || u >= 0x7F) return false;
    }
    return true;
}

std::string trimmed(const char* s)
{
    std::string t(s ? s : "");
    const auto b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const auto e = t.find_last_not_of(' ');
    return t.substr(b, e - b + 1);
}

void dropAssociation(T_ASC_Association*& assoc)
{
    if (!assoc) return;
    ASC_dropAssociation(assoc);
    ASC_destroyAssociation(&assoc);
}

}  // namespace

void PathLocks::lock(const std::string& path)
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !busy_.count(path); });
    busy_.insert(path);
}

void PathLocks::unlock(const std::string& path)
{
    {
        std::lock_guard lock(mutex_);
        busy_.erase(path);
    }
    released_.notify_all();
}

StoreService& StoreService::instance()
{
    static StoreService* service = new StoreService;
    return *service;
}

int32_t StoreService::start(int32_t port, const char* aeTitle, const char* folder,
                            dicom_storescp_callback callback)
{
    std::lock_guard control(controlMutex_);
    const std::string ae = trimmed(aeTitle);
    if (port < 1 || port > 65535 || !validAeTitle(ae) || !folder || !*folder || !callback)
        return FERROLINK_ERROR_ARGUMENT;
    if (listening_.load()) return FERROLINK_ERROR_RUNNING;
    if (listener_.joinable()) listener_.join();  // a stopped listener that ended on its own
    reapWorkers();

    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec) return FERROLINK_ERROR_FOLDER;
    dir = dir.lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return FERROLINK_ERROR_FOLDER;
    removeLeftoverFiles(dir);

    // DCMTK reads TCP_NODELAY at every accept; without it small objects crawl (Nagle).
    ::setenv("TCP_NODELAY", "1", 1);
    dcmDisableGethostbyaddr.set(OFTrue);
    // A line per message on stderr is a tool's habit, not a service's: warnings and errors only.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    // Reading a received header stops at the pixel data on purpose; DCMTK warns of that.
    OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::ERROR_LOG_LEVEL);

    T_ASC_Network* network = nullptr;
    const OFCondition cond = ASC_initializeNetwork(NET_ACCEPTOR, port, kAssociationRequestTimeout, &network);
    if (cond.bad() || !network) {
        if (network) ASC_dropNetwork(&network);
        return FERROLINK_ERROR_LISTEN;
    }

    // Each association's reads poll briefly before they block; the network owns the layer.
    auto* layer = new PollingTransportLayer;
    if (ASC_setTransportLayer(network, layer, 1).bad()) delete layer;

    auto context = std::make_shared<RunContext>();
    context->aeTitle = ae;
    context->folder = dir;
    context->callback = callback;
    context_ = context;
    listening_.store(true);
    try {
        listener_ = std::thread(&StoreService::listen, this, network, context);
    } catch (...) {
        listening_.store(false);
        ASC_dropNetwork(&network);
        return FERROLINK_ERROR_INTERNAL;
    }
    return FERROLINK_OK;
}

int32_t StoreService::stop()
{
    std::lock_guard control(controlMutex_);
    if (context_) context_->stop.store(true);
    if (listener_.joinable()) {
        // The listener looks at the stop request at least every kAcceptPollSeconds; it never
        // waits for a worker, so this join cannot wait on a callback.
        listener_.join();
    }
    reapWorkers();
    return listening_.load() ? FERROLINK_ERROR_INTERNAL : FERROLINK_OK;
}

void StoreService::listen(T_ASC_Network* network, std::shared_ptr<RunContext> context)
{
    while (!context->stop.load()) {
        T_ASC_Association* assoc = nullptr;
        const OFCondition cond = ASC_receiveAssociation(network, &assoc, kMaxReceivePdu, nullptr, nullptr,
                                                        OFFalse, DUL_NOBLOCK, kAcceptPollSeconds);
        if (cond == DUL_NOASSOCIATIONREQUEST) {
            ASC_destroyAssociation(&assoc);
            continue;
        }
        if (cond.bad()) {
            // A broken request, or accept itself failing (out of descriptors): do not spin.
            dropAssociation(assoc);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (context->stop.load() || reapWorkers() >= kMaxAssociations) {
            T_ASC_RejectParameters reject{ASC_RESULT_REJECTEDTRANSIENT,
                                          ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                                          ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
            ASC_rejectAssociation(assoc, &reject);
            dropAssociation(assoc);
            continue;
        }
        startWorker(assoc, context);
    }
    ASC_dropNetwork(&network);
    listening_.store(false);
}

void StoreService::startWorker(T_ASC_Association* assoc, const std::shared_ptr<RunContext>& context)
{
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    std::lock_guard lock(workersMutex_);
    try {
        w->thread = std::thread([w, assoc, context] {
            try {
                // The worker owns the association from here; its destructor drops it.
                StoreWorker scp(context);
                scp.setAssociation(assoc);
                scp.run(assoc);
            } catch (...) {
            }
            w->done.store(true);
        });
    } catch (...) {
        T_ASC_Association* a = assoc;
        dropAssociation(a);
        return;
    }
    workers_.push_back(std::move(worker));
}

std::size_t StoreService::reapWorkers()
{
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    return workers_.size();
}

}  // namespace ferrolink
