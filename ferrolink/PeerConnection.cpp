#include "PeerConnection.h"

#include <dcmtk/dcmnet/dul.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ferrolink {

namespace {

using Clock = std::chrono::steady_clock;

// A PDU starts with its type, a reserved byte and the length (big endian) of what follows these
// 6 bytes.
constexpr std::size_t kPduHeader = 6;
// Highest low-water mark: a wait for more wakes once this much has come.
constexpr std::size_t kMaxLowWater = 64 * 1024;
// Receive buffer of a service connection (the kernel doubles it for its bookkeeping).
constexpr int kReceiveBuffer = 512 * 1024;

std::size_t pduSize(const unsigned char* header)
{
    return kPduHeader + ((std::size_t(header[2]) << 24) | (std::size_t(header[3]) << 16)
                         | (std::size_t(header[4]) << 8) | std::size_t(header[5]));
}

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t le32(const unsigned char* p) { return le16(p) | (std::uint32_t(le16(p + 2)) << 16); }

constexpr unsigned char kPDataTf = 0x04;
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFF;
// Command field and data set type of a C-STORE-RQ with its dataset (any type but "none").
constexpr std::uint16_t kCommandField = 0x0100, kDataSetType = 0x0800;
constexpr std::uint32_t kCStoreRq = 0x0001, kNoDataSet = 0x0101;
// A command field or data set type not read plainly (not one value, or twice).
constexpr std::uint32_t kUnclear = 0x10001;

// An A-ABORT PDU from the service user, reason not specified.
const char kAbort[] = {0x07, 0, 0, 0, 0, 4, 0, 0, 0, 0};

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int pollMs(std::chrono::nanoseconds left)
{
    if (left <= std::chrono::nanoseconds::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

// DCMTK takes an accepted socket only through a process-wide setting that it reads while it
// receives an association request; it is set for one worker at a time, and let go as soon as
// that worker's connection is made, before the request itself is read.
std::mutex handoffMutex;

struct Handoff {
    std::unique_lock<std::mutex>* lock = nullptr;
    std::shared_ptr<PeerSlot> slot;
    int socket = -1;
    bool taken = false;  // DCMTK has the socket (and closes it)
};

thread_local Handoff* pendingHandoff = nullptr;

void letGo(Handoff& handoff)
{
    if (!handoff.lock->owns_lock()) return;
    dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
    handoff.lock->unlock();
}

}  // namespace

CommandWatch::Verdict CommandWatch::take(const unsigned char* data, std::size_t size)
{
    while (size > 0 && verdict_ == Verdict::Fine) {
        if (pduHeaderHave_ < sizeof pduHeader_) {
            const std::size_t n = std::min(size, sizeof pduHeader_ - pduHeaderHave_);
            std::memcpy(pduHeader_ + pduHeaderHave_, data, n);
            pduHeaderHave_ += n;
            data += n;
            size -= n;
            if (pduHeaderHave_ == sizeof pduHeader_) {
                pduLeft_ = be32(pduHeader_ + 2);
                pdvHeaderHave_ = 0;
                if (pduLeft_ == 0) pduHeaderHave_ = 0;
            }
            continue;
        }
        // The PDU's body: only a P-DATA-TF's is looked into, item by item.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, pduLeft_));
        if (pduHeader_[0] == kPDataTf && pdvHeaderHave_ < sizeof pdvHeader_) {
            n = std::min(n, sizeof pdvHeader_ - pdvHeaderHave_);
            std::memcpy(pdvHeader_ + pdvHeaderHave_, data, n);
            pdvHeaderHave_ += n;
            if (pdvHeaderHave_ == sizeof pdvHeader_) {
                // Item length, then the presentation context and the message control header.
                const std::uint32_t itemLength = be32(pdvHeader_);
                if (itemLength < 2 || itemLength - 2 > pduLeft_ - n) {
                    verdict_ = Verdict::BrokenPdu;
                    break;
                }
                pdvLeft_ = itemLength - 2;
                pdvIsCommand_ = pdvHeader_[5] & 0x01;
                pdvIsLast_ = pdvHeader_[5] & 0x02;
                // A command where a dataset belongs ends it (the dataset's reader refuses it).
                if (pdvIsCommand_) datasetFollows_ = false;
                pdvWatched_ = !datasetFollows_;
                if (pdvWatched_ && !pdvIsCommand_) datasetPdvInCommand_ = true;
                if (pdvLeft_ == 0) pdvEnded();
            }
        } else if (pduHeader_[0] == kPDataTf) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, pdvLeft_));
            if (pdvWatched_) takeCommand(data, n);
            pdvLeft_ -= n;
            if (pdvLeft_ == 0) pdvEnded();
        }
        data += n;
        size -= n;
        pduLeft_ -= n;
        if (pduLeft_ == 0) {
            if (pduHeader_[0] == kPDataTf && pdvHeaderHave_ != 0 && verdict_ == Verdict::Fine)
                verdict_ = Verdict::BrokenPdu;  // it ends inside an item's header
            pduHeaderHave_ = 0;
        }
    }
    return verdict_;
}

