// The association's connection: reads return what the peer sends, whether it comes at once,
// while the read still polls, or only after it blocked; a wait that outlasts the poll sleeps.
#include "PollingConnection.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
