#include "PollingConnection.h"

#include <sched.h>
#include <sys/socket.h>

#include <cerrno>

namespace ferrolink {

ssize_t PollingConnection::read(void* buf, size_t nbyte)
{
    const auto until = std::chrono::steady_clock::now() + kPollBeforeBlocking;
    do {
        const ssize_t got = ::recv(getSocket(), buf, nbyte, MSG_DONTWAIT);
        if (got >= 0) return got;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return got;
        // Other receiving threads on this processor go first.
        ::sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return DcmTCPConnection::read(buf, nbyte);
}

DcmTransportConnection* PollingTransportLayer::createConnection(DcmNativeSocketType socket, OFBool useSecureLayer)
{
    if (useSecureLayer) return nullptr;
    return new PollingConnection(socket);
}

}  // namespace ferrolink
