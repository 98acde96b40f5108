// The TCP connection of an association, and the places of the connections a service serves.
// Every wait for the peer sleeps in the kernel, woken only when what the reader needs has come
// (the socket's low-water mark), and ends at a limit: the whole association request within the
// request time, then nothing arriving for the idle time. A connection can be ended from any
// thread (service stopped, place given to a newer peer): its reads then give end of stream and
// its writes no longer wait. A small PDU that DCMTK writes in pieces leaves with one write. A peer
// whose command goes past the limits' bound is cut off there, before DCMTK holds any more of it.
#pragma once

#include "ServiceLimits.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrolink {

// The place of one connection in a service.
struct PeerSlot {
    std::atomic<bool> ended{false};
    // Steady-clock nanoseconds since when the connection waits for its peer; 0 while it does not.
    std::atomic<std::int64_t> waitingSince{0};
    // Steady-clock nanoseconds by which the association request must have come; 0 once it has.
    std::atomic<std::int64_t> requestDeadline{0};
    // The peer's command went past the bound and its association was aborted.
    std::atomic<bool> commandTooLarge{false};
    int socket = -1;       // the open connection's; guarded by the registry
    bool refused = false;  // admitted over the limit: its association is rejected
};

// The connections of one run of the service.
class PeerRegistry {
public:
    explicit PeerRegistry(const ServiceLimits& limits);
    ~PeerRegistry();
    PeerRegistry(const PeerRegistry&) = delete;
    PeerRegistry& operator=(const PeerRegistry&) = delete;

    // A place for a new connection. When all are taken, the connection that has waited longest
    // for its peer (at least the limits' evictAfter) is ended and gives up its place; null
    // when no place can be had.
    std::shared_ptr<PeerSlot> admit();
    // The slot's connection is open on socket / is about to close.
    void attach(PeerSlot& slot, int socket);
    void detach(PeerSlot& slot);
    // The connection's worker is done with the slot.
    void release(const std::shared_ptr<PeerSlot>& slot);
    // Ends every connection (the service stops).
    void endAll();
    // Readable once endAll has run: wakes the writes that wait for their peer.
    int endedEvent() const { return endedEvent_; }
    // Connections that hold a place (not ended).
    std::size_t active();

    const ServiceLimits& limits() const { return limits_; }

private:
    void end(PeerSlot& slot);  // with mutex_ held

    const ServiceLimits limits_;
    const int endedEvent_;
    std::mutex mutex_;
    std::list<std::shared_ptr<PeerSlot>> slots_;
};

// Follows what a peer sends, in the order it is read, and tells when a command goes past the bound.
// DCMTK reads a command into memory as it comes and allocates each element's value at the length
// the element declares; it reads whatever comes where a command belongs as one. Only the dataset
// of a C-STORE, which the service writes to a file as it comes, is not read as a command. A command
// goes past the bound with more bytes than that, with a length that reaches past it, or with what
// no command holds and DCMTK would read as nested elements of their own lengths: an element outside
// group 0000, or one of undefined length.
class CommandWatch {
public:
    enum class Verdict { Fine, CommandTooLarge, BrokenPdu };

    explicit CommandWatch(std::size_t bound) : bound_(bound) {}
    // Follows the next bytes of the stream. The verdict stays once it is not Fine; BrokenPdu: a
    // P-DATA-TF PDU whose values do not add up to its length (DCMTK refuses it as well).
    Verdict take(const unsigned char* data, std::size_t size);

private:
    void takeCommand(const unsigned char* data, std::size_t size);
    void valueEnded();
    void pdvEnded();

