// Listening, worker threads and stopping of the storage service.
#include "StoreService.h"

#include "PeerConnection.h"
#include "StoreWorker.h"

#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/oflog/oflog.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

namespace ferrolink {

namespace {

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

// Connections waiting to be accepted.
constexpr int kListenBacklog = 128;

// How long a stop waits for the workers (ServiceLimits::stopWait): those of the associations it
// ends at once end within moments, one storing an object once that object is answered and
// recorded, however long its disk and the database take, within reason. The end of the process
// waits less.
constexpr std::chrono::milliseconds kShutDownWait{10000};

// A TCP socket listening on port of every address; -1 when the port cannot be opened.
int openListeningSocket(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::mutex limitsMutex;
ServiceLimits nextLimits;
std::optional<FolderInUse> nextFolder;  // guarded by limitsMutex

// A folder as the start takes it: absolute, normal, without a trailing separator.
std::filesystem::path startFolder(const std::filesystem::path& folder, std::error_code& ec)
{
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    dir = dir.lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
    return dir;
}

// The folder the host took into use for this start, or, without the host's, the folder at dir taken
// into use now: made when its parent is there (never a missing parent) and marked unless it is.
std::optional<FolderInUse> folderInUse(const std::filesystem::path& dir)
{
    {
        std::lock_guard lock(limitsMutex);
        if (auto given = std::exchange(nextFolder, std::nullopt)) return given;
    }
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return std::nullopt;
    FolderInUse taken;
    if (takeIntoUse(dir, &taken.mark) != 0) return std::nullopt;
    taken.diskTop = diskTopOf(dir).string();
    return taken;
}

}  // namespace

void setServiceLimits(const ServiceLimits& limits)
{
    std::lock_guard lock(limitsMutex);
    nextLimits = limits;
}

ServiceLimits serviceLimits()
{
    std::lock_guard lock(limitsMutex);
    return nextLimits;
}

void setFolderInUse(const FolderInUse& folder)
{
    std::lock_guard lock(limitsMutex);
    nextFolder = folder;
}

bool storingObjects()
{
    return StoreService::instance().storing();
}

void PathLocks::lock(const std::string& key)
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !busy_.count(key); });
    busy_.insert(key);
}

void PathLocks::unlock(const std::string& key)
{
    {
        std::lock_guard lock(mutex_);
        busy_.erase(key);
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
    // An object of the last run still being stored (its stop gave up waiting) is stored under that
    // run's folder first.
    if (storing()) return FERROLINK_ERROR_RUNNING;

    std::error_code ec;
    const std::filesystem::path dir = startFolder(folder, ec);
    if (ec) return FERROLINK_ERROR_FOLDER;
    // Objects are stored only in the folder at dir that carries the mark of the folder taken into
    // use; the folder is never made while receiving.
    auto context = std::make_shared<RunContext>();
    const auto inUse = folderInUse(dir);
    if (!inUse) return FERROLINK_ERROR_FOLDER;
    context->mark.start(dir, inUse->mark, inUse->diskTop);
    if (context->mark.ready()) removeLeftoverFiles(dir);

    // DCMTK reads TCP_NODELAY for every connection; without it small objects crawl (Nagle).
    ::setenv("TCP_NODELAY", "1", 1);
    dcmDisableGethostbyaddr.set(OFTrue);
    // A line per message on stderr is a tool's habit, not a service's: warnings and errors only.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    // Reading a received header stops at the pixel data on purpose; DCMTK warns of that.
    OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::ERROR_LOG_LEVEL);

    const ServiceLimits limits = serviceLimits();
    auto run = std::make_shared<Run>();
    run->registry = std::make_shared<PeerRegistry>(limits);
    run->listeningSocket = openListeningSocket(port);
    if (run->listeningSocket < 0) return FERROLINK_ERROR_LISTEN;
    run->wakeup = ::eventfd(0, EFD_CLOEXEC);
    T_ASC_Network* network = nullptr;
    if (run->wakeup < 0 || createAcceptorNetwork(run->listeningSocket, port, run->registry, &network).bad())
        return FERROLINK_ERROR_INTERNAL;
    // Workers receive their requests on it; the last one to end drops it.
    run->network = std::shared_ptr<T_ASC_Network>(network, [](T_ASC_Network* n) { ASC_dropNetwork(&n); });

    run->context = context;
    run->context->aeTitle = ae;
    run->context->folder = dir;
    run->context->callback = callback;
    run->context->limits = limits;
    stopWait_ = limits.stopWait;
    listening_.store(true);
    try {
        listener_ = std::thread(&StoreService::listen, this, run);
    } catch (...) {
        listening_.store(false);
        return FERROLINK_ERROR_INTERNAL;
    }
    run_ = run;
    return FERROLINK_OK;
}