void CommandWatch::takeCommand(const unsigned char* data, std::size_t size)
{
    commandBytes_ += size;
    if (commandBytes_ > bound_) {
        verdict_ = Verdict::CommandTooLarge;
        return;
    }
    while (size > 0) {
        if (valueLeft_ > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, valueLeft_));
            if ((element_ == kCommandField || element_ == kDataSetType) && valueHave_ < sizeof value_) {
                const std::size_t keep = std::min(n, sizeof value_ - valueHave_);
                std::memcpy(value_ + valueHave_, data, keep);
                valueHave_ += keep;
            }
            valueLeft_ -= n;
            data += n;
            size -= n;
            if (valueLeft_ == 0) valueEnded();
            continue;
        }
        const std::size_t n = std::min(size, sizeof elementHeader_ - elementHeaderHave_);
        std::memcpy(elementHeader_ + elementHeaderHave_, data, n);
        elementHeaderHave_ += n;
        data += n;
        size -= n;
        if (elementHeaderHave_ < sizeof elementHeader_) continue;
        // Tag and length, implicit VR little endian as every command is.
        elementHeaderHave_ = 0;
        element_ = le16(elementHeader_ + 2);
        valueLength_ = le32(elementHeader_ + 4);
        // What the command holds once this value is in, of which size bytes have come already.
        const std::uint64_t end = commandBytes_ - size + valueLength_;
        if (le16(elementHeader_) != 0x0000 || valueLength_ == kUndefinedLength || end > bound_) {
            verdict_ = Verdict::CommandTooLarge;
            return;
        }
        valueLeft_ = valueLength_;
        valueHave_ = 0;
        if (valueLeft_ == 0) valueEnded();
    }
}

void CommandWatch::valueEnded()
{
    if (element_ != kCommandField && element_ != kDataSetType) return;
    std::uint32_t& field = element_ == kCommandField ? commandField_ : dataSetType_;
    // DCMTK keeps the first of two; either way the command is not plain.
    field = field == kUnread && valueLength_ == 2 ? le16(value_) : kUnclear;
}

void CommandWatch::pdvEnded()
{
    pdvHeaderHave_ = 0;
    if (!pdvWatched_) {
        if (pdvIsLast_) datasetFollows_ = false;
        return;
    }
    // DCMTK ends a command at its last fragment, and at a dataset fragment where a command belongs.
    if (!pdvIsLast_ && pdvIsCommand_) return;
    const bool whole = elementHeaderHave_ == 0 && valueLeft_ == 0 && !datasetPdvInCommand_;
    datasetFollows_ = whole && commandField_ == kCStoreRq && dataSetType_ < kUnread && dataSetType_ != kNoDataSet;
    commandBytes_ = 0;
    elementHeaderHave_ = 0;
    valueLeft_ = 0;
    datasetPdvInCommand_ = false;
    commandField_ = dataSetType_ = kUnread;
}

PeerRegistry::PeerRegistry(const ServiceLimits& limits)
    : limits_(limits), endedEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

PeerRegistry::~PeerRegistry()
{
    if (endedEvent_ >= 0) ::close(endedEvent_);
}

