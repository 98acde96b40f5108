// Checks a compressed frame against what its transfer syntax requires before any decoder
// sees it, and bounds what a frame may cost to decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QString>

#include <dcmtk/dcmdata/dcxfer.h>

namespace dicomviewer {

enum class Compression { None, Jpeg, JpegLs, Rle, Other };

Compression compressionOf(E_TransferSyntax xfer);

// What the file's header says a frame holds.
struct FrameShape {
    int columns = 0;
    int rows = 0;
    int samples = 1;        // samples per pixel
    int bitsAllocated = 0;  // 8 or 16
};

// The largest decoded frame accepted from a compressed file, in bytes.
constexpr uint64_t kMaxFrameBytes = uint64_t(64) << 20;

// The bytes one decoded frame takes: Rows × Columns × samples × bytes per sample.
uint64_t decodedFrameBytes(const FrameShape& shape);

// Empty when the frame's fragments may go to a decoder, else why not. `fragments` is how
// many fragments the frame's bytes came from.
QString checkCompressedFrame(Compression compression, const uint8_t* data, size_t size, size_t fragments,
                             const FrameShape& shape);

}  // namespace dicomviewer
