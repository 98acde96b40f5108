// The receive folder known by what it holds: a mark at its top (a small hidden file holding a
// random id), made when receiving first starts there and copied along whenever the folder is
// copied. A run receives into the folder only while the folder at its path carries the run's mark:
// never into what stands in its place while its disk is not there (the empty mount point, the
// system disk below it) or into another disk mounted at its place, and the same disk back at its
// place is received into again whatever device it comes back as.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrolink {

// The mark's file name, at the top of the receive folder.
inline constexpr char kFolderMarkName[] = ".receive-folder-id";

class FolderMark {
public:
    // At the start of a run, for folder (absolute, normal). receivedInto: images were received
    // into it before (the host's record). A folder never received into is made when missing and
    // marked, as is one received into that holds files without a mark (by an earlier version).
    // A folder received into that is missing or empty (the empty mount point of a disk not there)
    // is neither made nor marked: the run waits for it (see open). Returns 0, or the error for
    // which the folder could not be made.
    int start(const std::filesystem::path& folder, bool receivedInto);
    // Whether the folder carries the run's mark now (known at the start or since).
    bool ready() const;

    // The receive folder for one object: a descriptor of the folder that carries the run's mark,
    // open for the caller to make the object's file in and to close once the object is done. A
    // run that has no mark yet takes the one it finds (or marks a folder that holds files without
    // one); a folder made again on the disk it was on is marked again. fd -1 when the folder is
    // not there, with why (FERROLINK_REFUSED_*) and the system's error behind a refusal for writing.
    struct Opened {
        int fd = -1;
        int32_t refusal = 0;
        int error = 0;
    };
    Opened open();
    // Whether the receive folder's path still names the folder of fd, one that open gave.
    bool stillAt(int fd) const;

private:
    // What tells a folder from one at the same place on another disk that came as the same device
    // (a disk plugged in as the last one was): its device and inode, its birth time and its file
    // system's id where the file system gives them.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t bornSeconds = 0;
        std::uint32_t bornNanoseconds = 0;
        std::uint64_t fileSystem = 0;
        bool operator==(const Identity&) const = default;
    };

    static std::optional<Identity> identityOf(const std::filesystem::path& folder);
    // Why the missing folder is not there; the caller holds mutex_.
    int32_t missingReason();
    // Notes the folders above the receive folder on its disk, now that its mark was found on
    // device; the caller holds mutex_.
    void noteFoldersAbove(dev_t device);
    // Whether folder, of identity id, is one of the folders above the receive folder on its disk:
    // one noted, or one on its device that is not the top of a file system; the caller holds mutex_.
    bool isAboveOnItsDisk(const std::filesystem::path& folder, const Identity& id) const;

    std::filesystem::path folder_;
    bool adoptEmpty_ = false;  // never received into: an empty folder without a mark is marked too
    mutable std::mutex mutex_;
    std::optional<std::string> expected_;  // the run's mark; none until one is found or made
    std::optional<dev_t> device_;     // the folder's device when its mark was last found
    std::optional<dev_t> candidate_;  // a run without a mark yet: the device a folder removed by hand lay on
    std::vector<std::pair<std::filesystem::path, Identity>> above_;  // the folders above it on its disk
};

}  // namespace ferrolink
