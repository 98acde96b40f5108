// The TCP connection of an association. Before a read blocks, it polls the socket for a short
// while: a peer that sends its next message within that time finds this thread awake, instead
// of waiting for a sleeping thread to be woken (which costs far more than the poll on a
// virtual machine, and is paid once for every object of a series). A small PDU that DCMTK
// writes in pieces (its headers, then its data) goes out with one write.
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace ferrolink {

class PollingConnection : public DcmTCPConnection {
public:
    explicit PollingConnection(DcmNativeSocketType socket) : DcmTCPConnection(socket) {}

    ssize_t read(void* buf, size_t nbyte) override;
    ssize_t write(void* buf, size_t nbyte) override;
    void close() override;

    // Longest poll before a read blocks.
    static constexpr std::chrono::microseconds kPollBeforeBlocking{2000};
    // PDUs up to this size are gathered into one write.
    static constexpr std::size_t kGatherLimit = 64 * 1024;

private:
    // Writes the gathered bytes; false on an error.
    bool writeGathered();

    std::vector<char> gathered_;
    std::size_t pduSize_ = 0;  // of the PDU being gathered
};

// Gives every accepted association a PollingConnection (plain TCP only).
class PollingTransportLayer : public DcmTransportLayer {
public:
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool useSecureLayer) override;
};

}  // namespace ferrolink
