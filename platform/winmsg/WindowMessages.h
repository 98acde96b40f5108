// Window messages between the two programs, over a local socket named after the
// receiving window's title and the user, and the single-instance test.
#pragma once

#include <functional>
#include <QObject>
#include <QString>

class QLocalServer;

namespace winmsg {

constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_NEW_STUDY = WM_USER + 102;  // wParam: PatientUID

// The socket name of a window title for the current user.
QString endpointName(const QString& windowTitle);

// A window that receives messages: listens while it lives. The handler runs in
// the owning (user-interface) thread; the sender is answered after it returned.
class MessageWindow : public QObject {
    Q_OBJECT
public:
    explicit MessageWindow(const QString& windowTitle, QObject* parent = nullptr);
    ~MessageWindow() override;
    bool isListening() const;

signals:
    void messageReceived(unsigned message, qint64 wParam, qint64 lParam);

private:
    QLocalServer* server_;
};

// Sends a message to the window with that title and waits (at most timeoutMs)
// until its handler ran. Returns false when no such window exists or it did not answer.
bool sendMessage(const QString& windowTitle, unsigned message, qint64 wParam, qint64 lParam,
                 int timeoutMs = 2000);

// Holds the program's instance lock for the life of the process.
class SingleInstance {
public:
    explicit SingleInstance(const QString& programName);
    ~SingleInstance();
    // True when another process of the same program and user holds the lock.
    bool anotherRuns() const { return another_; }

private:
    QLocalServer* server_ = nullptr;
    bool another_ = false;
};

}  // namespace winmsg
