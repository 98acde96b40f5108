// One decoded frame: modality values for monochrome images, RGB for colour ones.
#pragma once

#include <cstdint>
#include <vector>

namespace dicomviewer {

struct Frame {
    int width = 0;
    int height = 0;
    bool color = false;
    std::vector<int32_t> mono;  // width*height modality values, row by row
    std::vector<uint8_t> rgb;   // width*height*3 bytes, interleaved

    bool valid() const {
        return width > 0 && height > 0 &&
               (color ? rgb.size() == size_t(width) * height * 3 : mono.size() == size_t(width) * height);
    }
    int32_t at(int x, int y) const { return mono[size_t(y) * width + x]; }
};

}  // namespace dicomviewer
