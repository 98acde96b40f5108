// C-STORE handling of one association on a worker thread.
#include "StoreWorker.h"

#include "DatasetCheck.h"
#include "PeerConnection.h"
#include "PlacementNotes.h"
#include "ReceivePath.h"
#include "ReceivedAttributes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/dul.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ferrolink {

namespace {

// Lossless compression first, so that losslessly compressed images stay as sent; then
// uncompressed; lossy last, so that no peer is asked to compress lossily.
const char* const kTransferSyntaxes[] = {
    UID_JPEGProcess14SV1TransferSyntax,      // .70
    UID_JPEGProcess14TransferSyntax,         // .57
    UID_JPEGLSLosslessTransferSyntax,        // .80
    UID_RLELosslessTransferSyntax,           // .5
    UID_LittleEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,
    UID_JPEGProcess1TransferSyntax,          // .50
    UID_JPEGProcess2_4TransferSyntax,        // .51
    UID_JPEGLSLossyTransferSyntax,           // .81
};

std::string trimmedAe(const char* s)
{
    std::string t(s ? s : "");
    const auto b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const auto e = t.find_last_not_of(' ');
    return t.substr(b, e - b + 1);
}

std::string trimmedUid(const char* uid)
{
    std::string s(uid ? uid : "");
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// A UID without its padding; empty when missing, or when a NUL stands inside it: such a UID
// could not be told from the one without the NUL, so the object is not understood.
std::string uidOf(DcmDataset& dataset, const DcmTagKey& tag)
{
    OFString value;
    if (dataset.findAndGetOFString(tag, value).bad()) return {};
    std::string s(value.c_str(), value.length());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    if (s.find('\0') != std::string::npos) return {};
    return s;
}

int32_t threadNumber()
{
    thread_local const auto tid = static_cast<int32_t>(::syscall(SYS_gettid));
    return tid;
}

// Temporary names, at the top of the receive folder where no received object is ever stored
// (objects lie four folders down): for a file that replaces an earlier copy, and for every file
// where the file system cannot make nameless ones. A file left by a crash is removed at start.
constexpr char kTempPrefix[] = ".incoming-";
constexpr char kTempSuffix[] = ".part";
// Bytes of a dataset gathered before they are written to its file.
constexpr std::size_t kWriteBuffer = 256 * 1024;

std::atomic<unsigned long> tempCounter{0};

std::string newTempName()
{
    return kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(threadNumber()) + "-"
           + std::to_string(++tempCounter) + kTempSuffix;
}

// Whether an open file can be reached by name through /proc/self/fd.
bool procFds()
{
    static const bool there = ::access("/proc/self/fd", X_OK) == 0;
    return there;
}

bool hasPrefixAndSuffix(const std::string& name, const char* prefix, const char* suffix)
{
    const std::size_t p = std::strlen(prefix), s = std::strlen(suffix);
    return name.size() > p + s && name.compare(0, p, prefix) == 0 && name.compare(name.size() - s, s, suffix) == 0;
}

void copyCallingAe(const T_ASC_Parameters& params, char (&out)[17])
{
    const std::string ae = trimmedAe(params.DULparams.callingAPTitle);
    const std::size_t n = std::min(ae.size(), sizeof out - 1);
    std::memcpy(out, ae.data(), n);
    out[n] = '\0';
}

void copyFileName(const std::string& path, char (&out)[256])
{
    std::size_t n = std::min(path.size(), sizeof out - 1);
    while (n > 0 && n < path.size() && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}

int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Puts what the file holds on stable storage: everything, or its data and what reading it needs.
int syncFile(int fd, bool everything)
{
    if (everything) return syncDescriptor(fd);
    int rc;
    do rc = ::fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// The receive folder and the folders below it whose entry in their parent is known to be on
// stable storage in this run.
class DurableFolders {
public:
    // Of the folders of chain (the receive folder, then each folder below it down to the object's),
    // those whose entry is not known to be durable yet, by their place in chain.
    std::vector<std::size_t> notKnown(const std::vector<std::filesystem::path>& chain)
    {
        std::vector<std::size_t> out;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (!known_.count(chain[i].string())) out.push_back(i);
        return out;
    }
    void markDurable(const std::vector<std::filesystem::path>& chain)
    {
        std::lock_guard lock(mutex_);
        // Forgetting costs only a sync more per folder; the set stays bounded over long runs.
        if (known_.size() > 100000) known_.clear();
        for (const auto& folder : chain) known_.insert(folder.string());
    }
    // A folder made anew (removed meanwhile, by a study's delete or by hand): its new entry is
    // synced as that of a new folder.
    void forget(const std::filesystem::path& folder)
    {
        std::lock_guard lock(mutex_);
        known_.erase(folder.string());
    }

private:
    std::mutex mutex_;
    std::unordered_set<std::string> known_;
};

// The identity of the open file fd.
std::optional<FileIdentity> identityOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

DurableFolders& durableFolders()
{
    static auto* folders = new DurableFolders;
    return *folders;
}

// The folders of one object, open: the receive folder (the run's descriptor, not owned) and the
// Modality, PatientID and SeriesNumber folders below it, each opened, or made when missing, through
// its parent's descriptor. So every folder and file of the object lies on the disk of the folder
// that carries the run's mark, whatever its path names meanwhile (a disk unmounted lazily leaves
// nothing under its empty mount point).
class ObjectFolders {
public:
    ObjectFolders(int receiveFolder, const std::filesystem::path& root, const std::array<std::string, 4>& parts)
    {
        fds_[0] = receiveFolder;
        paths_.push_back(root);
        for (std::size_t i = 1; i < 4; ++i) paths_.push_back(paths_.back() / parts[i - 1]);
        for (std::size_t i = 1; i < 4 && error_ == 0; ++i) {
            fds_[i] = ::openat(fds_[i - 1], parts[i - 1].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fds_[i] >= 0) continue;
            if (errno != ENOENT) {
                error_ = errno;
            } else if (::mkdirat(fds_[i - 1], parts[i - 1].c_str(), 0777) != 0 && errno != EEXIST) {
                error_ = errno;
            } else {
                durableFolders().forget(paths_[i]);
                fds_[i] = ::openat(fds_[i - 1], parts[i - 1].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fds_[i] < 0) error_ = errno;
            }
        }
    }
    ~ObjectFolders()
    {
        for (std::size_t i = 1; i < 4; ++i)
            if (fds_[i] >= 0) ::close(fds_[i]);
    }
    ObjectFolders(const ObjectFolders&) = delete;
    ObjectFolders& operator=(const ObjectFolders&) = delete;

    // 0 when every folder is open, else the error.
    int error() const { return error_; }
    // The object's own folder.
    int series() const { return fds_[3]; }
    // Puts on stable storage the object's folder's entries and the entry of each folder of the
    // chain not known to be durable yet (in its parent); 0 or the first error.
    int sync() const
    {
        int error = syncDescriptor(fds_[3]);
        for (std::size_t i : durableFolders().notKnown(paths_)) {
            const int e = i > 0 ? syncDescriptor(fds_[i - 1]) : syncParent(fds_[0]);
            if (e != 0 && error == 0) error = e;
        }
        if (error == 0) durableFolders().markDurable(paths_);
        return error;
    }

private:
    int fds_[4] = {-1, -1, -1, -1};
    std::vector<std::filesystem::path> paths_;
    int error_ = 0;
};

// Collects a dataset as it comes into its file, through a bounded buffer.
class FileSink {
public:
    FileSink(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) { buffer_.clear(); }
    void write(const void* data, std::size_t length)
    {
        if (error_ != 0) return;
        const char* b = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), b, b + length);
        if (buffer_.size() >= kWriteBuffer) flush();
    }
    void flush()
    {
        if (error_ == 0 && !buffer_.empty()) error_ = writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    // Drops what is gathered: the file is gone.
    void drop() { buffer_.clear(); }
    int error() const { return error_; }

private:
    int fd_;
    std::vector<char>& buffer_;
    int error_ = 0;
};

// Bytes free for files on the file system of path; unbounded when it cannot be asked (a write
// that finds no room fails all the same).
std::uint64_t freeBytes(const std::string& path)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(fs.f_bavail) * fs.f_frsize;
}

std::uint64_t freeBytes(int fd)
{
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(fs.f_bavail) * fs.f_frsize;
}

Encoding encodingOf(E_TransferSyntax xfer)
{
    if (xfer == EXS_LittleEndianImplicit) return Encoding::ImplicitLittle;
    if (xfer == EXS_BigEndianExplicit) return Encoding::ExplicitBig;
    return Encoding::ExplicitLittle;
}

// The attributes before the pixel data of the object in file; false when they do not parse.
// Larger values stay in the file until they are asked for.
bool readHeader(const std::string& file, DcmFileFormat& header)
{
    return header.loadFileUntilTag(file.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_fileOnly,
                                   DCM_PixelData)
        .good();
}

// Why the file cannot be opened and read again; 0 when it can.
int readBackError(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char byte;
    ssize_t n;
    do n = ::pread(fd, &byte, 1, 0);
    while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    return error;
}

// Appends one element of group 0002 in explicit VR little endian; pad makes the value even.
void putMetaElement(std::vector<char>& out, Uint16 element, const char* vr, std::string value, char pad)
{
    if (value.size() % 2) value.push_back(pad);
    const auto put16 = [&](std::size_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(0x0002);
    put16(element);
    out.push_back(vr[0]);
    out.push_back(vr[1]);
    if (std::strcmp(vr, "OB") == 0) {
        put16(0);  // reserved
        put16(value.size());
        put16(value.size() >> 16);
    } else {
        put16(value.size());
    }
    out.insert(out.end(), value.begin(), value.end());
}

// The file meta information (preamble, "DICM" and group 0002) for an object of this class and
// instance in this transfer syntax, as DCMTK writes it.
std::vector<char> metaHeader(const std::string& sopClass, const std::string& sopInstance, const char* transferSyntaxUid)
{
    std::vector<char> group;
    putMetaElement(group, 0x0001, "OB", std::string("\x00\x01", 2), '\0');
    putMetaElement(group, 0x0002, "UI", sopClass, '\0');
    putMetaElement(group, 0x0003, "UI", sopInstance, '\0');
    putMetaElement(group, 0x0010, "UI", transferSyntaxUid, '\0');
    putMetaElement(group, 0x0012, "UI", OFFIS_IMPLEMENTATION_CLASS_UID, '\0');
    putMetaElement(group, 0x0013, "SH", OFFIS_DTK_IMPLEMENTATION_VERSION_NAME, ' ');
    std::vector<char> out(DCM_PreambleLen, '\0');
    out.insert(out.end(), {'D', 'I', 'C', 'M'});
    // (0002,0000) UL: the length of the rest of the group.
    out.insert(out.end(), {'\x02', '\x00', '\x00', '\x00', 'U', 'L', '\x04', '\x00'});
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((group.size() >> shift) & 0xFF));
    out.insert(out.end(), group.begin(), group.end());
    return out;
}

class PathLockGuard {
public:
    PathLockGuard(PathLocks& locks, std::string path) : locks_(locks), path_(std::move(path)) { locks_.lock(path_); }
    ~PathLockGuard() { locks_.unlock(path_); }
    PathLockGuard(const PathLockGuard&) = delete;
    PathLockGuard& operator=(const PathLockGuard&) = delete;

private:
    PathLocks& locks_;
    std::string path_;
};

}  // namespace

StoreWorker::StoreWorker(std::shared_ptr<RunContext> context, std::shared_ptr<PeerSlot> slot)
    : context_(std::move(context)), slot_(std::move(slot))
{
    DcmSCPConfig& cfg = getConfig();
    cfg.setAETitle(context_->aeTitle.c_str());
    cfg.setProgressNotificationMode(OFFalse);
    // Blocking reads: the connection limits every wait for the peer (ServiceLimits).
    cfg.setDIMSEBlockingMode(DIMSE_BLOCKING);
    cfg.setACSETimeout(30);
}

void StoreWorker::notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction)
{
    // The parameters belong to the association this worker owns; negotiation fills them in.
    params_ = const_cast<T_ASC_Parameters*>(&params);
    copyCallingAe(params, callingAe_);
    DcmThreadSCP::notifyAssociationRequest(params, desiredAction);
}