std::shared_ptr<PeerSlot> PeerRegistry::admit()
{
    std::lock_guard lock(mutex_);
    auto slot = std::make_shared<PeerSlot>();
    std::size_t active = 0;
    for (const auto& s : slots_)
        if (!s->ended.load() && !s->refused) ++active;
    if (active >= limits_.maxConnections) {
        // Give the place of the one that has waited longest for its peer.
        const std::int64_t now = nowNs();
        const std::int64_t evictable =
            std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.evictAfter).count();
        PeerSlot* victim = nullptr;
        std::int64_t oldest = now - evictable;
        for (const auto& s : slots_) {
            const std::int64_t since = s->waitingSince.load();
            if (!s->ended.load() && !s->refused && s->socket >= 0 && since != 0 && since <= oldest) {
                oldest = since;
                victim = s.get();
            }
        }
        if (victim) {
            victim->ended.store(true);
            ::shutdown(victim->socket, SHUT_RDWR);
        } else {
            // No place: the peer is told so once its request is read (while threads allow).
            slot->refused = true;
        }
    }
    if (slots_.size() >= 2 * limits_.maxConnections) return nullptr;
    slots_.push_back(slot);
    return slot;
}

void PeerRegistry::attach(PeerSlot& slot, int socket)
{
    std::lock_guard lock(mutex_);
    slot.socket = socket;
    // A connection made after a stop ends at once.
    if (slot.ended.load()) ::shutdown(socket, SHUT_RD);
}

void PeerRegistry::detach(PeerSlot& slot)
{
    std::lock_guard lock(mutex_);
    slot.socket = -1;
}

void PeerRegistry::release(const std::shared_ptr<PeerSlot>& slot)
{
    std::lock_guard lock(mutex_);
    slots_.remove(slot);
}

void PeerRegistry::endAll()
{
    std::lock_guard lock(mutex_);
    for (const auto& s : slots_) end(*s);
    // A write waiting for a peer that takes nothing is not woken by the shutdown of reading.
    if (endedEvent_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(endedEvent_, &one, sizeof one);
    }
}

void PeerRegistry::end(PeerSlot& slot)
{
    slot.ended.store(true);
    // Wakes a wait for the peer; what is already being answered still leaves.
    if (slot.socket >= 0) ::shutdown(slot.socket, SHUT_RD);
}

std::size_t PeerRegistry::active()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        slots_.begin(), slots_.end(), [](const auto& s) { return !s->ended.load() && !s->refused; }));
}

PeerConnection::PeerConnection(DcmNativeSocketType socket, const ServiceLimits& limits,
                               std::shared_ptr<PeerRegistry> registry, std::shared_ptr<PeerSlot> slot)
    : DcmTCPConnection(socket),
      limits_(limits),
      registry_(std::move(registry)),
      slot_(std::move(slot)),
      watch_(limits_.largestCommand)
{
    if (slot_) {
        slot_->requestDeadline.store(nowNs()
                                     + std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.requestTime).count());
        if (registry_) registry_->attach(*slot_, socket);
    }
}

PeerConnection::~PeerConnection()
{
    // The base closes the socket; no one may shut it down after that.
    detach();
}

void PeerConnection::detach()
{
    if (registry_ && slot_) registry_->detach(*slot_);
    registry_.reset();
}

std::chrono::milliseconds PeerConnection::waitLimit() const
{
    if (slot_) {
        const std::int64_t deadline = slot_->requestDeadline.load();
        if (deadline != 0)
            return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(deadline - nowNs()));
    }
    return limits_.idleTime;
}

void PeerConnection::setLowWater(std::size_t bytes)
{
    const int mark = static_cast<int>(std::clamp<std::size_t>(bytes, 1, kMaxLowWater));
    if (mark == lowWater_) return;
    if (::setsockopt(getSocket(), SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) == 0) lowWater_ = mark;
}

