#include "RawPeer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fltest {

namespace {

using Clock = std::chrono::steady_clock;

void put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& s, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// An item of an association PDU: type, reserved byte, 16-bit length, value.
std::string item(unsigned char type, const std::string& value)
{
    std::string s(1, static_cast<char>(type));
    s.push_back('\0');
    put16(s, static_cast<unsigned>(value.size()));
    return s + value;
}

std::string pdu(unsigned char type, const std::string& body)
{
    std::string s(1, static_cast<char>(type));
    s.push_back('\0');
    put32(s, body.size());
    return s + body;
}

std::string aeField(std::string ae)
{
    ae.resize(16, ' ');
    return ae;
}

// One element of a command set, implicit VR little endian.
std::string element(unsigned short elementNumber, const std::string& value)
{
    std::string s;
    const auto le16 = [&s](unsigned v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    le16(0x0000);
    le16(elementNumber);
    le16(static_cast<unsigned>(value.size()));
    le16(0);
    return s + value;
}

std::string us(unsigned short v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// A UID padded to even length.
std::string uid(std::string value)
{
    if (value.size() % 2) value.push_back('\0');
    return value;
}

// A P-DATA-TF PDU with one PDV on presentation context 1.
std::string pdvPdu(const std::string& value, char controlHeader)
{
    std::string pdv;
    put32(pdv, value.size() + 2);
    pdv.push_back('\x01');  // presentation context
    pdv.push_back(controlHeader);
    return pdu(0x04, pdv + value);
}

// The command of these elements, with its group length first, in one PDU.
std::string commandPdu(const std::string& elements)
{
    std::string groupLength;
    for (int shift = 0; shift < 32; shift += 8)
        groupLength.push_back(static_cast<char>((elements.size() >> shift) & 0xFF));
    return commandFragmentPdu(element(0x0000, groupLength) + elements, true);
}

}  // namespace

std::string associateRequest(const std::string& calledAe, const std::string& abstractSyntax,
                             const std::string& transferSyntax)
{
    std::string body;
    put16(body, 1);  // protocol version
    put16(body, 0);
    body += aeField(calledAe) + aeField("RAWPEER");
    body += std::string(32, '\0');
    body += item(0x10, "1.2.840.10008.3.1.1.1");
    std::string context{'\x01', '\0', '\0', '\0'};
    context += item(0x30, abstractSyntax);
    context += item(0x40, transferSyntax);
    body += item(0x20, context);
    std::string maxLength;
    put32(maxLength, 16384);
    body += item(0x50, item(0x51, maxLength) + item(0x52, "1.2.3.4"));
    return pdu(0x01, body);
}

std::string echoRequest(unsigned short messageId)
{
    return commandPdu(element(0x0002, uid(kVerification)) + element(0x0100, us(0x0030))
                      + element(0x0110, us(messageId)) + element(0x0800, us(0x0101)));
}

std::string storeRequest(unsigned short messageId, const std::string& sopClass, const std::string& sopInstance)
{
    return commandPdu(element(0x0002, uid(sopClass)) + element(0x0100, us(0x0001)) + element(0x0110, us(messageId))
                      + element(0x0700, us(0)) + element(0x0800, us(0x0000)) + element(0x1000, uid(sopInstance)));
}

std::string datasetPdu(const std::string& bytes, bool last)
{
    return pdvPdu(bytes, last ? 0x02 : 0x00);
}

std::string commandFragmentPdu(const std::string& bytes, bool last)
{
    return pdvPdu(bytes, last ? 0x03 : 0x01);
}

RawPeer::RawPeer(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawPeer::RawPeer(RawPeer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

RawPeer::~RawPeer()
{
    if (fd_ >= 0) ::close(fd_);
}

bool RawPeer::send(const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool RawPeer::readExactly(char* buf, std::size_t size, Clock::time_point until)
{
    std::size_t at = 0;
    while (at < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::recv(fd_, buf + at, size - at, 0);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

int RawPeer::nextPdu(Clock::time_point until, std::vector<char>& body)
{
    unsigned char header[6];
    if (!readExactly(reinterpret_cast<char*>(header), sizeof header, until)) return -1;
    const std::size_t length = (std::size_t(header[2]) << 24) | (std::size_t(header[3]) << 16)
                               | (std::size_t(header[4]) << 8) | header[5];
    body.assign(length, '\0');
    if (length > 0 && !readExactly(body.data(), length, until)) return -1;
    return header[0];
}

int RawPeer::nextPduType(std::chrono::milliseconds timeout)
{
    std::vector<char> body;
    return nextPdu(Clock::now() + timeout, body);
}

int RawPeer::storeResponseStatus(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    // (0000,0900) US in implicit little endian, as a command set is encoded.
    const std::string status("\x00\x00\x00\x09\x02\x00\x00\x00", 8);
    for (std::vector<char> body;;) {
        const int type = nextPdu(until, body);
        if (type < 0) return -1;
        if (type != 0x04) continue;
        const auto at = std::search(body.begin(), body.end(), status.begin(), status.end());
        if (at == body.end() || body.end() - at < 10) continue;
        return static_cast<unsigned char>(at[8]) | static_cast<unsigned char>(at[9]) << 8;
    }
}

bool RawPeer::endsWithin(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0 && errno != EINTR) return true;
    }
}

}  // namespace fltest
