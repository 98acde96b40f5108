// Writing and taking up the notes of copies to be named and of rows to move.
#include "PlacementNotes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace ferrolink {

namespace {

constexpr char kMovePrefix[] = ".replacing-";  // a row's move, written by the host
constexpr char kSlotPrefix[] = ".naming-";     // a copy to be named, written by the service
constexpr char kNoteSuffix[] = ".path";
// Longest note read back: a place, an identity, a path and two revisions.
constexpr std::size_t kLongestNote = 8192;
// The revisions field: the row's revisions, or none for a row that could not be looked up.
constexpr char kRevisions[] = "rev:";
constexpr char kNoRevision[] = "none";

std::atomic<unsigned long> noteCounter{0};

std::string newNoteName(const char* prefix)
{
    return prefix + std::to_string(::getpid()) + "-" + std::to_string(::syscall(SYS_gettid)) + "-"
           + std::to_string(++noteCounter) + kNoteSuffix;
}


std::string identityText(const FileIdentity& id)
{
    return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::string noteText(const std::filesystem::path& folder, const std::filesystem::path& target,
                     const std::optional<FileIdentity>& identity, const std::filesystem::path& earlier,
                     const std::vector<int32_t>& revisions)
{
    std::string text = target.lexically_normal().lexically_relative(folder.lexically_normal()).string();
    text += '\0';
    if (identity) text += identityText(*identity);
    text += '\0';
    text += earlier.string();
    text += '\0';
    text += kRevisions;
    if (revisions.empty()) text += kNoRevision;
    for (std::size_t i = 0; i < revisions.size(); ++i) text += (i ? "," : "") + std::to_string(revisions[i]);
    return text;
}

// Writes text over what the open note fd holds and puts it on stable storage; 0 or the error.
int putNote(int fd, const std::string& text)
{
    if (::pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) return errno != 0 ? errno : EIO;
    if (::ftruncate(fd, off_t(text.size())) != 0) return errno;
    int rc;
    do rc = ::fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

struct Note {
    std::filesystem::path name, file, earlier;
    std::string identity;
    std::vector<int32_t> revisions;  // none: the note holds only for an object without a row
};

// Opens a note as a regular file only, never waiting (a FIFO or a device under a note's name is
// no note); -1 when it is not one.
int openNote(int dirfd, const char* name, int flags)
{
    const int fd = ::openat(dirfd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<Note> readNote(const std::filesystem::path& root, const std::filesystem::path& name)
{
    const std::string fileName = name.filename().string();
    const bool slot = fileName.starts_with(kSlotPrefix);
    if ((!slot && !fileName.starts_with(kMovePrefix)) || !fileName.ends_with(kNoteSuffix)
        || fileName.size() <= std::strlen(slot ? kSlotPrefix : kMovePrefix) + std::strlen(kNoteSuffix))
        return std::nullopt;
    std::string text(kLongestNote, '\0');
    const int fd = openNote(AT_FDCWD, name.c_str(), O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
    if (fd >= 0) ::close(fd);
    text.resize(n > 0 ? std::size_t(n) : 0);
    std::string field[4];
    for (std::size_t i = 0, from = 0; i < 4 && from <= text.size(); ++i) {
        const std::size_t to = std::min(text.find('\0', from), text.size());
        field[i] = text.substr(from, to - from);
        from = to + 1;
    }
    Note note;
    note.name = name;
    note.file = field[0].empty() ? std::filesystem::path() : root / field[0];
    note.identity = field[1];
    // A slot, written over from object to object, never names an earlier copy.
    if (!slot) note.earlier = field[2];
    // Revisions that do not read, and a note of an older version, hold for no row.
    const std::string& field3 = field[3];
    if (field3.starts_with(kRevisions) && field3 != std::string(kRevisions) + kNoRevision) {
        for (std::size_t from = std::strlen(kRevisions); from <= field3.size();) {
            const std::size_t to = std::min(field3.find(',', from), field3.size());
            int32_t revision = 0;
            const auto [end, error] = std::from_chars(field3.data() + from, field3.data() + to, revision);
            if (error == std::errc() && end == field3.data() + to && revision > 0) note.revisions.push_back(revision);
            from = to + 1;
        }
    }
    return note;
}

}  // namespace

NoteSlots::~NoteSlots()
{
    for (const Slot& slot : free_) ::unlink(slot.path.c_str());
}

NoteSlots::Slot NoteSlots::note(int folderFd, const std::filesystem::path& folder, const std::filesystem::path& target,
                                const std::optional<FileIdentity>& identity, int32_t revision, int* error)
{
    Slot slot;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        }
    }
    // A free slot is kept by its name only, so that no file of the folder stays open between two
    // objects (the disk can be unmounted once the service is idle); one removed meanwhile is
    // made again.
    if (!slot.name.empty()) slot.fd = openNote(folderFd, slot.name.c_str(), O_RDWR);
    const bool fresh = slot.fd < 0;
    if (fresh) {
        slot.name = newNoteName(kSlotPrefix);
        slot.path = folder / slot.name;
        slot.fd = ::openat(folderFd, slot.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (slot.fd < 0) {
            *error = errno;
            return {};
        }
    }
    std::vector<int32_t> revisions;
    if (revision > 0) revisions.push_back(revision);
    int e = putNote(slot.fd, noteText(folder, target, identity, {}, revisions));
    if (e == 0 && fresh) e = syncDescriptor(folderFd);
    if (e != 0) {
        ::close(slot.fd);
        ::unlinkat(folderFd, slot.name.c_str(), 0);
        *error = e;
        return {};
    }
    *error = 0;
    return slot;
}

void NoteSlots::release(Slot slot)
{
    if (slot.fd < 0) return;
    const bool emptied = ::ftruncate(slot.fd, 0) == 0;
    ::close(slot.fd);
    if (!emptied) {
        ::unlink(slot.path.c_str());
        return;
    }
    slot.fd = -1;
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(slot));
}

void NoteSlots::keep(Slot slot)
{
    if (slot.fd >= 0) ::close(slot.fd);
}

std::filesystem::path writeMoveNote(const std::filesystem::path& folder, const std::filesystem::path& target,
                                    const std::optional<FileIdentity>& identity, const std::filesystem::path& earlier,
                                    const std::vector<int32_t>& revisions)
{
    if (!isInsideFolder(folder, target)) return {};
    const std::filesystem::path note = folder / newNoteName(kMovePrefix);
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    bool written = putNote(fd, noteText(folder, target, identity, earlier, revisions)) == 0;
    ::close(fd);
    written = written && syncFolder(folder) == 0;
    if (!written) {
        ::unlink(note.c_str());
        return {};
    }
    return note;
}

bool finishNotes(const std::filesystem::path& folder, NoteHost& host)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<Note> notes;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto note = readNote(folder, it->path())) notes.push_back(std::move(*note));
    // A row that moved away from an earlier copy is finished first, so that no older note can take
    // the row back to a copy that is to go; otherwise in the order of their names, every start alike.
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.name < b.name; });
    std::stable_partition(notes.begin(), notes.end(), [](const Note& n) { return !n.earlier.empty(); });
    for (const Note& note : notes) {
        std::error_code fileError;
        const auto id = fileIdentity(note.file);
        // The note is of the copy it names, not of another one that took its name since.
        bool holds = !note.file.empty() && isInsideFolder(folder, note.file)
                     && fs::is_regular_file(note.file, fileError) && id
                     && (note.identity.empty() || note.identity == identityText(*id));
        // Only a whole stored object is the service's; one that does not read is left to the pass
        // over the folder's files.
        AttributeStrings attributes;
        holds = holds && readStoredObject(note.file.string(), attributes);
        // The row written since the note was (another copy recorded, even at the same place, the
        // object deleted): the note's copy is not the newest any more, and stays where it lies.
        if (holds) {
            const auto revision = host.rowRevision(attributes[FERROLINK_SOP_INSTANCE_UID]);
            if (!revision) return false;
            holds = note.revisions.empty()
                        ? *revision == FERROLINK_PLACING_NOT_RECORDED
                        : std::find(note.revisions.begin(), note.revisions.end(), *revision) != note.revisions.end();
        }
        if (holds && !host.recordCopy(attributes)) return false;
        // The earlier copy of the same object, in another place: gone now that the row names the new one.
        if (holds && !note.earlier.empty() && note.earlier.filename() == note.file.filename()
            && sameFile(note.earlier, note.file) == false)
            fs::remove(note.earlier, fileError);
        ::unlink(note.name.c_str());
    }
    return true;
}

}  // namespace ferrolink
