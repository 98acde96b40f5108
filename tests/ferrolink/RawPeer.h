// A raw TCP peer for the Ferrolink tests: sends exactly the bytes a test gives, as slowly or as
// incompletely as it likes, and reads what comes back.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace fltest {

constexpr const char* kVerification = "1.2.840.10008.1.1";
constexpr const char* kImplicitLittleEndian = "1.2.840.10008.1.2";

// An A-ASSOCIATE-RQ to calledAe proposing one abstract syntax in one transfer syntax, as
// presentation context 1.
std::string associateRequest(const std::string& calledAe, const std::string& abstractSyntax = kVerification,
                             const std::string& transferSyntax = kImplicitLittleEndian);
// A P-DATA-TF PDU holding a C-ECHO-RQ command on presentation context 1.
std::string echoRequest(unsigned short messageId);
// A P-DATA-TF PDU holding a C-STORE-RQ command (a dataset follows) on presentation context 1.
std::string storeRequest(unsigned short messageId, const std::string& sopClass, const std::string& sopInstance);
// A P-DATA-TF PDU holding dataset bytes on presentation context 1.
std::string datasetPdu(const std::string& bytes, bool last);
// A P-DATA-TF PDU holding command bytes on presentation context 1, whatever they are.
std::string commandFragmentPdu(const std::string& bytes, bool last);

// A blocking TCP connection to 127.0.0.1:port; closed with the object.
class RawPeer {
public:
    explicit RawPeer(int port);
    ~RawPeer();
    RawPeer(RawPeer&& other) noexcept;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return fd_ >= 0; }
    int socket() const { return fd_; }
    bool send(const std::string& bytes);
    // The next PDU's type, or -1 when the connection ended (or nothing came) within timeout;
    // its body is skipped.
    int nextPduType(std::chrono::milliseconds timeout);
    // The status of the next C-STORE response, -1 when none came within timeout (other PDUs skipped).
    int storeResponseStatus(std::chrono::milliseconds timeout);
    // True when the service closed the connection within timeout (PDUs before the end skipped).
    bool endsWithin(std::chrono::milliseconds timeout);

private:
    bool readExactly(char* buf, std::size_t size, std::chrono::steady_clock::time_point until);
    // The next PDU's type and body; -1 when the connection ended or nothing came by until.
    int nextPdu(std::chrono::steady_clock::time_point until, std::vector<char>& body);
    int fd_ = -1;
};

}  // namespace fltest
