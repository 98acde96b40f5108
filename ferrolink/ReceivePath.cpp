// Naming and sanitising of received-file paths, shared by the service and every reader.
#include "ReceivePath.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ferrolink {

namespace {

// Spaces only: safePathPart has turned tabs and other control characters into '_' before it trims.
bool isBlank(char c) { return c == ' '; }

// Cuts s to at most max bytes without splitting a UTF-8 sequence.
void cutAtCharBoundary(std::string& s, std::size_t max)
{
    if (s.size() <= max) return;
    // When s[max] is a continuation byte, the cut moves back to the lead byte and drops the whole
    // character. "aé" is 3 bytes, so max 2 leaves "a".
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
}

// Digits and dots, at most 64 characters, as the standard writes a UID (which starts with a digit).
bool isStandardUid(std::string_view uid)
{
    return !uid.empty() && uid.size() <= 64 && uid.front() != '.'
           && std::all_of(uid.begin(), uid.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// How much of the safe form a hashed name keeps, and the hash's length in bytes.
constexpr std::size_t kHashedPrefixBytes = 160;
// Gives 20 hex digits, so a hashed name has at most 160 + 1 + 20 = 181 bytes before ".dcm".
constexpr std::size_t kNameHashBytes = 10;

}  // namespace

// Different values can share a result: "a/b" and "a_b" both become "a_b".
std::string safePathPart(std::string_view part)
{
    std::string out;
    out.reserve(part.size());
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            out.push_back('_');
        else
            out.push_back(c);
    }
    std::size_t begin = 0;
    while (begin < out.size() && isBlank(out[begin])) ++begin;
    std::size_t end = out.size();
    while (end > begin && isBlank(out[end - 1])) --end;
    out = out.substr(begin, end - begin);
    // The cut can leave a blank at the new end, so the end is trimmed once more.
    cutAtCharBoundary(out, kMaxPathPartBytes);
    while (!out.empty() && isBlank(out.back())) out.pop_back();
    // Tested last, since trimming can uncover these names: " .. " has become "..".
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

// '~' marks the hashed form and cannot occur in a standard UID, so the two kinds of name stay
// apart. "1.2" keeps its name, while "1.2 " with a trailing blank becomes "1.2~" and 20 hex
// digits.
std::string imageFileName(std::string_view sopInstanceUid)
{
    if (isStandardUid(sopInstanceUid)) return std::string(sopInstanceUid);
    std::string name = safePathPart(sopInstanceUid);
    cutAtCharBoundary(name, kHashedPrefixBytes);
    // Never a hidden file.
    for (std::size_t i = 0; i < name.size() && name[i] == '.'; ++i) name[i] = '_';
    unsigned char hash[kNameHashBytes];
    // Hashes the UID as received, not its safe form, because replacing, trimming and cutting can
    // make different UIDs look alike.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(sopInstanceUid.data()),
                       sopInstanceUid.size(), nullptr, 0);
    // One byte more than the digits, for the terminating NUL that sodium_bin2hex writes.
    char hex[2 * kNameHashBytes + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return name + "~" + hex;
}

std::array<std::string, 4> imagePathParts(std::string_view modality, std::string_view patientId,
                                          std::string_view seriesNumber, std::string_view sopInstanceUid)
{
    return {safePathPart(modality), safePathPart(patientId), safePathPart(seriesNumber),
            imageFileName(sopInstanceUid)};
}

std::string imageKey(std::string_view modality, std::string_view patientId, std::string_view seriesNumber,
                     std::string_view sopInstanceUid)
{
    const auto parts = imagePathParts(modality, patientId, seriesNumber, sopInstanceUid);
    // No part can contain '\', which safePathPart replaces, so the key splits back into exactly
    // four.
    return parts[0] + '\\' + parts[1] + '\\' + parts[2] + '\\' + parts[3];
}

// Works on the spelling alone: nothing need exist on disk, and symbolic links are not resolved.
bool isInsideFolder(const std::filesystem::path& dir, const std::filesystem::path& path)
{
    if (dir.empty()) return false;
    const auto base = dir.lexically_normal();
    // A relative path is taken from dir, not from the working directory. With dir "/in",
    // "a/../../x" becomes "/x", which is "../x" relative to dir and is refused.
    const auto full = (path.is_absolute() ? path : base / path).lexically_normal();
    const auto rel = full.lexically_relative(base);
    if (rel.empty() || rel == ".") return false;
    // Compares the whole first component, so a name that merely starts with two dots, such as
    // "..a", still counts as inside.
    return *rel.begin() != "..";
}

std::optional<std::filesystem::path> receivePath(const std::filesystem::path& dir,
                                                 std::string_view modality,
                                                 std::string_view patientId,
                                                 std::string_view seriesNumber,
                                                 std::string_view sopInstanceUid)
{
    if (dir.empty()) return std::nullopt;
    const auto parts = imagePathParts(modality, patientId, seriesNumber, sopInstanceUid);
    // Joining an absolute part would discard everything before it; the parts hold no '/', so each
    // adds just one level.
    auto path = dir / parts[0] / parts[1] / parts[2] / (parts[3] + ".dcm");
    if (!isInsideFolder(dir, path)) return std::nullopt;
    return path;
}

std::filesystem::path receiveFolder(const std::filesystem::path& programFolder, std::string_view setting)
{
    if (std::all_of(setting.begin(), setting.end(), isBlank)) return {};
    const std::filesystem::path folder(setting);
    // Without a program folder a relative setting stays relative, and so depends on the working
    // directory.
    if (folder.is_absolute() || programFolder.empty()) return folder;
    return programFolder / folder;
}

std::optional<ImageFile> recordedImageFile(const std::filesystem::path& programFolder,
                                           std::string_view recordedSetting,
                                           const std::filesystem::path& currentFolder,
                                           std::string_view modality, std::string_view patientId,
                                           std::string_view seriesNumber, std::string_view sopInstanceUid)
{
    // Only an empty recorded setting falls back to currentFolder. One made of blanks yields an
    // empty folder, and receivePath then returns std::nullopt.
    const std::filesystem::path folder =
        recordedSetting.empty() ? currentFolder : receiveFolder(programFolder, recordedSetting);
    auto file = receivePath(folder, modality, patientId, seriesNumber, sopInstanceUid);
    if (!file) return std::nullopt;
    return ImageFile{folder, std::move(*file)};
}

// Any failure of stat gives std::nullopt, a folder that may not be searched as well as a missing
// file.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// Callers must tell "different" from "unknown": compare with false, as finishNotes does before it
// removes an earlier copy, since a bare negation is true for std::nullopt only.
std::optional<bool> sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const auto first = fileIdentity(a);
    const auto second = first ? fileIdentity(b) : std::nullopt;
    if (!second) return std::nullopt;
    return *first == *second;
}

int syncDescriptor(int fd)
{
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int syncParent(int dirfd)
{
    // ".." is looked up from the open descriptor, so this is the folder's real parent even when it
    // was opened through a symbolic link.
    const int parent = ::openat(dirfd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return errno;
    // Keeps the error as a value, because the close that follows may change errno.
    const int error = syncDescriptor(parent);
    ::close(parent);
    return error;
}

int syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = syncDescriptor(fd);
    ::close(fd);
    return error;
}

// A new folder's name is an entry of its parent, so each level has to be synced too. For root /in
// and file /in/CT/7/1/x.dcm that is /in/CT/7/1, /in/CT/7, /in/CT and /in, deepest first.
int syncFileName(const std::filesystem::path& file, const std::filesystem::path& root)
{
    if (!isInsideFolder(root, file)) return EINVAL;
    std::filesystem::path top = root.lexically_normal();
    // Normalising keeps a trailing separator. "/in/" would never equal the "/in" reached by the
    // walk, which would then climb on past root.
    if (!top.has_filename()) top = top.parent_path();
    for (std::filesystem::path f = file.lexically_normal().parent_path();; f = f.parent_path()) {
        if (const int e = syncFolder(f)) return e;
        // The second test ends the walk where a path is its own parent, as "/" is, so it cannot
        // loop forever.
        if (f == top || f == f.parent_path()) return 0;
    }
}

}  // namespace ferrolink
