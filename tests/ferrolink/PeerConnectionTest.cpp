// The association's connection: reads return what the peer sends and sleep while they wait, a slow
// peer wakes the reader once per chunk it needs rather than per byte, waits end at their limits,
// and a connection ended from another thread gives up at once. A small PDU written in pieces
// leaves in one write, once it is whole.
#include "PeerConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ferrolink::PeerConnection;
using ferrolink::PeerRegistry;
using ferrolink::ServiceLimits;
using Clock = std::chrono::steady_clock;

// CPU time the calling thread has used.
std::chrono::microseconds threadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Two ends of a TCP connection on loopback: [0] the service's, [1] the peer's.
struct TcpPair {
    int fd[2] = {-1, -1};
    TcpPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        fd[1] = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd[1], reinterpret_cast<sockaddr*>(&address), sizeof address);
        fd[0] = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~TcpPair()
    {
        if (fd[1] >= 0) ::close(fd[1]);  // fd[0] belongs to the connection
    }
};

ServiceLimits limitsWith(std::chrono::milliseconds idle, std::chrono::milliseconds request = 5s)
{
    ServiceLimits limits;
    limits.idleTime = idle;
    limits.requestTime = request;
    return limits;
}

// Reads size bytes as DCMTK does, a read per remaining part; returns the number of reads
// that brought data, or -1 when a read failed or ended first.
int readAll(PeerConnection& connection, std::string& into, std::size_t size)
{
    into.assign(size, '\0');
    std::size_t at = 0;
    int reads = 0;
    while (at < size) {
        const ssize_t n = connection.read(into.data() + at, size - at);
        if (n <= 0) return -1;
        at += static_cast<std::size_t>(n);
        ++reads;
    }
    return reads;
}

struct ArrivalCase {
    const char* name;
    std::chrono::milliseconds after;  // when the peer sends, from the start of the read
};
void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }
const ArrivalCase kArrivals[] = {
    {"AlreadyThere", 0ms},
    {"SoonAfter", 2ms},
    {"AfterALongWait", 150ms},
};

