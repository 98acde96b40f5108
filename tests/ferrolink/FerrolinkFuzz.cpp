// Fuzz target for the receiver's byte readers: the C-STORE receive loop on an association, the
// watch on a peer's commands, the dataset check, the text decoder, the attribute strings, the
// start-up read of stored files and the receive-path naming. Built with libFuzzer when
// FERROLINK_FUZZ is on; otherwise a driver that replays inputs (`FerrolinkFuzz FILE|DIR...`) or
// writes seeds (`--seeds DIR`).
//
// Input: byte 0 picks the reader (see Reader), the rest is its input.
#include "DatasetCheck.h"
#include "PeerConnection.h"
#include "PlacementNotes.h"
#include "ReceivePath.h"
#include "ReceivedAttributes.h"
#include "StoreService.h"
#include "StoreWorker.h"
#include "TextDecoder.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/oflog/oflog.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef FERROLINK_FUZZ_LIBFUZZER
#include "FerrolinkFixtures.h"
#include "RawPeer.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>
#endif

namespace {

enum Reader : uint8_t {
    // The bytes a peer sends after its association request (P-DATA-TF, release, abort...).
    StreamAfterAssociation,
    // Byte 1: transfer syntax (bits 0-1), fragment size (bits 2-5), small largest object (bit 6);
    // the rest is one C-STORE dataset, sent in fragments of that size, then a release.
    StoreDataset,
    // Byte 1: encoding; the rest is a dataset for datasetIsWhole.
    WholeCheck,
    // Byte 1: length of the character set, then the character set, then one value.
    Text,
    // Byte 1: transfer syntax; the rest is a dataset that DCMTK reads, then readAttributes.
    Attributes,
    // A whole stored file for readStoredObject.
    StoredFile,
    // NUL-separated: modality, patient ID, series number, two SOP Instance UIDs.
    Naming,
    // Byte 1: whether the record succeeds (bit 0), whether the note is a slot (bit 1) and whether
    // the row's revision can be told (bit 2, the revision is then 7); the rest is the note, naming a
    // file that start-up records again, perhaps an earlier copy, and the revisions it holds for.
    ReplacingNote,
    // Byte 1: the command bound (bits 4-7: 16 << n bytes) and the size of the reads (bits 0-3:
    // 1 << n bytes); the rest is what a peer sends, for the command watch, which tells the same
    // however the reads split it.
    CommandStream,
    // What a receive folder holds as its mark.
    Mark,
    kReaders
};

constexpr const char* kXaStorage = "1.2.840.10008.5.1.4.1.1.12.1";
const char* const kSyntaxes[] = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2",
                                 "1.2.840.10008.1.2.1"};
const E_TransferSyntax kXfers[] = {EXS_LittleEndianImplicit, EXS_LittleEndianExplicit, EXS_BigEndianExplicit,
                                   EXS_LittleEndianExplicit};

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

std::string be16(unsigned v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string be32(unsigned long v) { return be16(unsigned(v >> 16)) + be16(unsigned(v & 0xFFFF)); }

std::string pdu(unsigned char type, const std::string& body) { return std::string{char(type), '\0'} + be32(body.size()) + body; }

std::string item(unsigned char type, const std::string& value)
{
    return std::string{char(type), '\0'} + be16(unsigned(value.size())) + value;
}

// An A-ASSOCIATE-RQ to FUZZ proposing X-Ray Angiographic storage and Verification in syntax, as
// presentation contexts 1 and 3.
std::string associateRequest(const char* syntax)
{
    std::string body = be16(1) + be16(0) + "FUZZ            " + "PEER            " + std::string(32, '\0');
    body += item(0x10, "1.2.840.10008.3.1.1.1");
    for (const auto& [id, abstract] : {std::pair<char, const char*>{1, kXaStorage}, {3, "1.2.840.10008.1.1"}})
        body += item(0x20, std::string{id, '\0', '\0', '\0'} + item(0x30, abstract) + item(0x40, syntax));
    body += item(0x50, item(0x51, be32(16384)) + item(0x52, "1.2.3.4"));
    return pdu(0x01, body);
}

// A C-STORE-RQ command on presentation context 1 (implicit VR little endian, one PDV).
std::string storeCommand(const std::string& sopInstance)
{
    const auto element = [](unsigned short e, std::string v) {
        if (v.size() % 2) v.push_back('\0');
        const unsigned n = unsigned(v.size());
        return std::string{'\0', '\0', char(e & 0xFF), char(e >> 8), char(n & 0xFF), char(n >> 8), '\0', '\0'} + v;
    };
    const auto us = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    const std::string elements = element(0x0002, kXaStorage) + element(0x0100, us(1)) + element(0x0110, us(7))
                                 + element(0x0700, us(0)) + element(0x0800, us(0)) + element(0x1000, sopInstance);
    const unsigned n = unsigned(elements.size());
    const std::string command =
        element(0x0000, std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)})
        + elements;
    return pdu(0x04, be32(command.size() + 2) + std::string{'\x01', '\x03'} + command);
}

