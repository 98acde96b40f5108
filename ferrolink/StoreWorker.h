// Serves one association: Verification and C-STORE of every storage class, file first, then the notice.
#pragma once

#include "JobThread.h"
#include "StoreService.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scpthrd.h>

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrolink {

struct PeerSlot;

class StoreWorker : public DcmThreadSCP {
public:
    // slot: the place of the association's connection (null outside a service).
    explicit StoreWorker(std::shared_ptr<RunContext> context, std::shared_ptr<PeerSlot> slot = {});
    // The association this worker serves; its datasets are read from it as they come.
    void setAssociation(T_ASC_Association* association) { association_ = association; }

protected:
    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override;
    OFCondition negotiateAssociation() override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;
    // Tells the callback of an association aborted for its command (see PeerConnection).
    void notifyAssociationTermination() override;

private:
    // The file an object is received into: without a name, or under a temporary one at the top of
    // the receive folder where the file system cannot make nameless files, until it is stored.
    struct IncomingFile {
        int folderFd = -1;            // the receive folder it is made in (not owned)
        std::filesystem::path folder;  // that folder's path, for readers without /proc
        std::string name;             // its temporary name there; empty when it has none or has its place
        int fd = -1;
        off_t datasetStart = 0;  // after the meta information
        off_t end = 0;
        // Makes a new file to receive into in the folder open as folderFd (at folder); false when
        // none can be made.
        bool open(int folderFd, const std::filesystem::path& folder);
        // A name that opens the file, for readers that take a name.
        std::string readablePath() const;
        // Gives the file the name fileName in the folder open as targetFolder, in place of any file
        // there; sets existed when there was one. The caller has the file's bytes and its note
        // (NoteSlots) on stable storage first.
        bool place(int targetFolder, const std::string& fileName, bool& existed);
        // Closes the file and removes it unless it has its place.
        void discard();
    };

    // Receives the dataset of a C-STORE request into a new temporary file as it comes, after the
    // meta information, through a bounded buffer. Sets refusal to the status of an object refused
    // as it came (its file is gone and the rest of it read and dropped); one refused for its size,
    // the disk's room or a failed write is answered at once, and answered is set. A bad result
    // ends the association.
    OFCondition receiveDataset(const DcmPresentationContextInfo& presInfo, const T_DIMSE_C_StoreRQ& request,
                               IncomingFile& incoming, Uint16& refusal, bool& answered);
    // The next dataset fragment of the association, reading a new PDU when none is left.
    OFCondition nextFragment(DUL_PDV& pdv);
    // Whether every file system the service keeps room on still has its reserve free.
    bool roomLeft() const;
    // Checks, stores and hands on one received object; returns the DIMSE status of the response.
    Uint16 checkAndProcessSTORERequest(const T_DIMSE_C_StoreRQ& request, IncomingFile& incoming,
                                       const OFString& transferSyntaxUid);

    // Keeps why the object is refused (FERROLINK_REFUSED_..., and the system's error number behind
    // it) for noticeRefusal; returns the status of the refusal.
    Uint16 refuseFor(int32_t reason, int error);
    // Tells the callback of the object refused for the reason kept by refuseFor; without a request,
    // of the association.
    void noticeRefusal(const T_DIMSE_C_StoreRQ* request);
    // Replaces the incoming file by one with this meta information and the same dataset; 0 or the
    // error.
    int renewMeta(IncomingFile& incoming, const std::vector<char>& meta);

    std::shared_ptr<RunContext> context_;
    std::shared_ptr<PeerSlot> slot_;
    T_ASC_Parameters* params_ = nullptr;  // of the association being negotiated
    char callingAe_[17] = {};             // the peer's AE title, without padding
    T_ASC_Association* association_ = nullptr;
    std::vector<char> buffer_;  // of the dataset being written
    int folderFd_ = -1;         // the receive folder, open while an object is received into it
    NoteSlots::Slot heldNote_;  // the note of the object being stored, until it is answered
    bool keepNote_ = false;     // left for the next start: the copy took a file's place unrecorded
    int32_t refusalReason_ = 0;  // of the object being received; 0 while none
    int refusalError_ = 0;
    JobThread fileSyncer_;    // the file's sync, while the notice is recorded
    JobThread folderSyncer_;  // its folder's (and any new folder's entry) at the same time
};

// Removes the temporary files that a run ended by a crash left at the top of folder.
void removeLeftoverFiles(const std::filesystem::path& folder);

}  // namespace ferrolink
