// Start and stop of Ferrolink's storage service, and its callback brought to the
// user-interface thread.
#pragma once

#include <functional>
#include <QObject>
#include <QString>

#include "ferrolink.h"

class ReceiveService : public QObject {
    Q_OBJECT
public:
    // Runs on the thread that owns the service, for every notice; returns 0 when recorded.
    using Handler = std::function<int32_t(const int32_t* status, const ReceivedFileNotice* notice)>;

    // One service per process; handler runs on this object's thread.
    explicit ReceiveService(Handler handler, QObject* parent = nullptr);
    // Stops the service and answers every waiting callback with a failure.
    ~ReceiveService() override;

    // Starts the service; true when it runs afterwards.
    bool start(int port, const QString& aeTitle, const QString& folder);
    // Stops the service; true when it no longer runs afterwards.
    bool stop();
    // ServiceRunning: whether the last start or stop left the service running.
    bool isRunning() const { return running_; }

    // Stops the service for good: later notices fail at once, waiting ones are answered.
    void shutDown();

    // The callback handed to Ferrolink: waits until the handler ran on the owning thread.
    static int32_t StoreScpCallback(const int32_t* status, const ReceivedFileNotice* notice);

private:
    int32_t deliver(const int32_t* status, const ReceivedFileNotice* notice);

    Handler handler_;
    bool running_ = false;
    bool closing_ = false;
};
