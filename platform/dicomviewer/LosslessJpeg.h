// Our own decoder of lossless JPEG (Huffman coded, one component, one scan): the DSA runs'
// JPEG Lossless transfer syntaxes, several times faster than DCMTK's decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dicomviewer {

// What the caller expects of the frame; a stream that says otherwise is not decoded.
struct LosslessJpegShape {
    int columns = 0;
    int rows = 0;
    int minPrecision = 2;   // sample precision accepted, in bits
    int maxPrecision = 16;
};

// Decodes one frame of lossless JPEG from `data` (`size` bytes) into `out`, which holds
// shape.columns * shape.rows words, row by row: each word the reconstructed sample shifted
// left by the point transform. False, with `out` partly written, when the stream is anything
// we do not decode (another process, arithmetic coding, several components or scans, a
// restart interval that is not whole rows, another size or precision) or is damaged: the
// caller then hands the frame to DCMTK. Never reads outside `data` nor writes outside `out`.
bool decodeLosslessJpeg(const uint8_t* data, size_t size, const LosslessJpegShape& shape, uint16_t* out);

}  // namespace dicomviewer
