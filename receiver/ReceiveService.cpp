#include "ReceiveService.h"

#include <mutex>
#include <shared_mutex>

namespace {
// The service whose handler answers the callbacks; null when none does. A callback holds the
// lock shared for as long as the handler runs, so the service outlives every call under way.
std::shared_mutex currentMutex;
ReceiveService* current = nullptr;

// The handler's answer when there is none: the object's record failed (the peer sends it again).
constexpr int32_t kRecordFailed = 1;
}  // namespace

ReceiveService::ReceiveService(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    std::unique_lock lock(currentMutex);
    if (!current) current = this;
}

ReceiveService::~ReceiveService() { shutDown(); }

bool ReceiveService::storingObjects() { return ferrolink::storingObjects(); }

bool ReceiveService::start(int port, const QString& aeTitle, const QString& folder,
                           const ferrolink::FolderInUse& inUse, const DiskLimits& disk, int32_t* result) {
    ferrolink::ServiceLimits limits = ferrolink::serviceLimits();
    limits.largestObject = disk.largestObject;
    limits.freeSpaceReserve = disk.freeSpaceReserve;
    limits.reserveAlsoOn.clear();
    for (const QString& place : disk.reserveAlsoOn) limits.reserveAlsoOn.push_back(place.toStdString());
    ferrolink::setServiceLimits(limits);
    ferrolink::setFolderInUse(inUse);
    const QByteArray ae = aeTitle.toUtf8();
    const QByteArray dir = folder.toUtf8();
    const int32_t started = dicom_storescp_execute(port, ae.constData(), dir.constData(), &ReceiveService::StoreScpCallback);
    if (result) *result = started;
    if (started == FERROLINK_OK) objectsLeft_ = false;
    running_ = dicom_storescp_isrunning() != 0;
    return running_;
}

bool ReceiveService::stop() {
    // A stop that gives up waiting has closed the port all the same; the objects still being
    // stored keep the next start from running (FERROLINK_ERROR_RUNNING) until they are answered,
    // so that none is recorded under its settings.
    const bool stopped = dicom_storescp_terminate() == FERROLINK_OK;
    running_ = dicom_storescp_isrunning() != 0;
    objectsLeft_ = !stopped;
    return stopped && !running_;
}

void ReceiveService::shutDown() {
    if (closing_) return;
    closing_ = true;
    // Also after a stop that gave up: its objects get the same bounded wait again.
    if (running_ || objectsLeft_) stop();
    // Waits for the handler calls under way; later callbacks find no service and fail.
    std::unique_lock lock(currentMutex);
    if (current == this) current = nullptr;
}

int32_t ReceiveService::StoreScpCallback(const int32_t* status, const ReceivedFileNotice* notice) {
    std::shared_lock lock(currentMutex);
    if (!current || !current->handler_)
        return status && *status == FERROLINK_STATUS_PLACING ? FERROLINK_PLACING_UNKNOWN : kRecordFailed;
    return current->handler_(status, notice);
}
