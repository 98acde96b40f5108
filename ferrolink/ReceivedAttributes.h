// The 75 attribute strings of a received object, decoded into UTF-8.
#pragma once

#include "ReceivePath.h"
#include "ServiceLimits.h"
#include "ferrolink.h"

#include <array>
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

}  // namespace ferrolink
