// One decoded frame: monochrome samples at their stored depth (16-bit words), 32-bit values
// of a derived frame (a subtraction), or RGB for colour images.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace dicomviewer {

struct Frame {
    int width = 0;
    int height = 0;
    bool color = false;
    // Stored values, one 16-bit word per pixel, row by row; read as int16_t when isSigned.
    std::vector<uint16_t> mono;
    bool isSigned = false;
    // Modality value = slope * stored value + intercept.
    double slope = 1;
    double intercept = 0;
    // Modality values of a derived frame, used instead of mono when not empty.
    std::vector<int32_t> wide;
    std::vector<uint8_t> rgb;  // width*height*3 bytes, interleaved

    size_t pixels() const { return size_t(width) * size_t(height); }
    bool valid() const {
        return width > 0 && height > 0 &&
               (color ? rgb.size() == pixels() * 3 : (mono.size() == pixels() || wide.size() == pixels()));
    }
    bool isWide() const { return !wide.empty(); }
    bool rescaled() const { return slope != 1 || intercept != 0; }
    // The stored value of pixel i as a number (sign applied).
    int32_t stored(size_t i) const { return isSigned ? int32_t(int16_t(mono[i])) : int32_t(mono[i]); }
    // The modality value of pixel i.
    int32_t value(size_t i) const {
        if (isWide()) return wide[i];
        if (!rescaled()) return stored(i);
        return int32_t(std::lround(slope * stored(i) + intercept));
    }
    int32_t at(int x, int y) const { return value(size_t(y) * width + x); }
    size_t bytes() const { return mono.size() * 2 + wide.size() * 4 + rgb.size(); }
};

}  // namespace dicomviewer