void StoreWorker::notifyAssociationTermination()
{
    DcmThreadSCP::notifyAssociationTermination();
    if (slot_ && slot_->commandTooLarge.exchange(false)) {
        refuseFor(FERROLINK_REFUSED_COMMAND_TOO_LARGE, 0);
        noticeRefusal(nullptr);
    }
}

OFCondition StoreWorker::negotiateAssociation()
{
    // All storage classes at once, past the 128-context limit of a configuration profile.
    if (!params_) return DIMSE_ILLEGALASSOCIATION;
    std::vector<const char*> abstractSyntaxes{UID_VerificationSOPClass};
    abstractSyntaxes.insert(abstractSyntaxes.end(), dcmAllStorageSOPClassUIDs,
                            dcmAllStorageSOPClassUIDs + numberOfDcmAllStorageSOPClassUIDs);
    return ASC_acceptContextsWithPreferredTransferSyntaxes(
        params_, abstractSyntaxes.data(), static_cast<int>(abstractSyntaxes.size()),
        const_cast<const char**>(kTransferSyntaxes), static_cast<int>(std::size(kTransferSyntaxes)));
}

OFBool StoreWorker::checkCalledAETitleAccepted(const OFString& calledAE)
{
    return trimmedAe(calledAE.c_str()) == context_->aeTitle ? OFTrue : OFFalse;
}

