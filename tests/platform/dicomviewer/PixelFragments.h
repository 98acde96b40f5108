// Encapsulated pixel data made from raw fragments, for the viewer's tests and its fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

namespace dicomfixtures {

// Puts Pixel Data into dataset: an empty offset table, then the fragments as they are (each
// padded to an even length), encapsulated in xfer.
inline void putFragments(DcmDataset& dataset, E_TransferSyntax xfer, const std::vector<std::vector<uint8_t>>& fragments) {
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    for (std::vector<uint8_t> bytes : fragments) {
        if (bytes.size() % 2) bytes.push_back(0);
        auto* item = new DcmPixelItem(DCM_PixelItemTag);
        item->putUint8Array(bytes.data(), Uint32(bytes.size()));
        sequence->insert(item);
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    dataset.insert(pixelData, true);
}

}  // namespace dicomfixtures
