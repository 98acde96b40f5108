// The TCP connection of an association. Before a read blocks, it polls the socket for a short
// while: a peer that sends its next message within that time finds this thread awake, instead
// of waiting for a sleeping thread to be woken (which costs far more than the poll on a
// virtual machine, and is paid once for every object of a series).
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>

#include <chrono>

namespace ferrolink {

class PollingConnection : public DcmTCPConnection {
public:
    explicit PollingConnection(DcmNativeSocketType socket) : DcmTCPConnection(socket) {}

    ssize_t read(void* buf, size_t nbyte) override;

    // Longest poll before a read blocks.
    static constexpr std::chrono::microseconds kPollBeforeBlocking{2000};
};

// Gives every accepted association a PollingConnection (plain TCP only).
class PollingTransportLayer : public DcmTransportLayer {
public:
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool useSecureLayer) override;
};

}  // namespace ferrolink
