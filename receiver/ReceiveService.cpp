#include "ReceiveService.h"

#include <mutex>
#include <shared_mutex>

#include "ServiceLimits.h"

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

void ReceiveService::setFoldersReceivedInto(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> list;
    for (const auto& folder : folders) list.push_back(folder.string());
    ferrolink::setFoldersReceivedInto(list);
}

bool ReceiveService::start(int port, const QString& aeTitle, const QString& folder, const DiskLimits& disk) {
    ferrolink::ServiceLimits limits = ferrolink::serviceLimits();
    limits.largestObject = disk.largestObject;
    limits.freeSpaceReserve = disk.freeSpaceReserve;
    limits.reserveAlsoOn.clear();
    for (const QString& place : disk.reserveAlsoOn) limits.reserveAlsoOn.push_back(place.toStdString());
    ferrolink::setServiceLimits(limits);
    const QByteArray ae = aeTitle.toUtf8();
    const QByteArray dir = folder.toUtf8();
    dicom_storescp_execute(port, ae.constData(), dir.constData(), &ReceiveService::StoreScpCallback);
    running_ = dicom_storescp_isrunning() != 0;
    return running_;
}

bool ReceiveService::stop() {
    // Not stopped while an object already taken is still being stored: its row would be written
    // under the settings of the next start.
    const bool stopped = dicom_storescp_terminate() == FERROLINK_OK;
    running_ = !stopped || dicom_storescp_isrunning() != 0;
    return !running_;
}

void ReceiveService::shutDown() {
    if (closing_) return;
    closing_ = true;
    if (running_) stop();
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