bool PeerConnection::waitReadable(std::size_t want, std::chrono::milliseconds limit)
{
    setLowWater(want);
    const auto until = Clock::now() + std::max(limit, std::chrono::milliseconds::zero());
    pollfd p{getSocket(), POLLIN, 0};
    for (;;) {
        if (slot_) slot_->waitingSince.store(nowNs());
        const int r = ::poll(&p, 1, pollMs(until - Clock::now()));
        const int error = errno;
        if (slot_) slot_->waitingSince.store(0);
        if (ended() || r > 0) return true;
        if (r < 0 && error != EINTR) {
            errno = error;
            return false;
        }
        if (r == 0 && Clock::now() >= until) {
            // Bytes below the low-water mark came during the wait: the peer is slow, not silent.
            int queued = 0;
            if (limit > std::chrono::milliseconds::zero() && ::ioctl(getSocket(), FIONREAD, &queued) == 0 && queued > 0)
                return true;
            errno = ETIMEDOUT;
            return false;
        }
    }
}

ssize_t PeerConnection::read(void* buf, size_t nbyte)
{
    if (!gathered_.empty() && !writeGathered()) return -1;
    if (cutOff_) {
        errno = EPROTO;
        return -1;
    }
    if (nbyte == 0) return 0;
    for (;;) {
        if (waitLimit() < std::chrono::milliseconds::zero()) {
            // The association request is still not whole, however fast its bytes come now.
            if (slot_) slot_->ended.store(true);
            errno = ETIMEDOUT;
            return -1;
        }
        if (inputStart_ < inputEnd_) {
            const std::size_t n = std::min(nbyte, inputEnd_ - inputStart_);
            std::memcpy(buf, input_.data() + inputStart_, n);
            inputStart_ += n;
            return handOver(buf, n);
        }
        if (ended()) return 0;
        // A large read goes straight into the caller's buffer; a small one fills ours.
        const bool direct = nbyte >= kInputBuffer;
        if (!direct && input_.empty()) input_.resize(kInputBuffer);
        const ssize_t got = ::recv(getSocket(), direct ? buf : input_.data(), direct ? nbyte : input_.size(),
                                   MSG_DONTWAIT);
        if (got > 0) {
            if (direct) return handOver(buf, static_cast<std::size_t>(got));
            inputStart_ = 0;
            inputEnd_ = static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!waitReadable(nbyte, waitLimit())) {
            const int error = errno;
            if (slot_) slot_->ended.store(true);
            // Silent too long: the association is aborted. (A request that took too long only
            // loses its connection.)
            if (error == ETIMEDOUT && !(slot_ && slot_->requestDeadline.load() != 0)) sendAll(kAbort, sizeof kAbort);
            errno = error;
            return -1;
        }
    }
}

ssize_t PeerConnection::handOver(const void* data, std::size_t n)
{
    const auto verdict = watch_.take(static_cast<const unsigned char*>(data), n);
    if (verdict == CommandWatch::Verdict::Fine) return static_cast<ssize_t>(n);
    // DCMTK gets none of these bytes: the PDU that holds them is never whole, no more is read, and
    // the read's failure has DCMTK abort the association.
    cutOff_ = true;
    inputStart_ = inputEnd_ = 0;
    if (slot_ && verdict == CommandWatch::Verdict::CommandTooLarge) slot_->commandTooLarge.store(true);
    if (slot_) slot_->ended.store(true);
    errno = EPROTO;
    return -1;
}

OFBool PeerConnection::networkDataAvailable(int timeout)
{
    if (inputStart_ < inputEnd_ || ended() || cutOff_) return OFTrue;
    if (!gathered_.empty() && !writeGathered()) return OFTrue;  // the read reports the failure
    std::chrono::milliseconds limit = waitLimit();
    if (timeout >= 0) limit = std::min(limit, std::chrono::milliseconds(std::chrono::seconds(timeout)));
    return waitReadable(1, limit) ? OFTrue : OFFalse;
}

bool PeerConnection::sendAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(getSocket(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // The peer does not take what we send: wait, but not for an ended connection.
        if (ended()) {
            errno = EPIPE;
            return false;
        }
        pollfd p[2] = {{getSocket(), POLLOUT, 0}, {registry_ ? registry_->endedEvent() : -1, POLLIN, 0}};
        if (slot_) slot_->waitingSince.store(nowNs());
        const int r = ::poll(p, 2, pollMs(limits_.idleTime));
        const int error = errno;
        if (slot_) slot_->waitingSince.store(0);
        if (r > 0 && p[1].revents != 0) {
            // The service stopped.
            errno = EPIPE;
            return false;
        }
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (r < 0 && error != EINTR) {
            errno = error;
            return false;
        }
    }
    return true;
}

