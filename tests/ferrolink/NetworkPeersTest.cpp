// No peer can stop the storage service: raw TCP peers that connect and say nothing, stop halfway
// through their association request, hold silent associations, take every place, drip their
// bytes one at a time or send a command without end leave DCMTK's echoscu and storescu answered,
// cost little CPU and memory, and never hold up a stop.
#include "FerrolinkFixtures.h"
#include "RawPeer.h"
#include "ServiceLimits.h"
#include "TestSupport.h"
#include "ferrolink.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace fltest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAe = "QUENVAR";
using Clock = std::chrono::steady_clock;

// PDU types.
constexpr int kAssociateAccept = 0x02;
constexpr int kAbort = 0x07;

// A size of this process from /proc/self/status ("VmRSS:" resident, "VmSize:" mapped), kB.
long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

long residentKb() { return statusKb("VmRSS:"); }

// One element in explicit VR little endian.
std::string explicitElement(unsigned short group, unsigned short element, const char* vr, std::string value)
{
    std::string s;
    const auto le = [&s](unsigned long v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    if (value.size() % 2) value.push_back('\0');
    le(group, 2);
    le(element, 2);
    s += vr;
    le(value.size(), 2);
    return s + value;
}

std::chrono::microseconds processCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The threads of this process.
std::set<std::string> processThreads()
{
    std::set<std::string> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        ids.insert(it->path().filename().string());
    return ids;
}

std::string threadsBeside(const std::set<std::string>& now, const std::set<std::string>& before)
{
    std::string out;
    for (const auto& id : now)
        if (!before.count(id)) out += " " + id;
    return out;
}

// Sends echo requests on peer's association and reads no answer, until the service takes no
// more (its answers wait for the peer, and it reads no further). False when it never stops.
bool sendUntilTheServiceWaits(RawPeer& peer)
{
    const std::string echo = echoRequest(1);
    for (int i = 0; i < 200000; ++i) {
        for (std::size_t at = 0; at < echo.size();) {
            pollfd p{peer.socket(), POLLOUT, 0};
            if (::poll(&p, 1, 2000) == 0) return true;
            const ssize_t n = ::send(peer.socket(), echo.data() + at, echo.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
    }
    return false;
}

class NetworkPeers : public ::testing::Test {
protected:
    void SetUp() override { recorder().reset(); }
    void TearDown() override
    {
        dicom_storescp_terminate();
        ferrolink::setServiceLimits({});
    }

    void start(const ferrolink::ServiceLimits& limits = {})
    {
        ferrolink::setServiceLimits(limits);
        port_ = freePort();
        ASSERT_GT(port_, 0);
        ASSERT_EQ(FERROLINK_OK, dicom_storescp_execute(port_, kAe, dir_.file("recv").toUtf8().constData(),
                                                       recordingCallback));
    }

    // An association that the service accepted, then silence.
    RawPeer silentAssociation()
    {
        RawPeer peer(port_);
        EXPECT_TRUE(peer.send(associateRequest(kAe)));
        EXPECT_EQ(kAssociateAccept, peer.nextPduType(5s));
        return peer;
    }

    // echoscu and a storescu send, each answered within 6 s.
    void expectServed(const char* when)
    {
        const auto echo = runTool("echoscu", {"-aec", kAe, "127.0.0.1", QString::number(port_)}, 6s);
        EXPECT_EQ(0, echo.exitCode) << when << ": " << echo.output.toStdString();
        const QString file = dir_.file("one.dcm");
        ASSERT_TRUE(writeObject(freshSpec(), file));
        const std::size_t before = recorder().count();
        const auto store = runTool("storescu", {"-aec", kAe, "127.0.0.1", QString::number(port_), file}, 6s);
        EXPECT_EQ(0, store.exitCode) << when << ": " << store.output.toStdString();
        EXPECT_EQ(before + 1, recorder().count()) << when;
    }

    // The header promises a stop within a second, whatever the peers do.
    void expectQuickStop(const char* when)
    {
        const auto start = Clock::now();
        EXPECT_EQ(FERROLINK_OK, dicom_storescp_terminate());
        EXPECT_LT(Clock::now() - start, 1s) << when;
        EXPECT_EQ(0, dicom_storescp_isrunning());
    }

    testsupport::TempDir dir_;
    int port_ = 0;
};

struct AbuseCase {
    const char* name;
    int peers;
    enum { Connect, HalfRequest, SilentAssociation } what;
};
void PrintTo(const AbuseCase& c, std::ostream* os) { *os << c.name; }
const AbuseCase kAbuses[] = {
    {"half_sent_request", 1, AbuseCase::HalfRequest},
    {"idle_connections", 50, AbuseCase::Connect},
    {"silent_associations", 40, AbuseCase::SilentAssociation},
};

class Abuse : public NetworkPeers, public ::testing::WithParamInterface<AbuseCase> {};

TEST_P(Abuse, LeavesOthersServedAndTheStopQuick)
{
    start();
    std::vector<RawPeer> peers;
    const std::string request = associateRequest(kAe);
    for (int i = 0; i < GetParam().peers; ++i) {
        if (GetParam().what == AbuseCase::SilentAssociation) {
            peers.push_back(silentAssociation());
            continue;
        }
        RawPeer peer(port_);
        ASSERT_TRUE(peer.connected());
        if (GetParam().what == AbuseCase::HalfRequest) {
            ASSERT_TRUE(peer.send(request.substr(0, request.size() / 2)));
        }
        peers.push_back(std::move(peer));
    }
    expectServed(GetParam().name);
    expectQuickStop(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Abuse, ::testing::ValuesIn(kAbuses),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(NetworkPeers, SilentAssociationIsAbortedAtTheIdleLimit)
{
    ferrolink::ServiceLimits limits;
    limits.idleTime = 300ms;
    start(limits);
    RawPeer peer = silentAssociation();
    EXPECT_EQ(kAbort, peer.nextPduType(3s));
    EXPECT_TRUE(peer.endsWithin(3s));
}

TEST_F(NetworkPeers, StopEndsSilentAssociationsAtOnce)
{
    start();
    std::vector<RawPeer> peers;
    for (int i = 0; i < 3; ++i) peers.push_back(silentAssociation());
    RawPeer halfway(port_);
    ASSERT_TRUE(halfway.send(associateRequest(kAe).substr(0, 20)));
    expectQuickStop("with silent associations");
    for (auto& peer : peers) EXPECT_TRUE(peer.endsWithin(2s)) << "a silent association outlived the stop";
    EXPECT_TRUE(halfway.endsWithin(2s)) << "a half-sent request outlived the stop";
}

TEST_F(NetworkPeers, StopLeavesNoWorkerRunning)
{
    // Once the stop returns no thread of the service runs on, not even one whose answers wait
    // for a peer that reads none: a process that ends next must find none of them in its statics.
    // Threads that a runtime starts with the process's second thread are there before.
    start();
    ASSERT_EQ(FERROLINK_OK, dicom_storescp_terminate());
    const auto before = processThreads();
    start();
    RawPeer deaf = silentAssociation();
    ASSERT_TRUE(sendUntilTheServiceWaits(deaf)) << "the service kept reading";
    RawPeer silent = silentAssociation();
    RawPeer halfway(port_);
    ASSERT_TRUE(halfway.send(associateRequest(kAe).substr(0, 20)));
    expectQuickStop("with a peer that reads no answer");
    // A joined thread leaves the list within moments; one left running stays for the idle time.
    EXPECT_TRUE(waitUntil([&] { return threadsBeside(processThreads(), before).empty(); }, 5s))
        << "threads still running after the stop:" << threadsBeside(processThreads(), before);
}

TEST_F(NetworkPeers, AssociationThatWorksIsNotIdle)
{
    // Echoes every 250 ms for 1.5 s keep an association with an idle limit of 1 s alive.
    ferrolink::ServiceLimits limits;
    limits.idleTime = 1s;
    start(limits);
    RawPeer peer = silentAssociation();
    for (unsigned short id = 1; id <= 6; ++id) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(peer.send(echoRequest(id)));
        EXPECT_EQ(0x04, peer.nextPduType(2s)) << "echo " << id << " got no answer";
    }
}

TEST_F(NetworkPeers, RequestThatTakesTooLongEndsAlthoughBytesKeepComing)
{
    ferrolink::ServiceLimits limits;
    limits.requestTime = 300ms;
    start(limits);
    RawPeer peer(port_);
    const std::string request = associateRequest(kAe);
    const auto start = Clock::now();
    bool ended = false;
    for (char c : request) {
        if (!peer.send(std::string(1, c))) {
            ended = true;
            break;
        }
        if (peer.endsWithin(30ms)) {
            ended = true;
            break;
        }
    }
    EXPECT_TRUE(ended || peer.endsWithin(3s)) << "the request was read to its end";
    EXPECT_LT(Clock::now() - start, 3s);
    expectServed("after a slow request");
}

TEST_F(NetworkPeers, FullServiceGivesASilentPeersPlaceToANewSender)
{
    ferrolink::ServiceLimits limits;
    limits.maxConnections = 4;
    limits.evictAfter = 200ms;
    start(limits);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 4; ++i) peers.push_back(silentAssociation());
    std::this_thread::sleep_for(500ms);
    expectServed("with every place taken by silent peers");
    const auto ended = std::count_if(peers.begin(), peers.end(), [](RawPeer& p) { return p.endsWithin(200ms); });
    // One place for the echo, one for the send (the first evicted peer's place may serve both).
    EXPECT_GE(ended, 1);
    EXPECT_LE(ended, 2);
    expectQuickStop("with every place taken");
}

TEST_F(NetworkPeers, EndlessDatasetLeavesMemoryBounded)
{
    // A C-STORE whose pixel data claims almost 4 GB and keeps coming: 300 MB of it sent.
    start();
    const char* xa = "1.2.840.10008.5.1.4.1.1.12.1";
    const std::string sop = newUid();
    const long idle = residentKb();
    RawPeer peer(port_);
    ASSERT_TRUE(peer.send(associateRequest(kAe, xa, "1.2.840.10008.1.2.1")));
    ASSERT_EQ(kAssociateAccept, peer.nextPduType(5s));
    std::string header = explicitElement(0x0008, 0x0016, "UI", xa) + explicitElement(0x0008, 0x0018, "UI", sop)
                         + explicitElement(0x0020, 0x000D, "UI", newUid())
                         + explicitElement(0x0020, 0x000E, "UI", newUid());
    header += std::string("\xE0\x7F\x10\x00OB\0\0\xFE\xFF\xFF\xFF", 12);
    ASSERT_TRUE(peer.send(storeRequest(1, xa, sop)));
    ASSERT_TRUE(peer.send(datasetPdu(header, false)));
    const std::string chunk = datasetPdu(std::string(60 * 1024, '\x5A'), false);
    long peak = idle;
    std::size_t sent = 0;
    while (sent < 300u * 1024 * 1024 && peer.send(chunk)) {
        sent += chunk.size();
        if (sent % (8 * chunk.size()) == 0) peak = std::max(peak, residentKb());
    }
    peak = std::max(peak, residentKb());
    RecordProperty("sent_mb", static_cast<int>(sent >> 20));
    RecordProperty("growth_mb", static_cast<int>((peak - idle) >> 10));
    EXPECT_LT(peak - idle, 100 * 1024) << "resident memory grew from " << idle << " kB to " << peak << " kB";
    expectQuickStop("during an endless dataset");
}

TEST_F(NetworkPeers, DrippingPeersCostLittleCpu)
{
    // 8 peers, each in a process of its own, drip echo requests one byte per millisecond for
    // 3 s. The service works on every byte, but the process stays under 10 % of one core.
    start();
    constexpr int kPeers = 8;
    constexpr auto kDrip = 3s;
    std::string echoes;
    for (unsigned short id = 1; id <= 60; ++id) echoes += echoRequest(id);
    const std::string request = associateRequest(kAe);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    std::vector<pid_t> children;
    for (int i = 0; i < kPeers; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only system calls from here on: the child of a threaded process.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) ::_exit(3);
            timespec start{}, now{};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            const timespec oneMs{0, 1000000};
            for (std::size_t at = 0; at < echoes.size(); ++at) {
                if (::send(fd, echoes.data() + at, 1, MSG_NOSIGNAL) != 1) ::_exit(4);
                ::nanosleep(&oneMs, nullptr);
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                if (now.tv_sec - start.tv_sec >= kDrip.count()) break;
            }
            // The answers: the association's acceptance and the echo responses.
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            ::_exit(got > 200 ? 0 : 5);
        }
        children.push_back(pid);
    }
    // Measured while every peer drips.
    std::this_thread::sleep_for(300ms);
    const auto cpuBefore = processCpu();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(2s);
    const auto cpu = processCpu() - cpuBefore;
    const auto wall = Clock::now() - wallBefore;
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a dripping peer was not answered (status " << status << ")";
    }
    RecordProperty("cpu_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count()));
    RecordProperty("wall_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()));
    EXPECT_LT(cpu * 10, wall) << "CPU " << std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count()
                              << " ms in " << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()
                              << " ms";
    expectQuickStop("after dripping peers");
}

// A command that goes past the bound (64 KB), as a peer sends it: DCMTK would hold all of it, at
// the length it declares, for as long as the peer keeps sending.
constexpr const char* kXaStorage = "1.2.840.10008.5.1.4.1.1.12.1";
constexpr std::uint32_t kHugeLength = 3300000000u;
constexpr std::size_t kCommandBound = 64 * 1024;

// An element's tag and length in implicit VR little endian, as every command is encoded.
std::string implicitHeader(unsigned short group, unsigned short element, std::uint32_t length)
{
    std::string s;
    const auto le = [&s](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le(group, 2);
    le(element, 2);
    le(length, 4);
    return s;
}

std::string longValue()
{
    return commandFragmentPdu(implicitHeader(0x0000, 0x1000, kHugeLength), false);
}

// A whole object stored first on the association: the command after it is watched all the same.
std::string storedObjectThenLongValue()
{
    std::unique_ptr<DcmDataset> dataset(makeDataset(freshSpec()));
    OFString sop;
    dataset->findAndGetOFString(DCM_SOPInstanceUID, sop);
    return storeRequest(1, kXaStorage, sop.c_str()) + datasetPdu(encodedDataset(*dataset), true) + longValue();
}

// A sequence of a defined length outside the command group, holding an item of undefined length
// whose element declares 3.3 GB: DCMTK reads the sequence's elements at their own lengths.
std::string nestedLongValue()
{
    return commandFragmentPdu(implicitHeader(0x0008, 0x1115, 0x100) + implicitHeader(0xFFFE, 0xE000, 0xFFFFFFFF)
                                  + implicitHeader(0x0010, 0x0010, kHugeLength),
                              false);
}

// Dataset bytes where a command belongs: DCMTK reads them as a command.
std::string datasetInACommandsPlace()
{
    return datasetPdu(implicitHeader(0x7FE0, 0x0010, kHugeLength), false);
}

std::string valueBytes(int) { return commandFragmentPdu(std::string(4096, 'Z'), false); }
std::string datasetBytes(int) { return datasetPdu(std::string(4096, 'Z'), false); }

// Elements of 1000 bytes each, none repeated: no length declared past the bound, the bytes add up.
std::string manyElements(int i)
{
    std::string elements;
    for (int j = 0; j < 4; ++j) {
        const auto element = static_cast<unsigned short>(0x2000 + 4 * i + j);
        elements += implicitHeader(0x0000, element, 1000) + std::string(1000, 'E');
    }
    return commandFragmentPdu(elements, false);
}

struct OverlongCase {
    const char* name;
    std::string (*head)();       // what the peer sends first
    std::string (*next)(int i);  // then its i-th PDU, and so on
};
void PrintTo(const OverlongCase& c, std::ostream* os) { *os << c.name; }
const OverlongCase kOverlong[] = {
    {"long_value", longValue, valueBytes},
    {"many_elements", [] { return std::string(); }, manyElements},
    {"long_value_after_a_stored_object", storedObjectThenLongValue, valueBytes},
    {"long_value_nested_outside_the_command_group", nestedLongValue, valueBytes},
    {"dataset_in_a_commands_place", datasetInACommandsPlace, datasetBytes},
};

class OverlongCommand : public NetworkPeers, public ::testing::WithParamInterface<OverlongCase> {
protected:
    // A raw peer that has begun its command on an accepted association.
    RawPeer beginCommand()
    {
        RawPeer peer(port_);
        EXPECT_TRUE(peer.send(associateRequest(kAe, kXaStorage, "1.2.840.10008.1.2.1")));
        EXPECT_EQ(kAssociateAccept, peer.nextPduType(5s));
        EXPECT_TRUE(peer.send(GetParam().head()));
        return peer;
    }
};

TEST_P(OverlongCommand, IsCutOffAtTheBoundWhileStorescuSends)
{
    // Two raw peers begin their command; storescu sends its objects meanwhile. One raw peer
    // streams on (up to 96 MB) while the process's memory is watched; the other sends just past
    // the bound and waits.
    start();
    RawPeer streaming = beginCommand();
    RawPeer waiting = beginCommand();
    constexpr int kObjects = 20;
    QStringList args{"-aec", kAe, "127.0.0.1", QString::number(port_)};
    for (int i = 0; i < kObjects; ++i) {
        const QString file = dir_.file(QString("object%1.dcm").arg(i));
        ASSERT_TRUE(writeObject(freshSpec(), file));
        args << file;
    }
    ToolResult store;
    std::thread sender([&] { store = runTool("storescu", args); });

    constexpr std::size_t kStreamed = 96u << 20;
    const long residentBefore = statusKb("VmRSS:"), mappedBefore = statusKb("VmSize:");
    long residentPeak = residentBefore, mappedPeak = mappedBefore;
    std::size_t streamed = 0;
    for (int i = 0; streamed < kStreamed; ++i) {
        const std::string pdu = GetParam().next(i);
        if (!streaming.send(pdu)) break;
        streamed += pdu.size();
        if (i % 64 == 0) {
            residentPeak = std::max(residentPeak, statusKb("VmRSS:"));
            mappedPeak = std::max(mappedPeak, statusKb("VmSize:"));
        }
    }
    residentPeak = std::max(residentPeak, statusKb("VmRSS:"));
    mappedPeak = std::max(mappedPeak, statusKb("VmSize:"));

    std::size_t sent = GetParam().head().size();
    for (int i = 0; sent <= kCommandBound + 8 * 1024; ++i) {
        const std::string pdu = GetParam().next(i);
        if (!waiting.send(pdu)) break;
        sent += pdu.size();
    }
    const bool cutOff = waiting.endsWithin(10s);
    sender.join();

    RecordProperty("streamed_kb", static_cast<int>(streamed >> 10));
    RecordProperty("resident_growth_kb", static_cast<int>(residentPeak - residentBefore));
    EXPECT_TRUE(cutOff) << "the association went on after " << sent << " bytes of its command";
    EXPECT_LT(sent, std::size_t{1} << 20);
    EXPECT_LT(streamed, kStreamed) << "the streaming peer was never cut off";
    EXPECT_LT(residentPeak - residentBefore, 32 * 1024)
        << "resident memory grew from " << residentBefore << " kB to " << residentPeak << " kB with " << streamed
        << " bytes streamed";
    EXPECT_LT(mappedPeak - mappedBefore, 1024 * 1024)
        << "mapped memory grew from " << mappedBefore << " kB to " << mappedPeak << " kB";

    // Both raw peers are listed as refused, with their AE title; storescu's objects are all stored.
    const auto refusals = [] {
        const auto notices = recorder().notices();
        return std::count_if(notices.begin(), notices.end(), [](const Notice& n) {
            return n.status == FERROLINK_STATUS_REFUSED && n.refusal == FERROLINK_REFUSED_COMMAND_TOO_LARGE
                   && n.callingAeTitle == "RAWPEER";
        });
    };
    EXPECT_TRUE(waitUntil([&] { return refusals() == 2; }, 10s)) << refusals() << " of 2 refusals told";
    EXPECT_EQ(0, store.exitCode) << store.output.toStdString();
    const auto notices = recorder().notices();
    EXPECT_EQ(kObjects, std::count_if(notices.begin(), notices.end(), [](const Notice& n) {
                  return n.status == FERROLINK_STATUS_STORED && n.callingAeTitle == "STORESCU";
              }));
    expectServed("after the cut-off peers");
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, OverlongCommand, ::testing::ValuesIn(kOverlong),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
