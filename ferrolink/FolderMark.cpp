// The receive folder's mark: read, made and checked through a descriptor of the folder.
#include "FolderMark.h"

#include "ReceivePath.h"
#include "ferrolink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace ferrolink {

namespace {

// A mark is 32 hexadecimal digits and a line break; anything longer is no mark.
constexpr std::size_t kMarkDigits = 32;
constexpr std::size_t kLongestMarkFile = 64;
// Where a new mark is written before it takes its name, so that a mark is always whole.
constexpr char kNewMarkName[] = ".receive-folder-id.new";

bool isMarkId(const std::string& text)
{
    if (text.size() != kMarkDigits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A new random id, in hex.
std::string newMarkId()
{
    unsigned char bytes[kMarkDigits / 2];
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
    char hex[kMarkDigits + 1];
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return hex;
}

// Puts the mark id into the folder open as dirfd, in place of whatever file holds its name, whole
// and on stable storage; 0 or the error.
int writeMark(int dirfd, const std::string& id)
{
    ::unlinkat(dirfd, kNewMarkName, 0);  // left by a run that ended while marking
    const int fd = ::openat(dirfd, kNewMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const std::string text = id + "\n";
    int error = 0;
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) error = errno != 0 ? errno : EIO;
    if (error == 0) error = syncDescriptor(fd);
    ::close(fd);
    if (error == 0 && ::renameat(dirfd, kNewMarkName, dirfd, kFolderMarkName) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(dirfd, kNewMarkName, 0);
        return error;
    }
    if (const int e = syncDescriptor(dirfd)) return e;
    // The folder's own name too: it may have been made a moment ago.
    return syncParent(dirfd);
}

// Whether a file system is mounted at path now (a folder that is not there: none).
bool isMountTop(const std::filesystem::path& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st) != 0) return false;
    if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // A kernel that does not say: the top of a file system is on another device than its parent.
    struct stat self {}, parent {};
    return ::stat(path.c_str(), &self) == 0 && ::stat((path / "..").c_str(), &parent) == 0
           && (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino);
}

}  // namespace

FolderMarkRead readMarkAt(int dirfd)
{
    FolderMarkRead read;
    // A link, a FIFO or a device under the mark's name is no mark, and is never waited on.
    const int fd = ::openat(dirfd, kFolderMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return read;
        read.state = errno == ELOOP || errno == ENXIO ? FolderMarkRead::Damaged : FolderMarkRead::None;
        if (read.state == FolderMarkRead::None) read.error = errno;
        return read;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        read.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        read.state = FolderMarkRead::Damaged;
    } else {
        char buffer[kLongestMarkFile + 1];
        ssize_t n;
        do n = ::read(fd, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            read.error = errno;
        } else if (std::size_t(n) > kLongestMarkFile) {
            read.state = FolderMarkRead::Damaged;
        } else {
            std::string text(buffer, std::size_t(n));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
            read.state = isMarkId(text) ? FolderMarkRead::Marked : FolderMarkRead::Damaged;
            if (read.state == FolderMarkRead::Marked) read.id = std::move(text);
        }
    }
    ::close(fd);
    return read;
}

FolderMarkRead readFolderMark(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {FolderMarkRead::None, {}, errno};
    FolderMarkRead read = readMarkAt(fd);
    ::close(fd);
    return read;
}

bool carriesMark(const std::filesystem::path& folder, const std::string& id)
{
    const FolderMarkRead read = readFolderMark(folder);
    return !id.empty() && read.error == 0 && read.state == FolderMarkRead::Marked && read.id == id;
}

int takeIntoUse(const std::filesystem::path& folder, std::string* id)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const FolderMarkRead read = readMarkAt(fd);
    int error = read.error;
    std::string mark = read.id;
    if (error == 0 && read.state != FolderMarkRead::Marked) {
        mark = newMarkId();
        error = writeMark(fd, mark);
    }
    ::close(fd);
    if (error == 0 && id) *id = mark;
    return error;
}

std::filesystem::path diskTopOf(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(folder, ec);
    if (ec) return {};
    for (;; path = path.parent_path()) {
        if (isMountTop(path) || path == path.parent_path()) return path;
    }
}

void FolderMark::start(const std::filesystem::path& folder, std::string mark, std::filesystem::path diskTop)
{
    folder_ = folder;
    mark_ = std::move(mark);
    diskTop_ = std::move(diskTop);
}

bool FolderMark::ready() const
{
    return carriesMark(folder_, mark_);
}

FolderMark::Opened FolderMark::open() const
{
    if (mark_.empty()) return {-1, FERROLINK_REFUSED_NOT_IN_USE, 0};
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {-1, diskThere() ? FERROLINK_REFUSED_FOLDER_GONE : FERROLINK_REFUSED_DISK_GONE, 0};
        // A file in its place, or a folder that cannot be entered, takes no file.
        return {-1, FERROLINK_REFUSED_CANNOT_WRITE, error};
    }
    const FolderMarkRead read = readMarkAt(fd);
    if (read.error == 0 && read.state == FolderMarkRead::Marked && read.id == mark_) return {fd};
    ::close(fd);
    if (read.error != 0) return {-1, FERROLINK_REFUSED_CANNOT_WRITE, read.error};
    // Whatever stands at the folder's place while its disk is not there (the empty mount point,
    // folders left below it) is the disk not there.
    if (!diskThere()) return {-1, FERROLINK_REFUSED_DISK_GONE, 0};
    return {-1, read.state == FolderMarkRead::None ? FERROLINK_REFUSED_UNMARKED : FERROLINK_REFUSED_MARK_CHANGED, 0};
}

bool FolderMark::diskThere() const
{
    return diskTop_.empty() || diskTop_ == diskTop_.root_path() || isMountTop(diskTop_);
}

}  // namespace ferrolink
