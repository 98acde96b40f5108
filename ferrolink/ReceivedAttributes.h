// The 75 attribute strings of a received object, decoded into UTF-8.
#pragma once

#include "ReceivePath.h"
#include "ServiceLimits.h"
#include "ferrolink.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class DcmDataset;

namespace ferrolink {

using AttributeStrings = std::array<std::string, FERROLINK_ATTRIBUTE_COUNT>;

// Reads every entry from dataset (all values, '\'-separated, padding removed) and decodes it by
// the dataset's Specific Character Set. UIDs are not decoded: each of their bytes stands for
// itself (those above 0x7F as U+0080 to U+00FF), so that UIDs of different bytes stay apart
// wherever they name a file or a row. transferSyntaxUid fills the transfer-syntax entry.
// A missing attribute gives an empty string. Never fails.
AttributeStrings readAttributes(DcmDataset& dataset, const std::string& transferSyntaxUid);

// Reads the entries of a file the service stored. Returns false when the file is not one whole
// stored object (it does not parse to its end, or lacks its SOP Instance, Study or Series UID).
FERROLINK_INTERNAL_API bool readStoredObject(const std::string& file, AttributeStrings& attributes);

// Writes, on stable storage, a note at the top of folder that target (below folder), the file of
// this identity, is to be named, or that its object's row is to move there from the earlier copy
// (another place, empty when none). Returns the note's name, to be removed once the row has
// followed and the earlier copy is gone; empty when it could not be written.
FERROLINK_INTERNAL_API std::filesystem::path writeReplacementNote(const std::filesystem::path& folder,
                                                                  const std::filesystem::path& target,
                                                                  const std::optional<FileIdentity>& identity,
                                                                  const std::filesystem::path& earlier);

// Takes up the notes a run left in folder: calls record with each file a note names that is still
// the copy it was written for (a run may have ended, or failed to record it, before its row was
// written); record returns true once the file is recorded. Then removes the earlier copy the note
// names, where it is another file of the same name, and forgets the note. Nothing a note does not
// name is touched. Call before the service starts on folder.
FERROLINK_INTERNAL_API void finishReplacements(const std::string& folder,
                                               const std::function<bool(const std::string& file)>& record);

}  // namespace ferrolink
