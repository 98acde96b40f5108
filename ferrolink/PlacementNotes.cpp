// Writing and taking up the notes of copies to be named and of rows to move.
#include "PlacementNotes.h"

#include <fcntl.h>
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
// Longest note read back: a place, an identity, a path and two tokens.
constexpr std::size_t kLongestNote = 8192;

std::atomic<unsigned long> noteCounter{0};

std::filesystem::path newNoteName(const std::filesystem::path& folder, const char* prefix)
{
    return folder / (prefix + std::to_string(::getpid()) + "-" + std::to_string(::syscall(SYS_gettid)) + "-"
                     + std::to_string(++noteCounter) + kNoteSuffix);
}

std::string identityText(const FileIdentity& id)
{
    return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::string noteText(const std::filesystem::path& folder, const std::filesystem::path& target,
                     const std::optional<FileIdentity>& identity, const std::filesystem::path& earlier,
                     const std::vector<int32_t>& tokens)
{
    std::string text = target.lexically_normal().lexically_relative(folder.lexically_normal()).string();
    text += '\0';
    if (identity) text += identityText(*identity);
    text += '\0';
    text += earlier.string();
    text += '\0';
    for (std::size_t i = 0; i < tokens.size(); ++i) text += (i ? "," : "") + std::to_string(tokens[i]);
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
    bool tokened = false;  // the note says which rows it holds for
    std::vector<int32_t> tokens;
};

std::optional<Note> readNote(const std::filesystem::path& root, const std::filesystem::path& name)
{
    const std::string fileName = name.filename().string();
    const bool slot = fileName.starts_with(kSlotPrefix);
    if ((!slot && !fileName.starts_with(kMovePrefix)) || !fileName.ends_with(kNoteSuffix)
        || fileName.size() <= std::strlen(slot ? kSlotPrefix : kMovePrefix) + std::strlen(kNoteSuffix))
        return std::nullopt;
    std::string text(kLongestNote, '\0');
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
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
    // A token field that does not read holds for no row.
    note.tokened = !field[3].empty();
    for (std::size_t from = 0; note.tokened && from <= field[3].size();) {
        const std::size_t to = std::min(field[3].find(',', from), field[3].size());
        int32_t token = 0;
        const auto [end, error] = std::from_chars(field[3].data() + from, field[3].data() + to, token);
        if (error == std::errc() && end == field[3].data() + to && token > 0) note.tokens.push_back(token);
        from = to + 1;
    }
    return note;
}

}  // namespace

NoteSlots::~NoteSlots()
{
    for (const Slot& slot : free_) ::unlink(slot.path.c_str());
}

NoteSlots::Slot NoteSlots::note(const std::filesystem::path& folder, const std::filesystem::path& target,
                                const std::optional<FileIdentity>& identity, int32_t token, int* error)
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
    if (!slot.path.empty()) slot.fd = ::open(slot.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const bool fresh = slot.fd < 0;
    if (fresh) {
        slot.path = newNoteName(folder, kSlotPrefix);
        slot.fd = ::open(slot.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (slot.fd < 0) {
            *error = errno;
            return {};
        }
    }
    std::vector<int32_t> tokens;
    if (token > 0) tokens.push_back(token);
    int e = putNote(slot.fd, noteText(folder, target, identity, {}, tokens));
    if (e == 0 && fresh) e = syncFolder(folder);
    if (e != 0) {
        ::close(slot.fd);
        ::unlink(slot.path.c_str());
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
                                    const std::vector<int32_t>& tokens)
{
    if (!isInsideFolder(folder, target)) return {};
    const std::filesystem::path note = newNoteName(folder, kMovePrefix);
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    bool written = putNote(fd, noteText(folder, target, identity, earlier, tokens)) == 0;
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
        // The row changed since the note was written (another copy was recorded, the object was
        // deleted): the note's copy is not the newest any more, and stays where it lies.
        if (holds && note.tokened) {
            const auto token = host.rowToken(attributes[FERROLINK_SOP_INSTANCE_UID]);
            if (!token) return false;
            holds = std::find(note.tokens.begin(), note.tokens.end(), *token) != note.tokens.end();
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
