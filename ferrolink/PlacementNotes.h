// The notes that keep a copy and its object's row together across a run that ends between them.
//
// A note lies at the top of the receive folder the copy is in, where no received object is ever
// stored (objects lie four folders down). It is on stable storage before the copy is named (the
// storage service, for an object that may be recorded, in a slot used again from object to
// object), or before a row moves from an earlier copy in another place to the new one (the host
// that records). It is emptied or removed once the row has followed and any earlier copy is gone.
// A run that ends in between leaves it, and the next start takes up exactly what it names, while
// the object's row is exactly as it was when the note was written (see NoteHost::rowRevision).
//
// A note holds, separated by NUL:
//   the copy's place relative to the folder;
//   the copy's identity ("device:inode"; empty in a note of an older version that lacks it);
//   the earlier copy's path, in a note of a row's move only;
//   the revisions of the row the note holds for: "rev:" and, separated by ',', the revisions the
//   row had when the note was written (for a move, the row's before and after it), or "rev:none"
//   for an object whose row could not be looked up then. A note that names no revision (written by
//   an older version) is taken as the latter: it acts only for an object that has no row at all.
#pragma once

#include "ReceivePath.h"
#include "ReceivedAttributes.h"
#include "ServiceLimits.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ferrolink {

// The notes that a copy is to be named, each in a file of its own at the top of the receive
// folder, used again from object to object: a note costs one data sync, and a folder sync only
// when its file is new.
class NoteSlots {
public:
    struct Slot {
        int fd = -1;  // open while the slot is in use
        std::filesystem::path path;  // in the folder of the run that made it
        std::string name;
    };
    NoteSlots() = default;
    NoteSlots(const NoteSlots&) = delete;
    NoteSlots& operator=(const NoteSlots&) = delete;
    ~NoteSlots();  // removes the slots not in use
    // A slot in folder (open as folderFd) holding, on stable storage, the note that target, the
    // file of this identity, is to be named while the row is at revision (the host's answer to
    // FERROLINK_STATUS_PLACING; below 1: the row could not be looked up, and the note holds only
    // while there is none); fd -1 and *error when it could not be written.
    Slot note(int folderFd, const std::filesystem::path& folder, const std::filesystem::path& target,
              const std::optional<FileIdentity>& identity, int32_t revision, int* error);
    // Empties the slot for the next object: nothing of its copy is left to take up.
    void release(Slot slot);
    // Leaves the slot's note for the next start to take up; the slot is not used again.
    static void keep(Slot slot);

private:
    std::mutex mutex_;
    std::vector<Slot> free_;
};

// Writes, on stable storage, a note at the top of folder that the row of target's object (target
// below folder, the file of this identity) is to move there from the earlier copy (another place),
// while the row is at one of revisions: the row's before the move and after it. Returns the
// note's name, to be removed once the row has followed and the earlier copy is gone; empty when it
// could not be written.
FERROLINK_INTERNAL_API std::filesystem::path writeMoveNote(const std::filesystem::path& folder,
                                                           const std::filesystem::path& target,
                                                           const std::optional<FileIdentity>& identity,
                                                           const std::filesystem::path& earlier,
                                                           const std::vector<int32_t>& revisions);

// The host's half of the notes: what its row of an object says now, and the row's follow.
class FERROLINK_INTERNAL_API NoteHost {
public:
    // The revision of the row of the object with this SOP Instance UID as it is now (as the host
    // answers FERROLINK_STATUS_PLACING): another after every write of the row, never one the row
    // had before; FERROLINK_PLACING_NOT_RECORDED when there is none; std::nullopt when that cannot
    // be told now.
    virtual std::optional<int32_t> rowRevision(const std::string& sopInstanceUid) = 0;
    // Has the object's row follow the copy a note names, a whole stored object with these
    // attributes in the folder whose notes are taken up. True once that is done, or once the host
    // keeps the copy unrecorded on purpose; false when it cannot be done now (the database busy).
    virtual bool recordCopy(const AttributeStrings& attributes) = 0;

protected:
    ~NoteHost() = default;
};

// Takes up the notes a run left in folder, one after another, the notes of a move first: a note
// whose copy is still the file it was written for, and whose row is still at a revision the note
// names (or, for a note that names none, an object that has no row), has host record the copy;
// then the earlier copy the note names goes, where it is another file of the same name, and the
// note is forgotten. A note that no longer holds (its copy gone or replaced, unreadable, or its row
// written since) is forgotten, its copy left where it lies. Nothing a note does not name is
// touched; a note is read only from a regular file. Stops at the first note that cannot be
// finished now and returns false: that note and those after it stay. Call before the service
// starts on folder.
FERROLINK_INTERNAL_API bool finishNotes(const std::filesystem::path& folder, NoteHost& host);

}  // namespace ferrolink