OFCondition StoreWorker::handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                               const DcmPresentationContextInfo& presInfo)
{
    if (incomingMsg->CommandField != DIMSE_C_STORE_RQ)
        return DcmThreadSCP::handleIncomingCommand(incomingMsg, presInfo);

    T_DIMSE_C_StoreRQ& request = incomingMsg->msg.CStoreRQ;
    Uint16 status = STATUS_STORE_Refused_OutOfResources;
    OFCondition cond = EC_Normal;
    bool answered = false;
    try {
        IncomingFile incoming;
        Uint16 refusal = 0;
        cond = receiveDataset(presInfo, request, incoming, refusal, answered);
        if (cond.good()) {
            status = refusal != 0 ? refusal
                                  : checkAndProcessSTORERequest(request, incoming, presInfo.acceptedTransferSyntax);
        }
        incoming.discard();
        if (refusalReason_ != 0) noticeRefusal(&request);
    } catch (...) {
        status = STATUS_STORE_Refused_OutOfResources;
    }
    // No descriptor of the folder is held between objects: its disk can be unmounted then.
    if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
    if (!answered && cond.good()) cond = sendSTOREResponse(presInfo.presentationContextID, request, status);
    // The note of the copy goes once the object is answered, off the answer's way.
    if (keepNote_)
        NoteSlots::keep(std::exchange(heldNote_, {}));
    else
        context_->noteSlots.release(std::exchange(heldNote_, {}));
    keepNote_ = false;
    if (cond.bad()) return cond;
    // After a stop, the association ends (is aborted) once its current object is answered.
    if (cond.good() && context_->stop.load()) return makeOFCondition(OFM_dcmnet, 1100, OF_error, "Service stopped");
    return cond;
}