int32_t StoreService::stop()
{
    std::lock_guard control(controlMutex_);
    if (run_) {
        run_->context->stop.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(run_->wakeup, &one, sizeof one);
        // The listener only accepts: it ends at once, and never waits for a worker.
        if (listener_.joinable()) listener_.join();
        run_->registry->endAll();
        run_.reset();
    }
    // Every object already taken is answered and recorded before the stop returns, so that none
    // is stored or recorded under the folder or settings of a start that follows.
    const bool ended = waitForWorkers(stopWait_);
    reapWorkers();
    return listening_.load() || !ended ? FERROLINK_ERROR_INTERNAL : FERROLINK_OK;
}

void StoreService::shutDown()
{
    stop();
    waitForWorkers(kShutDownWait);
    reapWorkers();
}

StoreService::Run::~Run()
{
    if (listeningSocket >= 0) ::close(listeningSocket);
    if (wakeup >= 0) ::close(wakeup);
}

void StoreService::listen(std::shared_ptr<Run> run)
{
    pollfd waits[2] = {{run->listeningSocket, POLLIN, 0}, {run->wakeup, POLLIN, 0}};
    while (!run->context->stop.load()) {
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) break;
        if (waits[1].revents != 0) break;
        if (waits[0].revents == 0) continue;
        int socket = ::accept4(run->listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket == 0) {
            // DCMTK takes descriptor 0 for "no socket handed over".
            const int moved = ::fcntl(socket, F_DUPFD_CLOEXEC, 1);
            ::close(socket);
            socket = moved;
        }
        if (socket < 0) {
            // Out of descriptors or memory: give the workers a moment instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                ::poll(&waits[1], 1, 50);
            continue;
        }
        reapWorkers();
        auto slot = run->registry->admit();
        if (!slot) {
            ::close(socket);
            continue;
        }
        startWorker(socket, std::move(slot), run);
    }
    ::close(run->listeningSocket);
    run->listeningSocket = -1;
    listening_.store(false);
}

void StoreService::startWorker(int socket, std::shared_ptr<PeerSlot> slot, const std::shared_ptr<Run>& run)
{
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    std::lock_guard lock(workersMutex_);
    try {
        w->thread = std::thread([this, w, socket, slot, run] {
            try {
                T_ASC_Association* assoc = nullptr;
                const OFCondition cond =
                    receiveAssociationOn(run->network.get(), socket, slot, kMaxReceivePdu, &assoc);
                if (cond.good() && slot->refused) {
                    T_ASC_RejectParameters reject{ASC_RESULT_REJECTEDTRANSIENT,
                                                  ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                                                  ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
                    ASC_rejectAssociation(assoc, &reject);
                    dropAssociation(assoc);
                } else if (cond.good() && !run->context->stop.load()) {
                    // The worker owns the association from here; its destructor drops it.
                    StoreWorker scp(run->context, slot);
                    scp.setAssociation(assoc);
                    scp.run(assoc);
                } else {
                    dropAssociation(assoc);
                }
            } catch (...) {
            }
            run->registry->release(slot);
            markDone(*w);
        });
    } catch (...) {
        ::close(socket);
        run->registry->release(slot);
        return;
    }
    workers_.push_back(std::move(worker));
}

bool StoreService::storing()
{
    reapWorkers();
    std::lock_guard lock(workersMutex_);
    return !workers_.empty();
}

void StoreService::reapWorkers()
{
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            const auto next = std::next(it);
            if ((*it)->done) finished.splice(finished.end(), workers_, it);
            it = next;
        }
    }
    for (auto& worker : finished) worker->thread.join();
}

void StoreService::markDone(Worker& worker)
{
    {
        std::lock_guard lock(workersMutex_);
        worker.done = true;
    }
    workersChanged_.notify_all();
}

bool StoreService::waitForWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(workersMutex_);
    return workersChanged_.wait_for(lock, timeout, [&] {
        return std::all_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->done; });
    });
}

}  // namespace ferrolink