bool PeerConnection::writeGathered()
{
    const bool sent = sendAll(gathered_.data(), gathered_.size());
    gathered_.clear();
    pduSize_ = 0;
    return sent;
}

ssize_t PeerConnection::write(void* buf, size_t nbyte)
{
    const char* data = static_cast<const char*>(buf);
    if (gathered_.empty()) {
        // The start of a PDU: gathered when this call does not hold all of it.
        if (nbyte >= kPduHeader) {
            const std::size_t size = pduSize(reinterpret_cast<const unsigned char*>(data));
            if (size > nbyte && size <= kGatherLimit) {
                gathered_.assign(data, data + nbyte);
                pduSize_ = size;
                return static_cast<ssize_t>(nbyte);
            }
        }
        return sendAll(data, nbyte) ? static_cast<ssize_t>(nbyte) : -1;
    }
    gathered_.insert(gathered_.end(), data, data + nbyte);
    if (gathered_.size() < pduSize_) return static_cast<ssize_t>(nbyte);
    return writeGathered() ? static_cast<ssize_t>(nbyte) : -1;
}

void PeerConnection::close()
{
    if (!gathered_.empty()) writeGathered();
    detach();
    DcmTCPConnection::close();
}

void PeerConnection::closeTransportConnection()
{
    detach();
    DcmTCPConnection::closeTransportConnection();
}

DcmTransportConnection* PeerTransportLayer::createConnection(DcmNativeSocketType socket, OFBool useSecureLayer)
{
    Handoff* handoff = pendingHandoff;
    if (handoff) {
        handoff->taken = true;  // DCMTK closes the socket if no connection is made
        letGo(*handoff);
    }
    if (useSecureLayer || !handoff || handoff->socket != socket) return nullptr;
    // DCMTK gives a connection 32 KB of receive buffer: a peer could not send a small object,
    // or one large PDU, without waiting for the reader. With room for it, one wake-up takes it.
    const int receiveBuffer = kReceiveBuffer;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    try {
        return new PeerConnection(socket, registry_->limits(), registry_, handoff->slot);
    } catch (...) {
        return nullptr;
    }
}

OFCondition createAcceptorNetwork(int listeningSocket, int port, std::shared_ptr<PeerRegistry> registry,
                                  T_ASC_Network** network)
{
    OFCondition cond;
    {
        std::lock_guard lock(handoffMutex);
        // With a socket handed over, DCMTK opens no port of its own.
        dcmExternalSocketHandle.set(listeningSocket);
        // DCMTK's timeout: how long an abort or release waits for the peer to close.
        constexpr int kCloseWaitSeconds = 5;
        cond = ASC_initializeNetwork(NET_ACCEPTOR, port, kCloseWaitSeconds, network);
        dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
    }
    if (cond.bad()) return cond;
    auto* layer = new PeerTransportLayer(std::move(registry));
    cond = ASC_setTransportLayer(*network, layer, 1);
    if (cond.bad()) {
        delete layer;
        ASC_dropNetwork(network);
    }
    return cond;
}

OFCondition receiveAssociationOn(T_ASC_Network* network, int socket, std::shared_ptr<PeerSlot> slot,
                                 long maxReceivePdu, T_ASC_Association** association)
{
    Handoff handoff;
    handoff.slot = slot;
    handoff.socket = socket;
    OFCondition cond;
    {
        std::unique_lock lock(handoffMutex);
        handoff.lock = &lock;
        pendingHandoff = &handoff;
        dcmExternalSocketHandle.set(socket);
        // DCMTK's own wait covers only the request's first bytes; the connection's deadline,
        // which limits the whole request, ends it sooner.
        constexpr int kFirstBytesSeconds = 3600;
        cond = ASC_receiveAssociation(network, association, maxReceivePdu, nullptr, nullptr, OFFalse, DUL_NOBLOCK,
                                      kFirstBytesSeconds);
        pendingHandoff = nullptr;
        letGo(handoff);
    }
    if (!handoff.taken) ::close(socket);
    if (cond.good() && slot) slot->requestDeadline.store(0);
    return cond;
}

}  // namespace ferrolink
