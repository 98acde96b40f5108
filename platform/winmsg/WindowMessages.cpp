#include "WindowMessages.h"

#include <unistd.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace winmsg {

namespace {
constexpr int kFrameBytes = 4 + 8 + 8;

QString userTag() { return QString::number(static_cast<qulonglong>(getuid())); }

// Connects to an existing endpoint; a stale socket file left by a crash counts as none.
bool endpointAlive(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool ok = probe.waitForConnected(500);
    probe.abort();
    return ok;
}
}  // namespace

QString endpointName(const QString& windowTitle) {
    QString safe;
    for (const QChar c : windowTitle) safe += (c.isLetterOrNumber() || c == '-' || c == '_') ? c : QChar('_');
    return QStringLiteral("wnd.%1.%2").arg(safe, userTag());
}

MessageWindow::MessageWindow(const QString& windowTitle, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    const QString name = endpointName(windowTitle);
    if (!endpointAlive(name)) QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                while (s->bytesAvailable() >= kFrameBytes) {
                    QDataStream in(s->read(kFrameBytes));
                    quint32 msg = 0;
                    qint64 w = 0, l = 0;
                    in >> msg >> w >> l;
                    QPointer<QLocalSocket> guard(s);
                    emit messageReceived(msg, w, l);
                    if (!guard) return;
                    s->write("A", 1);
                    s->flush();
                }
            });
        }
    });
}

MessageWindow::~MessageWindow() { server_->close(); }

bool MessageWindow::isListening() const { return server_->isListening(); }

bool sendMessage(const QString& windowTitle, unsigned message, qint64 wParam, qint64 lParam, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(endpointName(windowTitle));
    if (!s.waitForConnected(std::min(timeoutMs, 500))) return false;
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint32(message) << qint64(wParam) << qint64(lParam);
    s.write(frame);
    QElapsedTimer t;
    t.start();
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    while (s.bytesAvailable() < 1) {
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0 || !s.waitForReadyRead(left)) return false;
    }
    s.disconnectFromServer();
    return true;
}

SingleInstance::SingleInstance(const QString& programName) {
    const QString name = QStringLiteral("instance.%1.%2").arg(programName, userTag());
    if (endpointAlive(name)) {
        another_ = true;
        return;
    }
    QLocalServer::removeServer(name);
    server_ = new QLocalServer;
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Lost a race with a process that started at the same moment.
        another_ = endpointAlive(name);
    }
}

SingleInstance::~SingleInstance() { delete server_; }

}  // namespace winmsg