class PeerRead : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(PeerRead, ReturnsWhatThePeerSendsAndSleepsMeanwhile)
{
    TcpPair pair;
    PeerConnection connection(pair.fd[0], ServiceLimits{});
    const std::string message = "\x04\x00\x00\x00\x00\x06" "A-DATA";
    if (GetParam().after == 0ms) {
        ASSERT_EQ(ssize_t(message.size()), ::write(pair.fd[1], message.data(), message.size()));
    }
    std::thread peer([&] {
        if (GetParam().after == 0ms) return;
        std::this_thread::sleep_for(GetParam().after);
        ::write(pair.fd[1], message.data(), message.size());
    });
    const auto cpuBefore = threadCpu();
    std::string got;
    EXPECT_GE(readAll(connection, got, message.size()), 1);
    const auto cpu = threadCpu() - cpuBefore;
    peer.join();
    EXPECT_EQ(message, got);
    // The wait is slept in the kernel, never spun.
    EXPECT_LT(cpu, 20ms) << "the read spun while it waited";
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, PeerRead, ::testing::ValuesIn(kArrivals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PeerReadEnd, PeerClosingGivesEndOfStream)
{
    TcpPair pair;
    PeerConnection connection(pair.fd[0], ServiceLimits{});
    std::thread peer([&] {
        std::this_thread::sleep_for(20ms);
        ::close(pair.fd[1]);
        pair.fd[1] = -1;
    });
    char buf[16];
    EXPECT_EQ(0, connection.read(buf, sizeof buf));
    peer.join();
}

TEST(PeerReadSlowPeer, WakesOncePerChunkNotPerByte)
{
    // A peer dripping a 300-byte PDU body a byte per millisecond: the reader asks for all of
    // it and is woken when it has come, not 300 times.
    TcpPair pair;
    PeerConnection connection(pair.fd[0], ServiceLimits{});
    const std::string body(300, 'b');
    std::thread peer([&] {
        for (char c : body) {
            ::send(pair.fd[1], &c, 1, 0);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::string got;
    const int reads = readAll(connection, got, body.size());
    peer.join();
    EXPECT_EQ(body, got);
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, 5) << "the reader was woken for every few bytes";
}

TEST(PeerReadSlowPeer, BytesBelowTheWakeMarkAreNotIdleness)
{
    // Nothing wakes the reader while it waits for 12 bytes that come one per 100 ms, longer than
    // the idle limit of 400 ms in all: each wait that ends with some bytes come goes on.
    TcpPair pair;
    PeerConnection connection(pair.fd[0], limitsWith(400ms));
    const std::string body(12, 's');
    std::thread peer([&] {
        for (char c : body) {
            ::send(pair.fd[1], &c, 1, 0);
            std::this_thread::sleep_for(100ms);
        }
    });
    std::string got;
    EXPECT_GE(readAll(connection, got, body.size()), 1);
    peer.join();
    EXPECT_EQ(body, got);
}

TEST(PeerReadLimits, SilentPeerEndsTheReadAtTheIdleLimit)
{
    TcpPair pair;
    PeerConnection connection(pair.fd[0], limitsWith(200ms));
    char buf[16];
    const auto start = Clock::now();
    EXPECT_EQ(-1, connection.read(buf, sizeof buf));
    EXPECT_EQ(ETIMEDOUT, errno);
    EXPECT_GE(Clock::now() - start, 200ms);
}

TEST(PeerReadLimits, RequestMustComeWholeWithinTheRequestTime)
{
    // A peer that keeps sending, a byte every 30 ms, is never idle, but its request is not
    // whole after 300 ms: the reads fail then.
    TcpPair pair;
    auto registry = std::make_shared<PeerRegistry>(limitsWith(10s, 300ms));
    auto slot = registry->admit();
    ASSERT_TRUE(slot);
    const auto start = Clock::now();
    PeerConnection connection(pair.fd[0], registry->limits(), registry, slot);
    std::atomic<bool> done{false};
    std::thread peer([&] {
        const char c = 'r';
        while (!done.load()) {
            ::send(pair.fd[1], &c, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(30ms);
        }
    });
    std::string got;
    EXPECT_EQ(-1, readAll(connection, got, 1000));
    const auto took = Clock::now() - start;
    done.store(true);
    peer.join();
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
}

TEST(PeerEnding, EndingWakesAWaitingRead)
{
    TcpPair pair;
    auto registry = std::make_shared<PeerRegistry>(ServiceLimits{});
    auto slot = registry->admit();
    PeerConnection connection(pair.fd[0], registry->limits(), registry, slot);
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        registry->endAll();
    });
    char buf[16];
    EXPECT_EQ(0, connection.read(buf, sizeof buf));
    stopper.join();
    EXPECT_EQ(0u, registry->active());
}

TEST(PeerEnding, FullServiceGivesThePlaceOfTheLongestWaitToANewPeer)
{
    ServiceLimits limits;
    limits.maxConnections = 2;
    limits.evictAfter = 50ms;
    auto registry = std::make_shared<PeerRegistry>(limits);
    TcpPair silentPair, busyPair;
    auto silentSlot = registry->admit();
    auto busySlot = registry->admit();
    PeerConnection silent(silentPair.fd[0], limits, registry, silentSlot);
    PeerConnection busy(busyPair.fd[0], limits, registry, busySlot);
    std::thread waiting([&] {
        char buf[16];
        EXPECT_EQ(0, silent.read(buf, sizeof buf)) << "the silent peer's read did not end";
    });
    while (silentSlot->waitingSince.load() == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(150ms);
    // The busy connection is not waiting for its peer; the silent one has, for 150 ms.
    auto newcomer = registry->admit();
    ASSERT_TRUE(newcomer);
    EXPECT_FALSE(newcomer->refused);
    waiting.join();
    EXPECT_TRUE(silentSlot->ended.load());
    EXPECT_FALSE(busySlot->ended.load());
    EXPECT_EQ(2u, registry->active());
    // Full again, and nobody waiting: the next one is refused.
    auto refused = registry->admit();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->refused);
    EXPECT_EQ(2u, registry->active());
}

TEST(PeerWrite, PeerThatTakesNothingFailsTheWriteAtTheIdleLimit)
{
    TcpPair pair;
    PeerConnection connection(pair.fd[0], limitsWith(200ms));
    const std::string block(1 << 20, 'w');
    ssize_t result = 0;
    for (int i = 0; i < 64 && result >= 0; ++i) result = connection.write(const_cast<char*>(block.data()), block.size());
    EXPECT_EQ(-1, result) << "the writes never stopped although nothing was read";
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

class PeerWritePieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PeerWritePieces, PduLeavesWholeAndInOrder)
{
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    int big = 1 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    PeerConnection connection(pair[0], ServiceLimits{});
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

INSTANTIATE_TEST_SUITE_P(Ferrolink, PeerWritePieces, ::testing::ValuesIn(kPieces),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
