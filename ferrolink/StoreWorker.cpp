// C-STORE handling of one association on a worker thread.
#include "StoreWorker.h"

#include "ReceivePath.h"
#include "ReceivedAttributes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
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

std::string uidOf(DcmDataset& dataset, const DcmTagKey& tag)
{
    OFString value;
    if (dataset.findAndGetOFString(tag, value).bad()) return {};
    std::string s(value.c_str());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

int32_t threadNumber()
{
    thread_local const auto tid = static_cast<int32_t>(::syscall(SYS_gettid));
    return tid;
}

std::atomic<unsigned long> tempCounter{0};

std::filesystem::path tempNameFor(const std::filesystem::path& final)
{
    return final.parent_path()
           / ("." + final.filename().string() + "." + std::to_string(threadNumber()) + "-"
              + std::to_string(++tempCounter) + ".part");
}

void copyFileName(const std::string& path, char (&out)[256])
{
    std::size_t n = std::min(path.size(), sizeof out - 1);
    while (n > 0 && n < path.size() && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}

// Writes head and then body to a new file at path; exclusive: only when no file is there.
// Returns 0, or the error number; a file it created and could not fill is removed.
int writeNewFile(const std::filesystem::path& path, const std::vector<char>& head, const std::vector<char>& body,
                 bool exclusive)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
    iovec* part = parts;
    int left = 2;
    int error = 0;
    while (left > 0) {
        if (part->iov_len == 0) {
            ++part;
            --left;
            continue;
        }
        const ssize_t n = ::writev(fd, part, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        // Skip what was written.
        std::size_t done = static_cast<std::size_t>(n);
        while (left > 0 && done >= part->iov_len) {
            done -= part->iov_len;
            ++part;
            --left;
        }
        if (left > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

// Collects what a stream writes, in memory.
class MemorySink : public DcmConsumer {
public:
    explicit MemorySink(std::vector<char>& bytes) : bytes_(bytes) {}
    OFBool good() const override { return OFTrue; }
    OFCondition status() const override { return EC_Normal; }
    OFBool isFlushed() const override { return OFTrue; }
    offile_off_t avail() const override { return std::numeric_limits<offile_off_t>::max() / 2; }
    offile_off_t write(const void* buf, offile_off_t length) override
    {
        const char* b = static_cast<const char*>(buf);
        bytes_.insert(bytes_.end(), b, b + length);
        return length;
    }
    void flush() override {}

private:
    std::vector<char>& bytes_;
};

class MemoryOutputStream : public DcmOutputStream {
public:
    explicit MemoryOutputStream(MemorySink& sink) : DcmOutputStream(&sink) {}
};

// The attributes before the pixel data of a dataset as received; false when they do not parse.
bool readHeader(const std::vector<char>& dataset, E_TransferSyntax xfer, DcmDataset& header)
{
    DcmInputBufferStream in;
    in.setBuffer(dataset.data(), static_cast<offile_off_t>(dataset.size()));
    in.setEos();
    header.transferInit();
    const OFCondition cond = header.readUntilTag(in, xfer, EGL_noChange, DCM_MaxReadLength, DCM_PixelData);
    header.transferEnd();
    in.releaseBuffer();
    return cond.good();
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

StoreWorker::StoreWorker(std::shared_ptr<RunContext> context) : context_(std::move(context))
{
    DcmSCPConfig& cfg = getConfig();
    cfg.setAETitle(context_->aeTitle.c_str());
    cfg.setProgressNotificationMode(OFFalse);
    // Blocking reads, as storescp: a silent peer still ends after the socket receive timeout (60 s).
    cfg.setDIMSEBlockingMode(DIMSE_BLOCKING);
    cfg.setACSETimeout(30);
}

void StoreWorker::notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction)
{
    // The parameters belong to the association this worker owns; negotiation fills them in.
    params_ = const_cast<T_ASC_Parameters*>(&params);
    DcmThreadSCP::notifyAssociationRequest(params, desiredAction);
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
    // The dataset as it came, in a buffer kept for the association's next object (a fresh one
    // would have to be grown, and its memory faulted in, for every object).
    std::vector<char>& dataset = dataset_;
    dataset.clear();
    OFCondition cond = receiveDataset(presInfo.presentationContextID, dataset);
    if (cond.bad()) return cond;
    Uint16 status = STATUS_STORE_Refused_OutOfResources;
    try {
        status = checkAndProcessSTORERequest(dataset, presInfo.acceptedTransferSyntax);
    } catch (...) {
        status = STATUS_STORE_Refused_OutOfResources;
    }
    cond = sendSTOREResponse(presInfo.presentationContextID, request, status);
    // After a stop, the association ends (is aborted) once its current object is answered.
    if (cond.good() && context_->stop.load()) return makeOFCondition(OFM_dcmnet, 1100, OF_error, "Service stopped");
    return cond;
}

OFCondition StoreWorker::receiveDataset(T_ASC_PresentationContextID presentationContext, std::vector<char>& dataset)
{
    if (!association_) return DIMSE_ILLEGALASSOCIATION;
    MemorySink sink(dataset);
    MemoryOutputStream stream(sink);
    T_ASC_PresentationContextID received = 0;
    const DcmSCPConfig& cfg = getConfig();
    OFCondition cond = DIMSE_receiveDataSetInFile(association_, cfg.getDIMSEBlockingMode(),
                                                  static_cast<int>(cfg.getDIMSETimeout()), &received, &stream,
                                                  nullptr, nullptr);
    // The dataset must come in the presentation context of its command.
    if (cond.good() && received != presentationContext) cond = DIMSE_BADDATA;
    return cond;
}

Uint16 StoreWorker::checkAndProcessSTORERequest(const std::vector<char>& dataset, const OFString& transferSyntaxUid)
{
    const E_TransferSyntax xfer = DcmXfer(transferSyntaxUid.c_str()).getXfer();
    DcmDataset header;
    if (!readHeader(dataset, xfer, header)) return STATUS_STORE_Error_CannotUnderstand;
    const std::string sopUid = uidOf(header, DCM_SOPInstanceUID);
    if (sopUid.empty() || uidOf(header, DCM_StudyInstanceUID).empty() || uidOf(header, DCM_SeriesInstanceUID).empty())
        return STATUS_STORE_Error_CannotUnderstand;

    const AttributeStrings attributes = readAttributes(header, transferSyntaxUid.c_str());
    const auto finalPath = receivePath(context_->folder, attributes[FERROLINK_MODALITY],
                                       attributes[FERROLINK_PATIENT_ID], attributes[FERROLINK_SERIES_NUMBER],
                                       attributes[FERROLINK_SOP_INSTANCE_UID]);
    if (!finalPath) return STATUS_STORE_Error_CannotUnderstand;

    // The file: DCMTK's meta information, then the dataset as it came.
    const std::vector<char> meta = metaHeader(uidOf(header, DCM_SOPClassUID), sopUid, transferSyntaxUid.c_str());

    PathLockGuard pathLock(context_->pathLocks, finalPath->string());
    std::error_code ec;
    // Most objects go to a folder that exists; it is created only when a write finds it missing.
    const auto write = [&](const std::filesystem::path& path, bool exclusive) {
        int error = writeNewFile(path, meta, dataset, exclusive);
        if (error == ENOENT) {
            std::filesystem::create_directories(finalPath->parent_path(), ec);
            if (!ec) error = writeNewFile(path, meta, dataset, exclusive);
        }
        return error;
    };

    // A new object goes straight to its place; one that replaces an earlier copy is written to
    // a temporary name and renamed over it, so the earlier copy stays whole until then.
    const int error = write(*finalPath, /*exclusive=*/true);
    if (error != 0 && error != EEXIST) return STATUS_STORE_Refused_OutOfResources;
    bool existed = false;
    if (error == EEXIST) {
        const auto temp = tempNameFor(*finalPath);
        if (write(temp, /*exclusive=*/false) != 0) return STATUS_STORE_Refused_OutOfResources;
        // Put the file in place; note whether it replaces an earlier copy of the same object.
        int moved = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, finalPath->c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EEXIST || errno == EINVAL)) {  // EINVAL: the file system cannot tell
            existed = errno == EEXIST || std::filesystem::exists(*finalPath, ec);
            moved = ::rename(temp.c_str(), finalPath->c_str());
        }
        if (moved != 0) {
            std::filesystem::remove(temp, ec);
            return STATUS_STORE_Refused_OutOfResources;
        }
    }

    DicomAttributeTable table{};
    for (std::size_t i = 0; i < attributes.size(); ++i) table.entry[i] = attributes[i].c_str();
    ReceivedFileNotice notice{};
    notice.attributes = &table;
    copyFileName(finalPath->string(), notice.fileName);
    notice.threadNumber = threadNumber();
    const int32_t stored = FERROLINK_STATUS_STORED;

    int32_t recorded = 1;
    try {
        recorded = context_->callback(&stored, &notice);
    } catch (...) {
        recorded = 1;
    }
    if (recorded != 0) {
        // Not recorded: the peer sends again. A file that was there before may belong to a record.
        if (!existed) std::filesystem::remove(*finalPath, ec);
        return STATUS_STORE_Refused_OutOfResources;
    }
    return STATUS_STORE_Success;
}

}  // namespace ferrolink
