// The association's connection: reads return what the peer sends, whether it comes at once,
// while the read still polls, or only after it blocked; a wait that outlasts the poll sleeps.
// A small PDU written in pieces leaves in one write, once it is whole.
#include "PollingConnection.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ferrolink::PollingConnection;

// CPU time the calling thread has used.
std::chrono::microseconds threadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct ArrivalCase {
    const char* name;
    std::chrono::microseconds after;  // when the peer sends, from the start of the read
};
void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }
const ArrivalCase kArrivals[] = {
    {"AlreadyThere", 0us},
    {"WhileStillPolling", PollingConnection::kPollBeforeBlocking / 4},
    {"AfterTheReadBlocked", 150ms},
};

class PollingRead : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(PollingRead, ReturnsWhatThePeerSends)
{
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    PollingConnection connection(pair[0]);  // closes pair[0]
    const std::string message = "\x04\x00\x00\x00\x00\x06" "A-DATA";
    if (GetParam().after == 0us) {
        ASSERT_EQ(ssize_t(message.size()), ::write(pair[1], message.data(), message.size()));
    }
    std::thread peer([&] {
        if (GetParam().after == 0us) return;
        std::this_thread::sleep_for(GetParam().after);
        ::write(pair[1], message.data(), message.size());
    });
    const auto cpuBefore = threadCpu();
    std::string got(64, '\0');
    const ssize_t n = connection.read(got.data(), got.size());
    const auto cpu = threadCpu() - cpuBefore;
    peer.join();
    ASSERT_EQ(ssize_t(message.size()), n);
    EXPECT_EQ(message, got.substr(0, static_cast<std::size_t>(n)));
    // A long wait is slept, not polled: the thread uses little more than the poll.
    if (GetParam().after >= 100ms) {
        EXPECT_LT(cpu, 50ms) << "the read kept polling while it waited";
    }
    ::close(pair[1]);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, PollingRead, ::testing::ValuesIn(kArrivals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PollingReadEnd, PeerClosingGivesEndOfStream)
{
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    PollingConnection connection(pair[0]);
    std::thread peer([&] {
        std::this_thread::sleep_for(20ms);
        ::close(pair[1]);
    });
    char buf[16];
    EXPECT_EQ(0, connection.read(buf, sizeof buf));
    peer.join();
}

// A PDU of the given total size: its 6-byte header, then filler.
std::string pdu(std::size_t size)
{
    std::string p(size, 'x');
    const std::size_t length = size - 6;
    p[0] = '\x04';
    p[1] = '\0';
    for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
    return p;
}

// Bytes the peer can read without waiting.
std::string readable(int socket)
{
    std::string got;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(socket, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

struct PieceCase {
    const char* name;
    std::size_t pduSize;
    std::size_t firstPiece;   // bytes in the first write
    bool firstLeavesAtOnce;   // whether the peer can read them before the rest is written
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }
const PieceCase kPieces[] = {
    {"SmallPduInTwoPieces", 164, 12, false},
    {"WholePduInOneWrite", 164, 164, true},
    {"LargePduIsNotHeldBack", 200 * 1024, 12, true},
};

class PollingWrite : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PollingWrite, PduLeavesWholeAndInOrder)
{
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    int big = 1 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    PollingConnection connection(pair[0]);
    const std::string message = pdu(GetParam().pduSize);
    const std::size_t first = GetParam().firstPiece;
    ASSERT_EQ(ssize_t(first), connection.write(const_cast<char*>(message.data()), first));
    std::string got = readable(pair[1]);
    EXPECT_EQ(GetParam().firstLeavesAtOnce, !got.empty());
    std::size_t at = first;
    while (at < message.size()) {
        const std::size_t piece = std::min<std::size_t>(message.size() - at, 32 * 1024);
        ASSERT_EQ(ssize_t(piece), connection.write(const_cast<char*>(message.data() + at), piece));
        at += piece;
        got += readable(pair[1]);
    }
    got += readable(pair[1]);
    EXPECT_EQ(message.size(), got.size());
    EXPECT_TRUE(message == got) << "the bytes differ from what was written";
    ::close(pair[1]);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, PollingWrite, ::testing::ValuesIn(kPieces),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
