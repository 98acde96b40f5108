// Start and stop of Ferrolink's storage service, and its callback handed to the receiver.
#pragma once

#include <atomic>
#include <functional>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ServiceLimits.h"
#include "ferrolink.h"

// How much of the disk the storage service may use.
struct DiskLimits {
    quint64 largestObject = quint64{4} << 30;
    quint64 freeSpaceReserve = quint64{1} << 30;  // on the receive folder's and on these folders' disks
    QStringList reserveAlsoOn;
};

class ReceiveService : public QObject {
    Q_OBJECT
public:
    // Runs on the receiving thread of the association, for every notice, possibly on several
    // threads at once; returns 0 when recorded.
    using Handler = std::function<int32_t(const int32_t* status, const ReceivedFileNotice* notice)>;

    // One service per process.
    explicit ReceiveService(Handler handler, QObject* parent = nullptr);
    // Stops the service; see shutDown.
    ~ReceiveService() override;

    // Starts the service, receiving into folder only while it carries the mark of the folder in use;
    // true when it runs afterwards. *result: Ferrolink's answer (FERROLINK_OK or a
    // FERROLINK_ERROR_* value).
    bool start(int port, const QString& aeTitle, const QString& folder, const ferrolink::FolderInUse& inUse,
               const DiskLimits& disk = {}, int32_t* result = nullptr);
    // Whether an object of the last run is still being stored (its stop gave up waiting): no start
    // may begin until it is answered.
    static bool storingObjects();
    // Stops the service: closes its port and waits, for a bounded time, until every object
    // already taken is answered. True when all were; false when it gave up waiting (an object is
    // still being written) or the port could not be closed (isRunning tells).
    bool stop();
    // ServiceRunning: whether the service accepts associations after the last start or stop.
    // Callable from any thread.
    bool isRunning() const { return running_; }

    // Stops the service for good: waits for the handler calls under way, and later notices
    // fail at once.
    void shutDown();

    // The callback handed to Ferrolink: runs the handler on the calling thread.
    static int32_t StoreScpCallback(const int32_t* status, const ReceivedFileNotice* notice);

private:
    Handler handler_;
    std::atomic<bool> running_{false};
    bool closing_ = false;
    bool objectsLeft_ = false;  // the last stop gave up waiting
};