bool StoreWorker::IncomingFile::open(int receiveFolder, const std::filesystem::path& path)
{
    // A nameless file leaves nothing behind if the run ends mid-write, and its sync has no folder
    // entry to write. It is reached through /proc until it has its name. Either file is made in
    // the folder open as receiveFolder, whatever its path names meanwhile.
    folderFd = receiveFolder;
    folder = path;
    name.clear();
    fd = procFds() ? ::openat(folderFd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) return true;
    name = newTempName();
    fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) name.clear();
    return fd >= 0;
}

std::string StoreWorker::IncomingFile::readablePath() const
{
    return procFds() ? "/proc/self/fd/" + std::to_string(fd) : (folder / name).string();
}

bool StoreWorker::IncomingFile::place(int targetFolder, const std::string& fileName, bool& existed)
{
    existed = false;
    if (name.empty()) {
        if (::linkat(AT_FDCWD, readablePath().c_str(), targetFolder, fileName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
        // An earlier copy of the object is there: the new one gets a temporary name first and then
        // takes the copy's place at once, so that the name always holds a whole file.
        const std::string temporary = newTempName();
        if (::linkat(AT_FDCWD, readablePath().c_str(), folderFd, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        name = temporary;
    }
    int moved = ::renameat2(folderFd, name.c_str(), targetFolder, fileName.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EEXIST || errno == EINVAL)) {  // EINVAL: the file system cannot tell
        existed = errno == EEXIST || ::faccessat(targetFolder, fileName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
        moved = ::renameat(folderFd, name.c_str(), targetFolder, fileName.c_str());
    }
    if (moved != 0) return false;
    name.clear();  // the file is the object's now
    return true;
}

void StoreWorker::IncomingFile::discard()
{
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!name.empty()) ::unlinkat(folderFd, name.c_str(), 0);
    name.clear();
}

OFCondition StoreWorker::nextFragment(DUL_PDV& pdv)
{
    if (DUL_NextPDV(&association_->DULassociation, &pdv).good()) return EC_Normal;
    const int timeout = static_cast<int>(getConfig().getDIMSETimeout());
    OFCondition cond = DUL_ReadPDVs(&association_->DULassociation, nullptr, DUL_BLOCK, timeout);
    if (cond != DUL_PDATAPDUARRIVED) {
        if (cond == DUL_PEERREQUESTEDRELEASE || cond == DUL_PEERABORTEDASSOCIATION) return cond;
        return makeDcmnetSubCondition(DIMSEC_READPDVFAILED, OF_error, "DIMSE Read PDV failed", cond);
    }
    cond = DUL_NextPDV(&association_->DULassociation, &pdv);
    if (cond.bad()) return makeDcmnetSubCondition(DIMSEC_READPDVFAILED, OF_error, "DIMSE Read PDV failed", cond);
    return EC_Normal;
}

bool StoreWorker::roomLeft() const
{
    const ServiceLimits& limits = context_->limits;
    // The disk the object is written to: the one of the folder it was opened in.
    if (freeBytes(folderFd_) < limits.freeSpaceReserve) return false;
    for (const auto& place : limits.reserveAlsoOn)
        if (freeBytes(place) < limits.freeSpaceReserve) return false;
    return true;
}

OFCondition StoreWorker::receiveDataset(const DcmPresentationContextInfo& presInfo, const T_DIMSE_C_StoreRQ& request,
                                        IncomingFile& incoming, Uint16& refusal, bool& answered)
{
    refusal = 0;
    refusalReason_ = 0;
    refusalError_ = 0;
    answered = false;
    if (!association_) return DIMSE_ILLEGALASSOCIATION;
    // The file: DCMTK's meta information for the object the request names, then the dataset as it
    // comes (the dataset must name the same object, see checkAndProcessSTORERequest).
    const std::vector<char> meta =
        metaHeader(trimmedUid(request.AffectedSOPClassUID), trimmedUid(request.AffectedSOPInstanceUID),
                   presInfo.acceptedTransferSyntax.c_str());
    // The receive folder is never made again here. Without the run's mark (its disk pulled,
    // unmounted or not mounted yet, the folder removed, another disk at its place) it takes no
    // object until it is back: what is answered Success is where the department looks for it. The
    // file is made in the folder that carries the mark, through the descriptor the mark was read by.
    const FolderMark::Opened folder = context_->mark.open();
    folderFd_ = folder.fd;
    const int openError = folder.fd < 0 ? 0 : incoming.open(folder.fd, context_->folder) ? 0 : errno;
    // No file to take it: the dataset is read and dropped, and the object refused.
    if (folder.fd < 0) {
        refusal = refuseFor(folder.refusal, folder.error);
    } else if (incoming.fd < 0) {
        refusal = refuseFor(FERROLINK_REFUSED_CANNOT_WRITE, openError != 0 ? openError : EIO);
    } else if (const int e = writeAll(incoming.fd, meta.data(), meta.size())) {
        incoming.discard();
        refusal = refuseFor(FERROLINK_REFUSED_WRITE_FAILED, e);
    }
    incoming.datasetStart = static_cast<off_t>(meta.size());

    // Once refused, the object's space is given back at once; one too large for the limits is
    // answered at once as well, while its rest is read and dropped.
    FileSink sink(incoming.fd, buffer_);
    const auto refuse = [&](Uint16 status, bool now) -> OFCondition {
        sink.drop();
        incoming.discard();
        refusal = status;
        if (!now) return EC_Normal;
        answered = true;
        return sendSTOREResponse(presInfo.presentationContextID, request, status);
    };
    const ServiceLimits& limits = context_->limits;
    std::uint64_t received = 0;
    std::uint64_t roomCheckedAt = 0;
    bool roomChecked = false;
    for (bool last = false; !last;) {
        DUL_PDV pdv{};
        OFCondition cond = nextFragment(pdv);
        if (cond.bad()) return cond;
        if (pdv.pdvType != DUL_DATASETPDV) return DIMSE_UNEXPECTEDPDVTYPE;
        // The dataset must come in the presentation context of its command.
        if (pdv.presentationContextID != presInfo.presentationContextID) return DIMSE_BADDATA;
        last = pdv.lastPDV;
        if (refusal != 0) continue;
        received += pdv.fragmentLength;
        // A fragment of odd length cannot hold whole elements.
        if (pdv.fragmentLength % 2 != 0) {
            cond = refuse(STATUS_STORE_Error_CannotUnderstand, false);
        } else if (received > limits.largestObject) {
            cond = refuse(refuseFor(FERROLINK_REFUSED_TOO_LARGE, 0), true);
        } else {
            sink.write(pdv.data, pdv.fragmentLength);
            if (sink.error() != 0) {
                cond = refuse(refuseFor(FERROLINK_REFUSED_WRITE_FAILED, sink.error()), true);
            } else if (!roomChecked || received - roomCheckedAt >= kWriteBuffer) {
                roomChecked = true;
                roomCheckedAt = received;
                if (!roomLeft()) cond = refuse(refuseFor(FERROLINK_REFUSED_NO_ROOM, 0), true);
            }
        }
        if (cond.bad()) return cond;
    }
    if (refusal != 0) return EC_Normal;
    sink.flush();
    if (sink.error() != 0) {
        refuse(refuseFor(FERROLINK_REFUSED_WRITE_FAILED, sink.error()), false);
        return EC_Normal;
    }
    const off_t end = ::lseek(incoming.fd, 0, SEEK_END);
    if (end < 0) {
        refuse(refuseFor(FERROLINK_REFUSED_WRITE_FAILED, errno), false);
        return EC_Normal;
    }
    incoming.end = end;
    // Start writing the file out now: its blocks are on their way before it gets its name,
    // and the sync before the answer has less left to wait for.
    ::sync_file_range(incoming.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return EC_Normal;
}

Uint16 StoreWorker::checkAndProcessSTORERequest(const T_DIMSE_C_StoreRQ& request, IncomingFile& incoming,
                                                const OFString& transferSyntaxUid)
{
    const E_TransferSyntax xfer = DcmXfer(transferSyntaxUid.c_str()).getXfer();
    // A dataset that does not parse to its end (cut short, a length past its end, a sequence or
    // item never closed) is refused: its file could not be read. A file of ours that cannot be
    // read back is the disk's failure, not the object's: the peer sends it again.
    int readError = 0;
    if (!datasetIsWhole(incoming.fd, incoming.datasetStart, incoming.end, encodingOf(xfer), &readError))
        return readError != 0 ? refuseFor(FERROLINK_REFUSED_WRITE_FAILED, readError)
                              : STATUS_STORE_Error_CannotUnderstand;
    DcmFileFormat file;
    if (!readHeader(incoming.readablePath(), file)) {
        if (const int e = readBackError(incoming.readablePath())) return refuseFor(FERROLINK_REFUSED_WRITE_FAILED, e);
        return STATUS_STORE_Error_CannotUnderstand;
    }
    DcmDataset& header = *file.getDataset();
    const std::string sopUid = uidOf(header, DCM_SOPInstanceUID);
    if (sopUid.empty() || uidOf(header, DCM_StudyInstanceUID).empty() || uidOf(header, DCM_SeriesInstanceUID).empty())
        return STATUS_STORE_Error_CannotUnderstand;
    const AttributeStrings attributes = readAttributes(header, transferSyntaxUid.c_str());
    // The meta information names the object the request named; a dataset that names itself
    // otherwise (a UID longer than a request can carry) gets its own in a file made anew.
    const std::string sopClass = uidOf(header, DCM_SOPClassUID);
    if (sopUid != trimmedUid(request.AffectedSOPInstanceUID) || sopClass != trimmedUid(request.AffectedSOPClassUID)) {
        if (const int e = renewMeta(incoming, metaHeader(sopClass, sopUid, transferSyntaxUid.c_str())))
            return refuseFor(FERROLINK_REFUSED_WRITE_FAILED, e);
    }

    // The file's bytes go to stable storage before it takes its name, so that a power cut never
    // leaves a short file under an object's name, nor one in place of a stored copy it replaces.
    fileSyncer_.start([fd = incoming.fd] { return syncFile(fd, false); });
    struct SyncWait {
        JobThread& syncer;
        bool waited = false;
        int wait() { return waited ? 0 : (waited = true, syncer.wait()); }
        ~SyncWait() { wait(); }  // the syncer uses the file until it is done
    } fileSync{fileSyncer_};

    const auto finalPath = receivePath(context_->folder, attributes[FERROLINK_MODALITY],
                                       attributes[FERROLINK_PATIENT_ID], attributes[FERROLINK_SERIES_NUMBER],
                                       attributes[FERROLINK_SOP_INSTANCE_UID]);
    if (!finalPath) return STATUS_STORE_Error_CannotUnderstand;
    const auto parts = imagePathParts(attributes[FERROLINK_MODALITY], attributes[FERROLINK_PATIENT_ID],
                                      attributes[FERROLINK_SERIES_NUMBER], attributes[FERROLINK_SOP_INSTANCE_UID]);
    const std::string fileName = parts[3] + ".dcm";

    // One object at a time per SOP Instance UID: each copy is placed and recorded whole, in turn.
    PathLockGuard objectLock(context_->pathLocks, sopUid);
    const ObjectFolders folders(folderFd_, context_->folder, parts);
    if (folders.error() != 0) return refuseFor(FERROLINK_REFUSED_CANNOT_WRITE, folders.error());

    DicomAttributeTable table{};
    for (std::size_t i = 0; i < attributes.size(); ++i) table.entry[i] = attributes[i].c_str();
    ReceivedFileNotice notice{};
    notice.attributes = &table;
    copyFileName(finalPath->string(), notice.fileName);
    notice.threadNumber = threadNumber();
    std::memcpy(notice.callingAeTitle, callingAe_, sizeof callingAe_);

    // An object the host may have recorded already (sent again, or corrected into another place)
    // gets a note that its copy is to be named, on stable storage beside its bytes, with its row's
    // revision now (see PlacementNotes.h): a start after a run that ended between the copy's name
    // and its row has the row follow the copy while the row is still at that revision. The note
    // is emptied once the object is answered. An object of which nothing is recorded needs none: a
    // start that finds its copy without a row records it.
    int32_t placing = FERROLINK_PLACING_UNKNOWN;
    try {
        const int32_t asked = FERROLINK_STATUS_PLACING;
        placing = context_->callback(&asked, &notice);
    } catch (...) {
        placing = FERROLINK_PLACING_UNKNOWN;
    }
    const bool noted = placing != FERROLINK_PLACING_NOT_RECORDED;
    int noteError = 0;
    if (noted) {
        folderSyncer_.start([&] {
            heldNote_ = context_->noteSlots.note(folderFd_, context_->folder, *finalPath, identityOf(incoming.fd),
                                                 placing, &noteError);
            return noteError;
        });
    }
    const int dataError = fileSync.wait();
    if (noted) folderSyncer_.wait();
    if (dataError != 0) return refuseFor(FERROLINK_REFUSED_WRITE_FAILED, dataError);
    if (noteError != 0) return refuseFor(FERROLINK_REFUSED_CANNOT_WRITE, noteError);

    // Into its place, whole: the name appears only once every byte is on stable storage.
    bool existed = false;
    const bool nameless = incoming.name.empty();
    if (!incoming.place(folders.series(), fileName, existed)) return refuseFor(FERROLINK_REFUSED_CANNOT_WRITE, errno);
    // A file that had no name has a new link count to write as well.
    if (nameless) {
        fileSync.waited = false;
        fileSyncer_.start([fd = incoming.fd] { return syncFile(fd, true); });
    }

    // Its name and any new folder go to stable storage while the notice is recorded.
    folderSyncer_.start([&folders] { return folders.sync(); });

    const int32_t stored = FERROLINK_STATUS_STORED;

    int32_t recorded = 1;
    try {
        recorded = context_->callback(&stored, &notice);
    } catch (...) {
        recorded = 1;
    }
    const int fileError = fileSync.wait();
    const int folderError = folderSyncer_.wait();
    const int syncError = fileError != 0 ? fileError : folderError;
    if (recorded != 0) {
        // Not recorded: the peer sends again. A file that was there before may belong to a record,
        // and the note stays until the next start has its row follow the copy now in its place.
        if (existed) keepNote_ = true;
        else ::unlinkat(folders.series(), fileName.c_str(), 0);
        return STATUS_STORE_Refused_OutOfResources;
    }
    // Recorded, but its name is not known to be on stable storage: the peer sends it again.
    if (syncError != 0) return refuseFor(FERROLINK_REFUSED_WRITE_FAILED, syncError);
    return STATUS_STORE_Success;
}

void StoreWorker::noticeRefusal(const T_DIMSE_C_StoreRQ* request)
{
    const std::string sopClass = request ? trimmedUid(request->AffectedSOPClassUID) : "";
    const std::string sopUid = request ? trimmedUid(request->AffectedSOPInstanceUID) : "";
    DicomAttributeTable table{};
    table.entry[FERROLINK_SOP_CLASS_UID] = sopClass.c_str();
    table.entry[FERROLINK_SOP_INSTANCE_UID] = sopUid.c_str();
    ReceivedFileNotice notice{};
    notice.attributes = &table;
    notice.threadNumber = threadNumber();
    std::memcpy(notice.callingAeTitle, callingAe_, sizeof callingAe_);
    notice.refusal = refusalReason_;
    notice.systemError = refusalError_;
    const int32_t refused = FERROLINK_STATUS_REFUSED;
    try {
        context_->callback(&refused, &notice);
    } catch (...) {
    }
}

Uint16 StoreWorker::refuseFor(int32_t reason, int error)
{
    refusalReason_ = reason;
    refusalError_ = error;
    return STATUS_STORE_Refused_OutOfResources;
}

int StoreWorker::renewMeta(IncomingFile& incoming, const std::vector<char>& meta)
{
    IncomingFile renewed;
    if (!renewed.open(folderFd_, context_->folder)) return errno != 0 ? errno : EIO;
    if (const int e = writeAll(renewed.fd, meta.data(), meta.size())) {
        renewed.discard();
        return e;
    }
    renewed.datasetStart = static_cast<off_t>(meta.size());
    loff_t from = incoming.datasetStart;
    for (off_t left = incoming.end - incoming.datasetStart; left > 0;) {
        const ssize_t n = ::copy_file_range(incoming.fd, &from, renewed.fd, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            renewed.discard();
            return e;
        }
        left -= n;
    }
    renewed.end = renewed.datasetStart + (incoming.end - incoming.datasetStart);
    incoming.discard();
    incoming = renewed;
    renewed.name.clear();
    renewed.fd = -1;
    return 0;
}

bool readStoredObject(const std::string& file, AttributeStrings& attributes)
{
    try {
        // Preamble, "DICM", then (0002,0000) UL: the length of the rest of the meta information.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        unsigned char head[DCM_PreambleLen + 16];
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const bool headRead = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
        const unsigned char groupLength[] = {0x02, 0x00, 0x00, 0x00, 'U', 'L', 0x04, 0x00};
        bool whole = headRead && std::memcmp(head + DCM_PreambleLen, "DICM", 4) == 0
                     && std::memcmp(head + DCM_PreambleLen + 4, groupLength, sizeof groupLength) == 0;
        DcmFileFormat stored;
        if (whole) {
            const unsigned char* v = head + DCM_PreambleLen + 12;
            const off_t datasetStart = off_t(sizeof head) + (off_t(v[0]) | off_t(v[1]) << 8 | off_t(v[2]) << 16
                                                             | off_t(v[3]) << 24);
            whole = readHeader(file, stored);
            OFString syntax;
            if (whole) stored.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntax);
            whole = whole && datasetIsWhole(fd, datasetStart, end, encodingOf(DcmXfer(syntax.c_str()).getXfer()));
            if (whole) attributes = readAttributes(*stored.getDataset(), syntax.c_str());
        }
        ::close(fd);
        return whole && !attributes[FERROLINK_SOP_INSTANCE_UID].empty()
               && !attributes[FERROLINK_STUDY_INSTANCE_UID].empty()
               && !attributes[FERROLINK_SERIES_INSTANCE_UID].empty();
    } catch (...) {
        return false;
    }
}

void removeLeftoverFiles(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (hasPrefixAndSuffix(it->path().filename().string(), kTempPrefix, kTempSuffix)) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

}  // namespace ferrolink