std::string releaseRequest() { return pdu(0x05, std::string(4, '\0')); }

// The folder objects are stored in, emptied after every input.
const std::filesystem::path& receiveFolder()
{
    static const std::filesystem::path folder = [] {
        const char* dir = std::getenv("FERROLINK_FUZZ_DIR");
        std::filesystem::path f = std::filesystem::path(dir ? dir : "/tmp") / ("ferrolinkfuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

int32_t acceptEverything(const int32_t* status, const ReceivedFileNotice* notice)
{
    check(notice->callingAeTitle[sizeof notice->callingAeTitle - 1] == '\0');
    // A refusal names no file, only the object and why; an association cut off for its command, no
    // object either.
    if (*status == FERROLINK_STATUS_REFUSED) {
        check(notice->fileName[0] == '\0');
        if (notice->refusal == FERROLINK_REFUSED_COMMAND_TOO_LARGE) {
            check(notice->systemError == 0 && std::string(notice->callingAeTitle) == "PEER");
            for (const char* entry : notice->attributes->entry) check(entry == nullptr || *entry == '\0');
            return 0;
        }
        const bool limit = notice->refusal == FERROLINK_REFUSED_TOO_LARGE || notice->refusal == FERROLINK_REFUSED_NO_ROOM;
        const bool disk =
            notice->refusal == FERROLINK_REFUSED_CANNOT_WRITE || notice->refusal == FERROLINK_REFUSED_WRITE_FAILED;
        check(limit || disk || notice->refusal == FERROLINK_REFUSED_FOLDER_GONE
              || notice->refusal == FERROLINK_REFUSED_DISK_GONE || notice->refusal == FERROLINK_REFUSED_UNMARKED
              || notice->refusal == FERROLINK_REFUSED_MARK_CHANGED);
        check(!limit || notice->systemError == 0);
        check(!disk || notice->systemError != 0);
        return 0;
    }
    // Asked before a copy is named: not noted, noted without a revision, or noted with one, in turn.
    if (*status == FERROLINK_STATUS_PLACING) {
        check(notice->refusal == 0 && ferrolink::isInsideFolder(receiveFolder(), notice->fileName));
        static std::atomic<unsigned> asked{0};
        const int32_t answers[] = {FERROLINK_PLACING_NOT_RECORDED, FERROLINK_PLACING_UNKNOWN, 7};
        return answers[asked++ % 3];
    }
    check(*status == FERROLINK_STATUS_STORED && notice->refusal == 0 && notice->systemError == 0);
    // What the service hands on is UTF-8 and names a file below the folder.
    for (const char* entry : notice->attributes->entry) check(entry != nullptr);
    check(ferrolink::isInsideFolder(receiveFolder(), notice->fileName));
    return 0;
}

// The connections' limits: short, so that no input waits long.
ferrolink::ServiceLimits limits(std::uint64_t largestObject)
{
    ferrolink::ServiceLimits l;
    l.idleTime = std::chrono::milliseconds(2000);
    l.requestTime = std::chrono::milliseconds(2000);
    l.largestObject = largestObject;
    l.freeSpaceReserve = 0;
    return l;
}

const std::shared_ptr<ferrolink::PeerRegistry>& registry()
{
    static const auto r = std::make_shared<ferrolink::PeerRegistry>(limits(0));
    return r;
}

T_ASC_Network* network()
{
    static T_ASC_Network* net = [] {
        // As the service: no name looked up for the peer's address.
        dcmDisableGethostbyaddr.set(OFTrue);
        // DCMTK takes this socket as its listening one and opens no port of its own.
        const int dummy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        T_ASC_Network* n = nullptr;
        check(ferrolink::createAcceptorNetwork(dummy, 104, registry(), &n).good());
        return n;
    }();
    return net;
}

// Serves one association on a socket pair: the peer sends request + bytes and then closes its
// side; the worker reads, stores and answers until the association ends.
void serveAssociation(const char* syntax, const std::string& bytes, std::uint64_t largestObject)
{
    T_ASC_Network* net = network();
    int pair[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    auto context = std::make_shared<ferrolink::RunContext>();
    context->aeTitle = "FUZZ";
    context->folder = receiveFolder();
    static const std::string mark = [] {
        std::string id;
        check(ferrolink::takeIntoUse(receiveFolder(), &id) == 0);
        return id;
    }();
    context->mark.start(receiveFolder(), mark, {});
    context->callback = acceptEverything;
    context->limits = limits(largestObject);
    auto slot = registry()->admit();
    check(slot != nullptr);
    std::thread worker([net, socket = pair[1], context, slot] {
        T_ASC_Association* assoc = nullptr;
        const OFCondition cond = ferrolink::receiveAssociationOn(net, socket, slot, ASC_MAXIMUMPDUSIZE, &assoc);
        if (cond.good()) {
            ferrolink::StoreWorker scp(context, slot);
            scp.setAssociation(assoc);
            scp.run(assoc);
        } else if (assoc) {
            ASC_dropAssociation(assoc);
            ASC_destroyAssociation(&assoc);
        }
        registry()->release(slot);
    });

    // Send everything while reading what comes back, then read to the end.
    const std::string out = associateRequest(syntax) + bytes;
    const int peer = pair[0];
    ::fcntl(peer, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    bool open = true;
    char sink[65536];
    while (open) {
        pollfd p{peer, short(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        if (p.revents & POLLIN || p.revents & (POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(peer, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
        }
        if (open && sent < out.size() && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(peer, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += std::size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) sent = out.size();
            if (sent == out.size()) ::shutdown(peer, SHUT_WR);
        }
    }
    ::close(peer);
    worker.join();
    std::error_code ec;
    // The folder's mark stays: the next input's run takes it up without writing it again.
    for (const auto& entry : std::filesystem::directory_iterator(receiveFolder(), ec))
        if (entry.path().filename() != ferrolink::kFolderMarkName) std::filesystem::remove_all(entry.path(), ec);
}

// A file holding bytes, readable by descriptor and by name.
struct MemoryFile {
    int fd;
    explicit MemoryFile(std::string_view bytes) : fd(::memfd_create("ferrolinkfuzz", MFD_CLOEXEC))
    {
        check(fd >= 0);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            check(n > 0);
            at += std::size_t(n);
        }
    }
    ~MemoryFile() { ::close(fd); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
};

bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void checkAttributes(const ferrolink::AttributeStrings& attributes)
{
    for (const auto& a : attributes) check(validUtf8(a));
}

void readText(std::string_view in)
{
    if (in.empty()) return;
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in[0]) & 0x3F, in.size() - 1);
    const bool personName = in[0] & 0x40;
    ferrolink::TextDecoder decoder(in.substr(1, n));
    const std::string_view value = in.substr(1 + n);
    const std::string once = decoder.decode(value, personName);
    check(validUtf8(once));
    // The decoder keeps no state from one value to the next.
    check(decoder.decode(value, personName) == once);
}

void readAttributes(std::string_view in)
{
    if (in.empty()) return;
    const auto b = static_cast<unsigned char>(in[0]);
    in.remove_prefix(1);
    // As the service does: only a dataset whose lengths hold is read.
    const MemoryFile file(in);
    if (!ferrolink::datasetIsWhole(file.fd, 0, off_t(in.size()), static_cast<ferrolink::Encoding>(b % 3))) return;
    DcmInputBufferStream stream;
    stream.setBuffer(in.data(), offile_off_t(in.size()));
    stream.setEos();
    DcmDataset dataset;
    dataset.transferInit();
    dataset.read(stream, kXfers[b % 3], EGL_noChange, 4096);
    dataset.transferEnd();
    const auto attributes = ferrolink::readAttributes(dataset, kSyntaxes[b % 3]);
    checkAttributes(attributes);
    // UIDs stay byte for byte, whatever VR they came with: only NULs and trailing blanks go.
    const std::pair<DcmTagKey, int> uids[] = {{DCM_SOPClassUID, FERROLINK_SOP_CLASS_UID},
                                              {DCM_SOPInstanceUID, FERROLINK_SOP_INSTANCE_UID},
                                              {DCM_StudyInstanceUID, FERROLINK_STUDY_INSTANCE_UID},
                                              {DCM_SeriesInstanceUID, FERROLINK_SERIES_INSTANCE_UID}};
    for (const auto& [tag, index] : uids) {
        DcmElement* element = nullptr;
        OFString value;
        if (dataset.findAndGetElement(tag, element).bad() || element->getOFStringArray(value).bad()) continue;
        std::string raw;
        for (std::size_t i = 0; i < value.length(); ++i)
            if (value[i] != '\0') raw.push_back(value[i]);
        while (!raw.empty() && raw.back() == ' ') raw.pop_back();
        std::string bytes;
        const std::string& entry = attributes[std::size_t(index)];
        for (std::size_t i = 0; i < entry.size(); ++i) {
            const auto c = static_cast<unsigned char>(entry[i]);
            if (c < 0x80) {
                bytes.push_back(char(c));
            } else {
                check((c == 0xC2 || c == 0xC3) && i + 1 < entry.size());
                bytes.push_back(char(((c & 0x03) << 6) | (static_cast<unsigned char>(entry[++i]) & 0x3F)));
            }
        }
        check(bytes == raw);
    }
}

void readNames(std::string_view in)
{
    // The first four fields, then the other UID: all that is left.
    std::vector<std::string_view> fields;
    while (fields.size() < 4) {
        const std::size_t end = std::min(in.find('\0'), in.size());
        fields.push_back(in.substr(0, end));
        in.remove_prefix(std::min(end + 1, in.size()));
    }
    const std::string_view other = in;
    for (const auto part : fields) {
        const std::string safe = ferrolink::safePathPart(part);
        check(!safe.empty() && safe.size() <= ferrolink::kMaxPathPartBytes && safe != "." && safe != "..");
        check(safe.find('/') == std::string::npos && safe.find('\0') == std::string::npos);
    }
    const std::filesystem::path folder = "/srv/receive";
    const auto path = ferrolink::receivePath(folder, fields[0], fields[1], fields[2], fields[3]);
    // Every received object has a file, four levels below the folder, named as imageFileName says.
    check(path.has_value());
    check(ferrolink::isInsideFolder(folder, *path) && path->lexically_normal() == *path);
    check(path->parent_path().parent_path().parent_path().parent_path() == folder);
    const std::string name = ferrolink::imageFileName(fields[3]);
    check(path->filename() == name + ".dcm" && !name.empty() && name[0] != '.');
    check(name.find('/') == std::string::npos && name.size() + 4 < 256);
    // Two different UIDs never share a name.
    check((ferrolink::imageFileName(other) == name) == (other == fields[3]));
}

// A whole stored object (SOP Instance UID 1.2.3, at XA/P001/1 below a receive folder), as the
// service writes one.
const std::string& storedObject()
{
    static const std::string bytes = [] {
        DcmFileFormat file;
        DcmDataset* ds = file.getDataset();
        ds->putAndInsertString(DCM_SOPClassUID, kXaStorage);
        ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.3");
        ds->putAndInsertString(DCM_StudyInstanceUID, "1.2.3.1");
        ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.2");
        ds->putAndInsertString(DCM_Modality, "XA");
        ds->putAndInsertString(DCM_PatientID, "P001");
        ds->putAndInsertString(DCM_SeriesNumber, "1");
        const std::filesystem::path path = receiveFolder().parent_path() / (receiveFolder().filename().string() + ".object");
        check(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
        std::ifstream in(path, std::ios::binary);
        std::string out(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(path);
        return out;
    }();
    return bytes;
}

// The host's half of the notes: its row's revision is 7 when it can be told; a record succeeds or
// fails as the input says.
struct FuzzNoteHost final : ferrolink::NoteHost {
    bool recorded = false, tellable = false, stopped = false;
    int calls = 0;
    std::optional<int32_t> rowRevision(const std::string& uid) override
    {
        check(uid == "1.2.3");
        stopped = !tellable;
        return tellable ? std::optional<int32_t>(7) : std::nullopt;
    }
    bool recordCopy(const ferrolink::AttributeStrings& attributes) override
    {
        ++calls;
        check(attributes[FERROLINK_SOP_INSTANCE_UID] == "1.2.3");
        stopped = !recorded;
        return recorded;
    }
};

// A note left by a copy that was to be named, or by a row that was to move, read at start-up: the
// file it names is recorded again only when it lies below the folder, and the only other file it
// may remove is an earlier copy of that object (a file of the same name), once that is recorded.
void readNote(std::string_view in)
{
    if (in.empty()) return;
    FuzzNoteHost host;
    host.recorded = in[0] & 1;
    host.tellable = in[0] & 4;
    const std::string noteName = in[0] & 2 ? ".naming-1-1-1.path" : ".replacing-1-1-1.path";
    in.remove_prefix(1);
    const std::filesystem::path& root = receiveFolder();
    const std::filesystem::path outside = root.parent_path() / (root.filename().string() + "-outside");
    std::filesystem::create_directories(root / "XA" / "P001" / "1");
    std::filesystem::create_directories(outside);
    std::ofstream(root / "XA" / "P001" / "1" / "1.2.3.dcm", std::ios::binary) << storedObject();
    // Files a note might name as the earlier copy: one of the object's name, one of another name.
    std::ofstream(outside / "1.2.3.dcm") << "earlier";
    std::ofstream(outside / "other.dcm") << "other";
    std::ofstream(root / noteName, std::ios::binary) << in;
    const bool finished = ferrolink::finishNotes(root, host);
    check(host.calls <= 1);
    check(finished == !host.stopped);
    // The note stays only while what it names cannot be finished.
    check(std::filesystem::exists(root / noteName) == !finished);
    check(std::filesystem::exists(root / "XA" / "P001" / "1" / "1.2.3.dcm"));
    check(std::filesystem::exists(outside / "other.dcm"));
    check(std::filesystem::exists(outside / "1.2.3.dcm") || (host.calls == 1 && host.recorded));
    std::error_code ec;
    std::filesystem::remove_all(outside, ec);
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        if (entry.path().filename() != ferrolink::kFolderMarkName) std::filesystem::remove_all(entry.path(), ec);
}

// What a peer sends, read whole and read in pieces: the watch tells the same.
void watchCommands(std::string_view in)
{
    if (in.empty()) return;
    const auto b = static_cast<unsigned char>(in[0]);
    const std::size_t bound = std::size_t(16) << (b >> 4);
    const std::size_t piece = std::size_t(1) << (b & 0x0F);
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data() + 1);
    const std::size_t size = in.size() - 1;
    ferrolink::CommandWatch whole(bound), pieces(bound);
    const auto verdict = whole.take(bytes, size);
    auto split = ferrolink::CommandWatch::Verdict::Fine;
    for (std::size_t at = 0; at < size; at += piece) split = pieces.take(bytes + at, std::min(piece, size - at));
    check(split == verdict);
}

}  // namespace

// A receive folder's mark: taken for one only when it is 32 hexadecimal digits (a line break and
// blanks after them allowed), and read whatever it holds.
void readMark(std::string_view in)
{
    const std::filesystem::path& root = receiveFolder();
    const std::filesystem::path folder = root.parent_path() / (root.filename().string() + "-mark");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ferrolink::kFolderMarkName, std::ios::binary | std::ios::trunc) << in;
    const ferrolink::FolderMarkRead read = ferrolink::readFolderMark(folder);
    std::string text(in.substr(0, 64));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const bool isMark = in.size() <= 64 && text.size() == 32
                        && text.find_first_not_of("0123456789abcdef") == std::string::npos;
    check(read.error == 0);
    check((read.state == ferrolink::FolderMarkRead::Marked) == isMark);
    check(!isMark || read.id == text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % kReaders) {
    case StreamAfterAssociation:
        serveAssociation(kSyntaxes[1], std::string(in), std::uint64_t{1} << 20);
        break;
    case StoreDataset: {
        if (in.empty()) break;
        const auto b = static_cast<unsigned char>(in[0]);
        const std::string dataset(in.substr(1));
        const std::size_t fragment = std::size_t(2) << ((b >> 2) & 0x0F);
        std::string bytes = storeCommand("1.2.3.4.5");
        for (std::size_t at = 0; at < dataset.size() || at == 0; at += fragment) {
            const std::string part = dataset.substr(at, fragment);
            const bool last = at + fragment >= dataset.size();
            bytes += pdu(0x04, be32(part.size() + 2) + std::string{'\x01', last ? '\x02' : '\0'} + part);
        }
        serveAssociation(kSyntaxes[b & 3], bytes + releaseRequest(), (b & 0x40) ? 200 : std::uint64_t{1} << 20);
        break;
    }
    case WholeCheck: {
        if (in.empty()) break;
        const MemoryFile file(in.substr(1));
        const auto encoding = static_cast<ferrolink::Encoding>(static_cast<unsigned char>(in[0]) % 3);
        ferrolink::datasetIsWhole(file.fd, 0, off_t(in.size() - 1), encoding);
        break;
    }
    case Text:
        readText(in);
        break;
    case Attributes:
        readAttributes(in);
        break;
    case StoredFile: {
        const MemoryFile file(in);
        ferrolink::AttributeStrings attributes;
        if (ferrolink::readStoredObject(file.path(), attributes)) checkAttributes(attributes);
        break;
    }
    case Naming:
        readNames(in);
        break;
    case ReplacingNote:
        readNote(in);
        break;
    case CommandStream:
        watchCommands(in);
        break;
    case Mark:
        readMark(in);
        break;
    }
    return 0;
}

#ifndef FERROLINK_FUZZ_LIBFUZZER
namespace {

// The dataset in xfer; sequences and items of undefined length when undefinedLength.
std::string encode(DcmDataset& dataset, E_TransferSyntax xfer, bool undefinedLength)
{
    const E_EncodingType type = undefinedLength ? EET_UndefinedLength : EET_ExplicitLength;
    dataset.computeGroupLengthAndPadding(EGL_noChange, EPD_noChange, xfer, type);
    std::vector<char> buffer(dataset.calcElementLength(xfer, type) + 1024);
    DcmOutputBufferStream stream(buffer.data(), offile_off_t(buffer.size()));
    dataset.transferInit();
    dataset.write(stream, xfer, type, nullptr);
    dataset.transferEnd();
    void* written = nullptr;
    offile_off_t length = 0;
    stream.flushBuffer(written, length);
    return std::string(static_cast<const char*>(written), std::size_t(length));
}

// A small real object: the test's XA image with a charset, a sequence and a few frames.
DcmDataset* seedObject(const std::string& charset, const std::string& name, const std::string& sopUid)
{
    fltest::ObjectSpec spec = fltest::freshSpec();
    spec.sopUid = sopUid;
    spec.charset = charset;
    spec.patientName = name;
    spec.rows = 4;
    spec.columns = 4;
    spec.frames = 2;
    spec.bits = 8;
    DcmDataset* ds = fltest::makeDataset(spec);
    auto* item = new DcmItem;
    item->putAndInsertString(DCM_ReferencedSOPClassUID, kXaStorage);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, fltest::newUid().c_str());
    ds->insertSequenceItem(DCM_ReferencedImageSequence, item);
    return ds;
}

void writeSeed(const std::string& dir, const std::string& name, Reader reader, const std::string& bytes)
{
    std::ofstream(dir + "/" + name, std::ios::binary) << char(reader) << bytes;
}

int writeSeeds(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    int written = 0;
    const auto seed = [&](const std::string& name, Reader reader, const std::string& bytes) {
        writeSeed(dir, name, reader, bytes);
        ++written;
    };
    const std::pair<const char*, const char*> names[] = {
        {"", "TEST^PATIENT"}, {"ISO_IR 100", "Buc^J\xE9r\xF4me"}, {"ISO_IR 192", "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA"},
        {"\\ISO 2022 IR 87", "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B"}, {"GB18030", "\xD5\xC5^\xD0\xA1\xB6\xAB"}};
    int n = 0;
    for (const auto& [charset, name] : names) {
        const std::string tag = std::to_string(n++);
        std::unique_ptr<DcmDataset> ds(seedObject(charset, name, fltest::newUid()));
        for (unsigned x = 0; x < 3; ++x) {
            const std::string syntax = tag + "-" + std::to_string(x);
            const std::string bytes = encode(*ds, kXfers[x], false);
            const std::string undefined = encode(*ds, kXfers[x], true);
            seed("store-" + syntax, StoreDataset, std::string(1, char(x | (6 << 2))) + bytes);
            seed("store-undefined-" + syntax, StoreDataset, std::string(1, char(x | (4 << 2))) + undefined);
            seed("check-" + syntax, WholeCheck, std::string(1, char(x)) + bytes);
            seed("check-undefined-" + syntax, WholeCheck, std::string(1, char(x)) + undefined);
            seed("attributes-" + syntax, Attributes, std::string(1, char(x)) + undefined);
            DcmFileFormat file(ds.get(), OFTrue);
            const std::string path = dir + "/.file";
            if (file.saveFile(path.c_str(), kXfers[x]).good()) {
                std::ifstream in(path, std::ios::binary);
                seed("stored-" + syntax, StoredFile, std::string(std::istreambuf_iterator<char>(in), {}));
                std::filesystem::remove(path);
            }
        }
        // The raw stream: a store of the object in two fragments, an echo, a release.
        OFString sop;
        ds->findAndGetOFString(DCM_SOPInstanceUID, sop);
        const std::string bytes = fltest::encodedDataset(*ds);
        seed("stream-" + tag, StreamAfterAssociation,
             fltest::storeRequest(1, kXaStorage, sop.c_str()) + fltest::datasetPdu(bytes.substr(0, 64), false)
                 + fltest::datasetPdu(bytes.substr(64), true) + releaseRequest());
        seed("text-" + tag, Text,
             std::string(1, char(std::strlen(charset) | 0x40)) + charset + name);
        seed("naming-" + tag, Naming,
             std::string("XA") + '\0' + "P001" + '\0' + "1" + '\0' + sop.c_str() + '\0' + name);
    }
    seed("stream-echo", StreamAfterAssociation, fltest::echoRequest(1) + releaseRequest());
    // Commands past the bound: a length declared past it, bytes that add up past it, a nested
    // element outside the command group, dataset bytes where a command belongs.
    const auto implicitHeader = [](unsigned short group, unsigned short element, std::uint32_t length) {
        std::string h;
        for (const auto& [v, n] : {std::pair<std::uint32_t, int>{group, 2}, {element, 2}, {length, 4}})
            for (int i = 0; i < n; ++i) h.push_back(char((v >> (8 * i)) & 0xFF));
        return h;
    };
    const std::string value = fltest::commandFragmentPdu(std::string(4096, 'Z'), false);
    std::string manyElements;
    for (unsigned short e = 0x2000; e < 0x2000 + 80; ++e)
        manyElements += fltest::commandFragmentPdu(implicitHeader(0, e, 1000) + std::string(1000, 'E'), false);
    const std::string overlong[][2] = {
        {"stream-long-command", fltest::commandFragmentPdu(implicitHeader(0, 0x1000, 3300000000u), false) + value},
        {"stream-many-elements", manyElements},
        {"stream-nested-command",
         fltest::commandFragmentPdu(implicitHeader(8, 0x1115, 0x100) + implicitHeader(0xFFFE, 0xE000, 0xFFFFFFFF)
                                        + implicitHeader(0x10, 0x10, 3300000000u),
                                    false)
             + value},
        {"stream-dataset-for-a-command",
         fltest::datasetPdu(implicitHeader(0x7FE0, 0x10, 3300000000u), false)
             + fltest::datasetPdu(std::string(4096, 'Z'), true)},
    };
    for (const auto& [name, bytes] : overlong) {
        seed(name, StreamAfterAssociation, bytes + releaseRequest());
        seed("watch-" + name.substr(7), CommandStream, std::string(1, char(0xC3)) + bytes);
    }
    // The same object twice: the second copy takes the first one's place.
    {
        std::unique_ptr<DcmDataset> ds(seedObject("", "TEST^TWICE", "1.2.3.4.5.6"));
        const std::string store = fltest::storeRequest(1, kXaStorage, "1.2.3.4.5.6")
                                  + fltest::datasetPdu(fltest::encodedDataset(*ds), true);
        seed("stream-twice", StreamAfterAssociation, store + store + releaseRequest());
    }
    seed("note-recorded", ReplacingNote, std::string("\x01") + "XA/P001/1/1.2.3.dcm");
    const std::string noted = std::string("XA/P001/1/1.2.3.dcm\0\0\0", 22);
    seed("note-of-the-row-as-it-is", ReplacingNote, "\x05" + noted + "rev:3,7");
    seed("note-of-a-row-written-since", ReplacingNote, "\x05" + noted + "rev:8");
    seed("note-of-a-row-that-cannot-be-told", ReplacingNote, "\x01" + noted + "rev:7");
    seed("note-of-a-row-not-looked-up", ReplacingNote, "\x05" + noted + "rev:none");
    seed("note-of-an-older-version", ReplacingNote, "\x05" + noted + "7");
    seed("note-with-unreadable-revisions", ReplacingNote, "\x05" + noted + "rev:seven");
    seed("mark", Mark, "0123456789abcdef0123456789abcdef\n");
    seed("mark-damaged", Mark, "0123456789abcdef0123456789abcdeg\n");
    seed("note-not-recorded", ReplacingNote, std::string("\x00") + "XA/P001/1/1.2.3.dcm");
    seed("note-outside", ReplacingNote, std::string("\x01") + "../XA/P001/1/1.2.3.dcm");
    const std::string withEarlier = std::string("XA/P001/1/1.2.3.dcm\0", 20) + std::string("\0", 1);
    seed("note-of-a-move", ReplacingNote, "\x01" + withEarlier + "/tmp/no-such-folder/1.2.3.dcm");
    seed("note-of-another-copy", ReplacingNote, std::string("\x01") + std::string("XA/P001/1/1.2.3.dcm\0", 20) + "0:0");
    seed("slot-recorded", ReplacingNote, std::string("\x03") + std::string("XA/P001/1/1.2.3.dcm\0", 20));
    seed("slot-empty", ReplacingNote, std::string("\x03"));
    // A SOP Instance UID sent as LO, with a byte no character set decodes.
    std::unique_ptr<DcmDataset> lo(seedObject("GB18030", "TEST", "1.2.3.9.\xFF"));
    std::string bytes = encode(*lo, EXS_LittleEndianExplicit, false);
    const auto at = bytes.find(std::string("\x08\x00\x18\x00UI", 6));
    if (at != std::string::npos) bytes.replace(at + 4, 2, "LO");
    seed("attributes-lo-uid", Attributes, std::string(1, '\x01') + bytes);
    seed("store-lo-uid", StoreDataset, std::string(1, char(1 | (6 << 2))) + bytes);
    std::printf("%d seeds written\n", written);
    return written > 0 ? 0 : 1;
}

void replay(const std::filesystem::path& file, int& count)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--seeds") return writeSeeds(argv[2]);
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file()) replay(entry.path(), count);
        } else {
            replay(argv[i], count);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(receiveFolder(), ec);
    std::printf("%d inputs replayed\n", count);
    return 0;
}
#endif
