// The receive folder's mark: found, made and checked through a descriptor of the folder.
#include "FolderMark.h"

#include "ferrolink.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace ferrolink {

namespace {

// The mark is read up to this many bytes; ours are much shorter.
constexpr std::size_t kLongestMark = 128;
// Where a new mark is written before it takes its name, so that a mark is always whole.
constexpr char kNewMarkName[] = ".receive-folder-id.new";

// The mark of the folder open as dirfd into mark (unset when it has none): 0, or the error.
int readMark(int dirfd, std::optional<std::string>& mark)
{
    mark.reset();
    const int fd = ::openat(dirfd, kFolderMarkName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    char buffer[kLongestMark];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    if (error != 0) return error;
    std::string text(buffer, std::size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    mark = std::move(text);
    return 0;
}

// A new random id, in hex.
std::string newMarkId()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += std::size_t(n);
        } else if (errno != EINTR) {
            // No random source: the time and the process still tell two folders apart.
            const auto t = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^ ::getpid();
            for (std::size_t i = got; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (8 * (i % 8)));
            break;
        }
    }
    char hex[2 * sizeof bytes + 1];
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return hex;
}

// Puts the mark id into the folder open as dirfd, whole and on stable storage; 0 or the error.
int writeMark(int dirfd, const std::string& id)
{
    ::unlinkat(dirfd, kNewMarkName, 0);  // left by a run that ended while marking
    const int fd = ::openat(dirfd, kNewMarkName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const std::string text = id + "\n";
    int error = 0;
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) error = errno != 0 ? errno : EIO;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (error == 0) {
        int rc = ::renameat2(dirfd, kNewMarkName, dirfd, kFolderMarkName, RENAME_NOREPLACE);
        // A file system that cannot tell: no other writer of the mark runs in this process.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            rc = ::renameat(dirfd, kNewMarkName, dirfd, kFolderMarkName);
        if (rc != 0) error = errno;
    }
    if (error != 0) {
        ::unlinkat(dirfd, kNewMarkName, 0);
        return error;
    }
    if (::fsync(dirfd) != 0) return errno;
    // The folder's own name too: it may have been made by hand a moment ago.
    const int parent = ::openat(dirfd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return errno;
    error = ::fsync(parent) == 0 ? 0 : errno;
    ::close(parent);
    return error;
}

// Whether the folder open as dirfd holds nothing; false when it cannot be read.
bool isEmpty(int dirfd)
{
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool isEmpty(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool empty = isEmpty(fd);
    ::close(fd);
    return empty;
}

// Whether the folder (on device) is the top of a file system mounted there.
bool isMountRoot(const std::filesystem::path& folder, dev_t device)
{
    struct stat parent {};
    return ::stat((folder / "..").c_str(), &parent) == 0 && parent.st_dev != device;
}

}  // namespace

std::optional<FolderMark::Identity> FolderMark::identityOf(const std::filesystem::path& folder)
{
    struct statx st {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
    FolderMark::Identity id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = st.stx_ino;
    if (st.stx_mask & STATX_BTIME) {
        id.bornSeconds = st.stx_btime.tv_sec;
        id.bornNanoseconds = st.stx_btime.tv_nsec;
    }
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) == 0) {
        static_assert(sizeof id.fileSystem == sizeof fs.f_fsid);
        std::memcpy(&id.fileSystem, &fs.f_fsid, sizeof id.fileSystem);
    }
    return id;
}

int FolderMark::start(const std::filesystem::path& folder, bool receivedInto)
{
    folder_ = folder;
    adoptEmpty_ = !receivedInto;
    {
        std::lock_guard lock(mutex_);
        expected_.reset();
        device_.reset();
        candidate_.reset();
    }
    // Made here, at the start, and never while receiving; and never once images were received
    // into it: it would lie on whatever disk is under its name then.
    if (!receivedInto) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (ec) return ec.value();
        if (!std::filesystem::is_directory(folder_, ec)) return ENOTDIR;
    }
    const Opened opened = open();
    if (opened.fd >= 0) ::close(opened.fd);
    return 0;
}

bool FolderMark::ready() const
{
    std::lock_guard lock(mutex_);
    return expected_.has_value();
}

