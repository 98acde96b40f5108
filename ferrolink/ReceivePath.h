// Naming of received files: <dir>/<Modality>/<PatientID>/<SeriesNumber>/<SOPInstanceUID>.dcm.
#pragma once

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

// True when path, taken lexically after normalisation, lies strictly below dir.
bool isInsideFolder(const std::filesystem::path& dir, const std::filesystem::path& path);

// The file of one received object below dir, every component through safePathPart.
// Returns std::nullopt when dir is empty or the joined path would not stay below dir.
std::optional<std::filesystem::path> receivePath(const std::filesystem::path& dir,
                                                 std::string_view modality,
                                                 std::string_view patientId,
                                                 std::string_view seriesNumber,
                                                 std::string_view sopInstanceUid);

}  // namespace ferrolink
