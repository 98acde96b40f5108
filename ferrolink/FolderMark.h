// The receive folder known by what it holds: a mark at its top (a small hidden file holding a
// random id), copied along whenever the folder is copied. The host remembers the mark of the folder
// it took into use; a run receives only into the folder at the receive folder's path while that
// folder carries the remembered mark. So nothing is stored in what stands in its place while its
// disk is not there (the empty mount point), nor in another disk, a folder made there anew or a
// copy with another mark; the same disk back at its place, on whatever device, is received into
// again. Another folder is taken into use only on purpose (takeIntoUse).
#pragma once

#include "ServiceLimits.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ferrolink {

// The mark's file name, at the top of the receive folder.
inline constexpr char kFolderMarkName[] = ".receive-folder-id";

// What the top of a folder holds as its mark.
struct FolderMarkRead {
    enum State { None, Marked, Damaged } state = None;  // Damaged: a mark file that holds no mark
    std::string id;                                      // when Marked
    int error = 0;  // the system's error when the folder or its mark could not be read
};

// The mark of the folder open as dirfd, read as a regular file only (never through a link, never
// from a FIFO or a device, never waiting).
FolderMarkRead readMarkAt(int dirfd);
// The same for the folder at path.
FERROLINK_INTERNAL_API FolderMarkRead readFolderMark(const std::filesystem::path& folder);

// Whether the folder at path carries the mark id now.
FERROLINK_INTERNAL_API bool carriesMark(const std::filesystem::path& folder, const std::string& id);

// Takes the folder at path (there) into use: keeps the mark it carries, marks it otherwise, on
// stable storage. Returns 0 and the mark's id in *id, or the system's error.
FERROLINK_INTERNAL_API int takeIntoUse(const std::filesystem::path& folder, std::string* id);

// The top of the file system the folder (there) is on; empty when it cannot be told.
FERROLINK_INTERNAL_API std::filesystem::path diskTopOf(const std::filesystem::path& folder);

class FolderMark {
public:
    // For a run receiving into folder (absolute, normal) while it carries mark, the id the host
    // remembers (empty: no folder was taken into use there, and every object is refused). diskTop:
    // the top of the disk the folder was on when taken into use (empty: not known), which tells a
    // disk that is not there from a folder removed from its disk.
    void start(const std::filesystem::path& folder, std::string mark, std::filesystem::path diskTop);
    // Whether the folder at the path carries the run's mark now.
    bool ready() const;

    // The receive folder for one object: a descriptor of the folder at the path, which carries the
    // run's mark, for the caller to make the object's file in and to close once the object is done.
    // fd -1 when it does not, with why (FERROLINK_REFUSED_*) and the system's error behind a refusal
    // for writing.
    struct Opened {
        int fd = -1;
        int32_t refusal = 0;
        int error = 0;
    };
    Opened open() const;

private:
    // Whether the disk the folder was taken into use on is mounted now.
    bool diskThere() const;

    std::filesystem::path folder_;
    std::string mark_;
    std::filesystem::path diskTop_;
};

}  // namespace ferrolink
