// Start and stop of Ferrolink's storage service, and its callback handed to the receiver.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>
#include <QObject>
#include <QString>
#include <QStringList>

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

    // The receive folders images were received into, for the next start: such a folder is not
    // made again, and is waited for while it is missing or empty (its disk not there).
    static void setFoldersReceivedInto(const std::vector<std::filesystem::path>& folders);
    // Starts the service; true when it runs afterwards.
    bool start(int port, const QString& aeTitle, const QString& folder, const DiskLimits& disk = {});
    // Stops the service; true when it no longer runs afterwards.
    bool stop();
    // ServiceRunning: whether the last start or stop left the service running.
    bool isRunning() const { return running_; }

    // Stops the service for good: waits for the handler calls under way, and later notices
    // fail at once.
    void shutDown();

    // The callback handed to Ferrolink: runs the handler on the calling thread.
    static int32_t StoreScpCallback(const int32_t* status, const ReceivedFileNotice* notice);

private:
    Handler handler_;
    bool running_ = false;
    bool closing_ = false;
};