    const std::size_t bound_;
    Verdict verdict_ = Verdict::Fine;
    // The PDU being read: its header, then the bytes of its body still to come.
    unsigned char pduHeader_[6] = {};
    std::size_t pduHeaderHave_ = 0;
    std::uint64_t pduLeft_ = 0;
    // The presentation data value item being read (P-DATA-TF only): its header, then its data.
    unsigned char pdvHeader_[6] = {};
    std::size_t pdvHeaderHave_ = 0;
    std::uint64_t pdvLeft_ = 0;
    bool pdvIsCommand_ = false, pdvIsLast_ = false, pdvWatched_ = false;
    // A C-STORE's dataset comes next (the command before said so); its values are not watched.
    bool datasetFollows_ = false;
    // The command being read: its bytes so far, the element header being read, the value still to
    // come (the first bytes kept), whether a dataset fragment came in its place, and its command
    // field and data set type once read.
    std::uint64_t commandBytes_ = 0;
    unsigned char elementHeader_[8] = {};
    std::size_t elementHeaderHave_ = 0;
    std::uint64_t valueLeft_ = 0;
    std::uint16_t element_ = 0;
    std::uint32_t valueLength_ = 0;
    unsigned char value_[2] = {};
    std::size_t valueHave_ = 0;
    bool datasetPdvInCommand_ = false;
    static constexpr std::uint32_t kUnread = 0x10000;  // above any 16-bit value
    std::uint32_t commandField_ = kUnread, dataSetType_ = kUnread;
};

class PeerConnection : public DcmTCPConnection {
public:
    // slot may be null (a connection outside any service); then only the idle time limits waits.
    PeerConnection(DcmNativeSocketType socket, const ServiceLimits& limits,
                   std::shared_ptr<PeerRegistry> registry = {}, std::shared_ptr<PeerSlot> slot = {});
    ~PeerConnection() override;

    ssize_t read(void* buf, size_t nbyte) override;
    ssize_t write(void* buf, size_t nbyte) override;
    OFBool networkDataAvailable(int timeout) override;
    void close() override;
    void closeTransportConnection() override;

    // PDUs up to this size are gathered into one write.
    static constexpr std::size_t kGatherLimit = 64 * 1024;
    // Reads smaller than this go through the connection's buffer, so that one receive can bring a
    // PDU's header, its body and what follows.
    static constexpr std::size_t kInputBuffer = 64 * 1024;

private:
    bool ended() const { return slot_ && slot_->ended.load(std::memory_order_relaxed); }
    // Waits until at least want bytes (or the end) can be read; false on a timeout or an error
    // (errno set), true also when the connection was ended.
    bool waitReadable(std::size_t want, std::chrono::milliseconds limit);
    // How long a wait may last now; zero or less: the time is up.
    std::chrono::milliseconds waitLimit() const;
    void setLowWater(std::size_t bytes);
    // Sends all of data; false on an error or when the peer takes nothing for the idle time.
    bool sendAll(const char* data, std::size_t size);
    bool writeGathered();
    void detach();
    // The bytes about to be handed to DCMTK: n when they may go, else -1 once the connection is
    // cut off (the association aborted).
    ssize_t handOver(const void* data, std::size_t n);

    const ServiceLimits limits_;
    std::shared_ptr<PeerRegistry> registry_;
    std::shared_ptr<PeerSlot> slot_;
    std::vector<char> input_;
    std::size_t inputStart_ = 0, inputEnd_ = 0;
    int lowWater_ = 1;
    std::vector<char> gathered_;
    std::size_t pduSize_ = 0;  // of the PDU being gathered
    CommandWatch watch_;
    bool cutOff_ = false;  // for a command past the bound: nothing more is read
};

// Gives every accepted association a PeerConnection in the slot being received (plain TCP only).
class PeerTransportLayer : public DcmTransportLayer {
public:
    explicit PeerTransportLayer(std::shared_ptr<PeerRegistry> registry)
        : registry_(std::move(registry)) {}
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool useSecureLayer) override;

private:
    std::shared_ptr<PeerRegistry> registry_;
};

// A network that receives associations on sockets accepted elsewhere (it opens no port of its
// own), each on a PeerConnection of registry. Returns DCMTK's condition.
OFCondition createAcceptorNetwork(int listeningSocket, int port, std::shared_ptr<PeerRegistry> registry,
                                  T_ASC_Network** network);

// Receives the association request on socket, an accepted connection, on the calling thread.
// The network's transport layer must be a PeerTransportLayer. The connection takes the socket
// over once it is made; the socket is closed in any case. Returns DCMTK's condition.
OFCondition receiveAssociationOn(T_ASC_Network* network, int socket, std::shared_ptr<PeerSlot> slot,
                                 long maxReceivePdu, T_ASC_Association** association);

}  // namespace ferrolink
