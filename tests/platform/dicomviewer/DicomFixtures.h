// DICOM files for the viewer's tests, made with DCMTK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <dcmtk/dcmdata/dcxfer.h>

namespace dicomfixtures {

// JpegLossless: Process 14 SV1; JpegLosslessProcess14: Process 14 with selection value 7.
enum class Encoding { Native, JpegBaseline, JpegLossless, JpegLosslessProcess14, JpegLs, Rle };

struct XaFile {
    int rows = 8;
    int columns = 8;
    int frames = 1;
    int bits = 16;              // 8 or 16 bits allocated and stored
    int bitsStored = 0;         // fewer bits stored than allocated; 0: as allocated
    bool isSigned = false;
    bool colour = false;        // RGB, 8 bits
    bool monochrome1 = false;
    // Pixel value of frame f (0-based) at x, y; for colour the red sample (green = +1, blue = +2).
    std::function<int(int f, int x, int y)> pixel = [](int f, int x, int y) { return f * 100 + y * 8 + x; };
    std::optional<std::pair<double, double>> window = std::nullopt;  // centre, width
    std::optional<std::pair<double, double>> pixelSpacing = std::nullopt;  // row, column
    std::optional<std::pair<double, double>> imagerSpacing = std::nullopt;
    std::vector<int> maskFrames = {};  // empty: no Mask Subtraction Sequence
    std::string seriesUid = "1.2.826.0.1.3680043.9.7777.1.1";
    std::optional<int> instanceNumber = 1;  // nullopt: none
    std::string sopUid = "";                // empty: a new one
    std::string seriesNumber = "3";         // empty: none
    std::string patientName = "Wang^Lei";
    std::string patientId = "P001";
    Encoding encoding = Encoding::Native;
    bool withPixelData = true;
};

// Writes an XA file; false when DCMTK refuses.
bool writeXa(const QString& path, const XaFile& file);
// An XA file with the attributes of header and the given pixel data: the fragments encapsulated
// in xfer as they are, or the first one as the native bytes when xfer is not encapsulated.
bool writeXaWithPixelData(const QString& path, XaFile header, E_TransferSyntax xfer,
                          const std::vector<std::vector<uint8_t>>& fragments);
// The same, uncompressed and monochrome, with the pixel data written frame by frame so a
// real-size run never sits in memory.
bool writeLargeXa(const QString& path, const XaFile& file);

}  // namespace dicomfixtures
