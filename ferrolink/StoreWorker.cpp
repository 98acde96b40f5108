// C-STORE handling of one association on a worker thread.
#include "StoreWorker.h"

#include "ReceivePath.h"
#include "ReceivedAttributes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcwcache.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/diutil.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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

// Objects up to this size are encoded in memory and written with one call; larger ones are
// streamed to the file.
constexpr Uint32 kEncodeInMemoryLimit = 4u << 20;
// Room for the meta header and group lengths beyond the dataset's own length.
constexpr std::size_t kHeaderRoom = 64 * 1024;

// Writes bytes to a new file at path; exclusive: only when no file is there. Returns 0, or the
// error number; a file it created and could not fill is removed.
int writeNewFile(const std::filesystem::path& path, const char* bytes, std::size_t size, bool exclusive)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

// A small object encoded as a DICOM file (meta header and dataset, explicit lengths, group
// lengths recalculated, no padding) in the transfer syntax it was received in.
struct EncodedFile {
    std::vector<char> buffer;
    const char* data = nullptr;
    std::size_t size = 0;
};

// Encodes the object in memory; false when it is too large for that (it is streamed instead).
bool encodeInMemory(DcmFileFormat& file, E_TransferSyntax xfer, EncodedFile& out, OFCondition& cond)
{
    const Uint32 length = file.getDataset()->getLength(xfer, EET_ExplicitLength);
    if (length > kEncodeInMemoryLimit) return false;
    out.buffer.resize(length + kHeaderRoom);
    DcmOutputBufferStream stream(out.buffer.data(), out.buffer.size());
    DcmWriteCache cache;
    file.transferInit();
    cond = file.write(stream, xfer, EET_ExplicitLength, &cache, EGL_recalcGL, EPD_withoutPadding, 0, 0, 0,
                      EWM_fileformat);
    file.transferEnd();
    if (cond == EC_StreamNotifyClient) return false;  // larger than it said
    if (cond.good()) {
        stream.flush();
        void* data = nullptr;
        offile_off_t size = 0;
        stream.flushBuffer(data, size);
        out.data = static_cast<const char*>(data);
        out.size = static_cast<std::size_t>(size);
    }
    return true;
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
    DcmDataset* dataset = nullptr;
    OFCondition cond = receiveSTORERequest(request, presInfo.presentationContextID, dataset);
    if (cond.bad()) {
        delete dataset;
        return cond;
    }
    // The file format takes the dataset over without copying it; it is freed only after the
    // response has gone out (freeing a large object takes time the peer need not wait for).
    DcmFileFormat file(dataset, OFFalse);
    Uint16 status = STATUS_STORE_Refused_OutOfResources;
    try {
        status = checkAndProcessSTORERequest(file, presInfo.acceptedTransferSyntax);
    } catch (...) {
        status = STATUS_STORE_Refused_OutOfResources;
    }
    cond = sendSTOREResponse(presInfo.presentationContextID, request, status);
    // After a stop, the association ends (is aborted) once its current object is answered.
    if (cond.good() && context_->stop.load()) return makeOFCondition(OFM_dcmnet, 1100, OF_error, "Service stopped");
    return cond;
}

Uint16 StoreWorker::checkAndProcessSTORERequest(DcmFileFormat& file, const OFString& transferSyntaxUid)
{
    DcmDataset* dataset = file.getDataset();
    const std::string sopUid = uidOf(*dataset, DCM_SOPInstanceUID);
    if (sopUid.empty() || uidOf(*dataset, DCM_StudyInstanceUID).empty()
        || uidOf(*dataset, DCM_SeriesInstanceUID).empty())
        return STATUS_STORE_Error_CannotUnderstand;

    const AttributeStrings attributes = readAttributes(*dataset, transferSyntaxUid.c_str());
    const auto finalPath = receivePath(context_->folder, attributes[FERROLINK_MODALITY],
                                       attributes[FERROLINK_PATIENT_ID], attributes[FERROLINK_SERIES_NUMBER],
                                       attributes[FERROLINK_SOP_INSTANCE_UID]);
    if (!finalPath) return STATUS_STORE_Error_CannotUnderstand;

    PathLockGuard pathLock(context_->pathLocks, finalPath->string());
    const E_TransferSyntax xfer = DcmXfer(transferSyntaxUid.c_str()).getXfer();
    EncodedFile encoded;
    OFCondition encodedCond;
    const bool inMemory = encodeInMemory(file, xfer, encoded, encodedCond);
    if (inMemory && encodedCond.bad()) return STATUS_STORE_Refused_OutOfResources;
    std::error_code ec;
    // Most objects go to a folder that exists; it is created only when a write finds it missing.
    const auto withFolder = [&](const auto& write) {
        int error = write();
        if (error == ENOENT) {
            std::filesystem::create_directories(finalPath->parent_path(), ec);
            if (!ec) error = write();
        }
        return error;
    };

    // A small object that is new goes straight to its place; a larger one, or one that replaces
    // an earlier copy, is written to a temporary name and renamed into place.
    bool placed = false;
    if (inMemory) {
        const int error =
            withFolder([&] { return writeNewFile(*finalPath, encoded.data, encoded.size, /*exclusive=*/true); });
        if (error != 0 && error != EEXIST) return STATUS_STORE_Refused_OutOfResources;
        placed = error == 0;
    }
    bool existed = false;
    if (!placed) {
        const auto temp = tempNameFor(*finalPath);
        const int error = withFolder([&] {
            if (inMemory) return writeNewFile(temp, encoded.data, encoded.size, /*exclusive=*/false);
            const OFCondition c = file.saveFile(temp.c_str(), xfer, EET_ExplicitLength, EGL_recalcGL,
                                                EPD_withoutPadding, 0, 0, EWM_fileformat);
            if (c.good()) return 0;
            std::error_code removed;
            std::filesystem::remove(temp, removed);
            return std::filesystem::exists(finalPath->parent_path(), removed) ? EIO : ENOENT;
        });
        if (error != 0) return STATUS_STORE_Refused_OutOfResources;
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
