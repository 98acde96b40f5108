// The helper's end of its channel to the viewer: requests on standard input, the head of each
// answer on standard output, a decoded frame's values in a buffer the viewer makes, sizes and
// passes along with a request, and maps for reading only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dicomviewer::decoderprocess {

// The head of a decoded frame's answer: its shape, and how many values of each kind lie in the
// shared buffer, one kind after the other (16-bit words, 32-bit values, RGB bytes).
struct FrameHead {
    int32_t width;
    int32_t height;
    uint8_t color;
    uint8_t isSigned;
    double slope;
    double intercept;
    uint64_t mono;
    uint64_t wide;
    uint64_t rgb;
};

class HelperChannel {
public:
    HelperChannel(int in = 0, int out = 1) : in_(in), out_(out) {}
    ~HelperChannel();
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    // The next request; false when the input ends or breaks. A buffer the request brings
    // takes the old one's place.
    bool next(std::string& path, int32_t& frame);
    // The shared buffer and its size in bytes; nullptr before the viewer sent one.
    uint8_t* buffer() const { return buffer_; }
    size_t capacity() const { return capacity_; }
    // Answers with a frame whose values are in the buffer; false when the viewer is gone.
    bool answer(const FrameHead& head);
    // Answers that the frame could not be decoded, and why (at most 4096 bytes of it).
    bool refuse(const std::string& why);

private:
    bool read(void* data, size_t n);
    void take(int fd);

    int in_;
    int out_;
    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace dicomviewer::decoderprocess
