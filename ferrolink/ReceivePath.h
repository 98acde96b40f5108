// Naming of received files: <dir>/<Modality>/<PatientID>/<SeriesNumber>/<file name>.dcm, where the
// file name is made from the SOP Instance UID (see imageFileName) and dir is the receive folder the
// image was stored under. The one place that turns what is recorded of an image into its file: the
// storage service names the file with it, and every reader and deleter finds it again with it.
#pragma once

#include <sys/types.h>

#include <array>
#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolink {

// Longest component in bytes (cut at a UTF-8 character boundary); keeps names below NAME_MAX.
inline constexpr std::size_t kMaxPathPartBytes = 200;

// One path component made safe from a received value: separators ('/', '\'), NUL and other
// control characters become '_', surrounding blanks are trimmed, "." and ".." and an empty
// result become "_", and the result is cut to kMaxPathPartBytes. Never fails.
std::string safePathPart(std::string_view part);

// The file name (without ".dcm") of the object with this SOP Instance UID. A UID in the standard's
// form (digits and dots, starting with a digit, at most 64 characters) is its own name; any other
// UID gets its safe form, shortened, leading dots made '_', with '~' and a hash of the whole UID
// as it came, so that two different UIDs never share a name, no such name is ever a UID of the
// standard's form, and no name starts with '.'.
std::string imageFileName(std::string_view sopInstanceUid);

// The four components of an image's place below the receive folder, the last without ".dcm":
// Modality, PatientID, SeriesNumber and the file name, each from the image's own recorded value.
std::array<std::string, 4> imagePathParts(std::string_view modality, std::string_view patientId,
                                          std::string_view seriesNumber, std::string_view sopInstanceUid);

// The image's key as the study trees hold it: the four parts joined with '\'.
std::string imageKey(std::string_view modality, std::string_view patientId, std::string_view seriesNumber,
                     std::string_view sopInstanceUid);

// True when path, taken lexically after normalisation, lies strictly below dir.
bool isInsideFolder(const std::filesystem::path& dir, const std::filesystem::path& path);

// The file of one received object below dir: dir, the four parts, ".dcm".
// Returns std::nullopt when dir is empty or the joined path would not stay below dir.
std::optional<std::filesystem::path> receivePath(const std::filesystem::path& dir,
                                                 std::string_view modality,
                                                 std::string_view patientId,
                                                 std::string_view seriesNumber,
                                                 std::string_view sopInstanceUid);

// The receive folder a setting (section "input", key "dir") names: a relative setting lies in
// programFolder, an absolute one stays as it is. Empty for a setting that is empty or blank.
std::filesystem::path receiveFolder(const std::filesystem::path& programFolder, std::string_view setting);

// Where a recorded image is: the receive folder it was stored under and its file there.
struct ImageFile {
    std::filesystem::path folder;
    std::filesystem::path file;
};

// The file of a recorded image: below the folder it was stored under (recordedSetting, taken as
// receiveFolder takes a setting) or, for a row that recorded none, below currentFolder, the folder
// set now; the file named by receivePath. Returns std::nullopt where receivePath does.
std::optional<ImageFile> recordedImageFile(const std::filesystem::path& programFolder,
                                           std::string_view recordedSetting,
                                           const std::filesystem::path& currentFolder,
                                           std::string_view modality, std::string_view patientId,
                                           std::string_view seriesNumber, std::string_view sopInstanceUid);

// A file on disk, whatever the path that names it: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file path names, symbolic links followed; std::nullopt when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Whether a and b name one file on disk, however each is spelt ("./dicom", a symbolic link to the
// folder, "../<program folder>/dicom", trailing separators): true when they do, false when they
// name two files, std::nullopt when either names none. Every decision "the same file" or "another
// copy" is taken by it.
std::optional<bool> sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Puts what the open file or folder fd holds on stable storage; 0 or the error.
int syncDescriptor(int fd);

// Puts the entry of the folder open as dirfd, in its parent, on stable storage; 0 or the error.
int syncParent(int dirfd);

// Puts folder's entries on stable storage; 0 or the error.
int syncFolder(const std::filesystem::path& folder);

// Puts a file's name on stable storage: its folder's entries and each folder's entry in its
// parent, up to root (root's own entries included). 0 or the first error.
int syncFileName(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace ferrolink
