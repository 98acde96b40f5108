/*
 * Reads poll the socket without blocking for a short while, then hand over to DCMTK's blocking
 * read. Writes hold back the pieces of a small PDU until the last one arrives. gathered_ and
 * pduSize_ carry the unfinished PDU from one write to the next. A read or a close flushes them
 * first, so bytes already reported as written go out before the thread waits for an answer or the
 * socket closes.
 */
#include "PollingConnection.h"

#include <sched.h>
#include <sys/socket.h>

#include <cerrno>

namespace ferrolink {

namespace {
// A PDU starts with its type, a reserved byte and the length (big endian) of what follows these
// 6 bytes.
constexpr std::size_t kPduHeader = 6;

// Needs at least kPduHeader readable bytes. Length bytes 00 00 01 00 give 6 + 256 = 262.
std::size_t pduSize(const unsigned char* header)
{
    return kPduHeader + ((std::size_t(header[2]) << 24) | (std::size_t(header[3]) << 16)
                         | (std::size_t(header[4]) << 8) | std::size_t(header[5]));
}
}  // namespace

ssize_t PollingConnection::read(void* buf, size_t nbyte)
{
    if (!gathered_.empty() && !writeGathered()) return -1;
    const auto until = std::chrono::steady_clock::now() + kPollBeforeBlocking;
    do {
        const ssize_t got = ::recv(getSocket(), buf, nbyte, MSG_DONTWAIT);
        // Zero is the peer's orderly close and ends the poll just as data does.
        if (got >= 0) return got;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return got;
        // Other receiving threads on this processor go first.
        ::sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return DcmTCPConnection::read(buf, nbyte);
}

bool PollingConnection::writeGathered()
{
    const char* data = gathered_.data();
    std::size_t left = gathered_.size();
    while (left > 0) {
        const ssize_t n = DcmTCPConnection::write(const_cast<char*>(data), left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Dropped even after a failed send, so a broken PDU is never sent again.
    gathered_.clear();
    pduSize_ = 0;
    return left == 0;
}

ssize_t PollingConnection::write(void* buf, size_t nbyte)
{
    const char* data = static_cast<const char*>(buf);
    if (gathered_.empty()) {
        // The start of a PDU: gathered when this call does not hold all of it.
        if (nbyte >= kPduHeader) {
            const std::size_t size = pduSize(reinterpret_cast<const unsigned char*>(data));
            if (size > nbyte && size <= kGatherLimit) {
                gathered_.assign(data, data + nbyte);
                pduSize_ = size;
                // Reported as written though only held: a send error shows up in a later write or
                // read.
                return static_cast<ssize_t>(nbyte);
            }
        }
        return DcmTCPConnection::write(buf, nbyte);
    }
    gathered_.insert(gathered_.end(), data, data + nbyte);
    if (gathered_.size() < pduSize_) return static_cast<ssize_t>(nbyte);
    return writeGathered() ? static_cast<ssize_t>(nbyte) : -1;
}

void PollingConnection::close()
{
    if (!gathered_.empty()) writeGathered();
    DcmTCPConnection::close();
}

DcmTransportConnection* PollingTransportLayer::createConnection(DcmNativeSocketType socket, OFBool useSecureLayer)
{
    if (useSecureLayer) return nullptr;
    return new PollingConnection(socket);
}

}  // namespace ferrolink
