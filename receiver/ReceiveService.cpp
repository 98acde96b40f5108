#include "ReceiveService.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QThread>

namespace {
// The service whose thread answers the callbacks; null when none does.
std::atomic<ReceiveService*> current{nullptr};
// Callbacks between entry and return.
std::atomic<int> inFlight{0};

constexpr int kNotRecorded = 1;
// Longest wait at shut-down for callbacks already on their way.
constexpr auto kDrainLimit = std::chrono::seconds(5);
}  // namespace

ReceiveService::ReceiveService(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    ReceiveService* none = nullptr;
    current.compare_exchange_strong(none, this);
}

ReceiveService::~ReceiveService() { shutDown(); }

bool ReceiveService::start(int port, const QString& aeTitle, const QString& folder) {
    const QByteArray ae = aeTitle.toUtf8();
    const QByteArray dir = folder.toUtf8();
    dicom_storescp_execute(port, ae.constData(), dir.constData(), &ReceiveService::StoreScpCallback);
    running_ = dicom_storescp_isrunning() != 0;
    return running_;
}

bool ReceiveService::stop() {
    // Ferrolink's stop never waits for a callback, so this thread may block in it.
    dicom_storescp_terminate();
    running_ = dicom_storescp_isrunning() != 0;
    return !running_;
}

void ReceiveService::shutDown() {
    if (closing_) return;
    closing_ = true;
    ReceiveService* self = this;
    current.compare_exchange_strong(self, nullptr);
    if (running_) stop();
    // Answer the callbacks that found this service before it went away.
    const auto until = std::chrono::steady_clock::now() + kDrainLimit;
    while (inFlight.load() > 0 && std::chrono::steady_clock::now() < until) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int32_t ReceiveService::deliver(const int32_t* status, const ReceivedFileNotice* notice) {
    if (closing_ || !handler_) return kNotRecorded;
    return handler_(status, notice);
}

int32_t ReceiveService::StoreScpCallback(const int32_t* status, const ReceivedFileNotice* notice) {
    ++inFlight;
    int32_t result = kNotRecorded;
    if (ReceiveService* service = current.load()) {
        if (QThread::currentThread() == service->thread()) {
            result = service->deliver(status, notice);
        } else {
            // The result stays "not recorded" when the event is dropped unhandled.
            QMetaObject::invokeMethod(
                service, [&] { result = service->deliver(status, notice); }, Qt::BlockingQueuedConnection);
        }
    }
    --inFlight;
    return result;
}