FolderMark::Opened FolderMark::open()
{
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A file in its place, or a folder that cannot be entered, takes no file.
        if (error != ENOENT) return {-1, FERROLINK_REFUSED_CANNOT_WRITE, error};
        std::lock_guard lock(mutex_);
        return {-1, missingReason(), 0};
    }
    std::optional<std::string> mark;
    struct stat st {};
    int error = readMark(fd, mark);
    if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return {-1, FERROLINK_REFUSED_CANNOT_WRITE, error};
    }

    std::lock_guard lock(mutex_);
    int32_t reason = FERROLINK_REFUSED_OTHER_DISK;  // another receive folder, or a copy of one
    if (mark) {
        if (!expected_) expected_ = mark;
        if (*mark == *expected_) {
            if (device_ != st.st_dev) noteFoldersAbove(st.st_dev);
            return {fd};
        }
    } else {
        const bool empty = isEmpty(fd);
        const bool mountRoot = isMountRoot(folder_, st.st_dev);
        // Marked: the folder made again by hand where it was, on its disk; without a mark yet, one
        // that holds files (received into by an earlier version), one never received into, or one
        // made again where a folder removed by hand was.
        bool mayMark;
        if (expected_) {
            const auto parent = identityOf(folder_.parent_path());
            mayMark = empty && st.st_dev == device_ && !mountRoot && parent
                      && isAboveOnItsDisk(folder_.parent_path(), *parent);
        } else {
            mayMark = !empty || adoptEmpty_ || st.st_dev == candidate_;
        }
        if (mayMark) {
            const std::string id = expected_ ? *expected_ : newMarkId();
            if (const int e = writeMark(fd, id)) {
                ::close(fd);
                return {-1, FERROLINK_REFUSED_CANNOT_WRITE, e};
            }
            expected_ = id;
            noteFoldersAbove(st.st_dev);
            return {fd};
        }
        // Empty: the mount point of a disk not there, unless a disk is mounted at it.
        if (empty && !mountRoot) reason = FERROLINK_REFUSED_DISK_GONE;
    }
    ::close(fd);
    return {-1, reason, 0};
}

bool FolderMark::stillAt(int fd) const
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(folder_.c_str(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

int32_t FolderMark::missingReason()
{
    // The nearest folder above it that is there.
    std::filesystem::path above = folder_.parent_path();
    struct stat st {};
    while (::stat(above.c_str(), &st) != 0) {
        if (above == above.parent_path()) return FERROLINK_REFUSED_DISK_GONE;
        above = above.parent_path();
    }
    // Below a folder it lay below on its disk: removed by hand.
    const auto id = identityOf(above);
    if (device_ && id && isAboveOnItsDisk(above, *id)) return FERROLINK_REFUSED_FOLDER_GONE;
    // The top of another disk: mounted in place of the folder's.
    if (isMountRoot(above, st.st_dev)) return FERROLINK_REFUSED_OTHER_DISK;
    // Elsewhere, or empty (a mount point): the folder's disk is not there.
    if (device_ || isEmpty(above)) return FERROLINK_REFUSED_DISK_GONE;
    // Not seen in this run, below a folder that holds other things: removed by hand. A folder made
    // again there, on that disk, is taken.
    candidate_ = st.st_dev;
    return FERROLINK_REFUSED_FOLDER_GONE;
}

void FolderMark::noteFoldersAbove(dev_t device)
{
    device_ = device;
    above_.clear();
    // Up to the top of its file system; none when the folder is that top itself.
    for (std::filesystem::path folder = folder_.parent_path();; folder = folder.parent_path()) {
        const auto id = identityOf(folder);
        if (!id || id->device != device) break;
        above_.emplace_back(folder, *id);
        if (folder == folder.parent_path()) break;
    }
}

bool FolderMark::isAboveOnItsDisk(const std::filesystem::path& folder, const Identity& id) const
{
    for (const auto& [path, noted] : above_)
        if (path == folder) return noted == id;
    // One not noted (made again since): on its device, and not the top of another disk that came
    // as the same device.
    return device_ && id.device == *device_ && !isMountRoot(folder, id.device);
}

}  // namespace ferrolink
