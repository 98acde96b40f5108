// A structural walk over a dataset in a file: tags, value representations and lengths only.
#include "DatasetCheck.h"

#include <unistd.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <memory>
#include <string_view>

namespace ferrolink {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr uint32_t kItem = 0xFFFEE000;
constexpr uint32_t kItemDelimitation = 0xFFFEE00D;
constexpr uint32_t kSequenceDelimitation = 0xFFFEE0DD;
constexpr uint32_t kPixelData = 0x7FE00010;
// Deeper nesting than any real object has; a peer cannot make the walk recurse without end.
constexpr int kMaxDepth = 64;

// Whether the dictionary knows the tag as a sequence: how an implicit-VR reader takes it.
bool isSequenceTag(uint32_t tag)
{
    return DcmTag(DcmTagKey(uint16_t(tag >> 16), uint16_t(tag))).getEVR() == EVR_SQ;
}

// Value representations whose explicit form has two reserved bytes and a 32-bit length.
bool hasLongLength(std::string_view vr)
{
    for (const char* v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
        if (vr == v) return true;
    return false;
}

bool isKnownShortVr(std::string_view vr)
{
    for (const char* v : {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "PN", "SH", "SL",
                          "SS", "ST", "TM", "UI", "UL", "US"})
        if (vr == v) return true;
    return false;
}

class Walker {
public:
    Walker(int fd, off_t end) : fd_(fd), end_(end) {}
    // Why the file could not be read, 0 while it could.
    int readError() const { return readError_; }

    // Elements from pos. With a defined end they must end exactly there; without one (an item of
    // undefined length) they end with an item delimitation, within limit. Returns the offset after.
    std::optional<off_t> elements(off_t pos, std::optional<off_t> end, off_t limit, Encoding enc, int depth)
    {
        if (depth > kMaxDepth) return std::nullopt;
        for (;;) {
            if (end && pos == *end) return pos;
            uint32_t tag = 0;
            if (!tagAt(pos, limit, enc, tag)) return std::nullopt;
            if (tag == kItemDelimitation) {
                if (end) return std::nullopt;
                return pos + 8 <= limit ? std::optional<off_t>(pos + 8) : std::nullopt;
            }
            if ((tag >> 16) == 0xFFFE) return std::nullopt;
            std::string_view vr;
            char vrBytes[2];
            uint32_t length = 0;
            off_t value = 0;
            if (enc == Encoding::ImplicitLittle) {
                if (!u32At(pos + 4, limit, false, length)) return std::nullopt;
                value = pos + 8;
            } else {
                if (!bytesAt(pos + 4, 2, limit, vrBytes)) return std::nullopt;
                vr = std::string_view(vrBytes, 2);
                if (hasLongLength(vr)) {
                    if (!u32At(pos + 8, limit, enc == Encoding::ExplicitBig, length)) return std::nullopt;
                    value = pos + 12;
                } else if (isKnownShortVr(vr)) {
                    uint16_t shortLength = 0;
                    if (!u16At(pos + 6, limit, enc == Encoding::ExplicitBig, shortLength)) return std::nullopt;
                    length = shortLength;
                    value = pos + 8;
                } else {
                    return std::nullopt;
                }
            }
            std::optional<off_t> next;
            if (length == kUndefinedLength) {
                if (enc == Encoding::ImplicitLittle || vr == "SQ")
                    next = sequence(value, std::nullopt, limit, enc, depth + 1);
                else if (vr == "UN")
                    next = sequence(value, std::nullopt, limit, Encoding::ImplicitLittle, depth + 1);
                else if (tag == kPixelData && (vr == "OB" || vr == "OW"))
                    next = fragments(value, limit, enc);
            } else if (value + off_t(length) <= limit) {
                if (vr == "SQ" || (enc == Encoding::ImplicitLittle && isSequenceTag(tag))) {
                    const off_t valueEnd = value + off_t(length);
                    next = sequence(value, valueEnd, valueEnd, enc, depth + 1);
                } else {
                    next = value + off_t(length);
                }
            }
            if (!next) return std::nullopt;
            pos = *next;
        }
    }

private:
    // Items from pos, up to a defined end or to a sequence delimitation.
    std::optional<off_t> sequence(off_t pos, std::optional<off_t> end, off_t limit, Encoding enc, int depth)
    {
        if (depth > kMaxDepth) return std::nullopt;
        const bool big = enc == Encoding::ExplicitBig;
        for (;;) {
            if (end && pos == *end) return pos;
            uint32_t tag = 0, length = 0;
            if (!tagAt(pos, limit, enc, tag) || !u32At(pos + 4, limit, big, length)) return std::nullopt;
            const off_t value = pos + 8;
            if (tag == kSequenceDelimitation) {
                if (end) return std::nullopt;
                return value;
            }
            if (tag != kItem) return std::nullopt;
            std::optional<off_t> next;
            if (length == kUndefinedLength) {
                next = elements(value, std::nullopt, limit, enc, depth + 1);
            } else if (value + off_t(length) <= limit) {
                const off_t itemEnd = value + off_t(length);
                next = elements(value, itemEnd, itemEnd, enc, depth + 1);
            }
            if (!next) return std::nullopt;
            pos = *next;
        }
    }

    // Encapsulated pixel data: items of defined length, then a sequence delimitation.
    std::optional<off_t> fragments(off_t pos, off_t limit, Encoding enc)
    {
        const bool big = enc == Encoding::ExplicitBig;
        for (;;) {
            uint32_t tag = 0, length = 0;
            if (!tagAt(pos, limit, enc, tag) || !u32At(pos + 4, limit, big, length)) return std::nullopt;
            const off_t value = pos + 8;
            if (tag == kSequenceDelimitation) return value;
            if (tag != kItem || length == kUndefinedLength || value + off_t(length) > limit) return std::nullopt;
            pos = value + off_t(length);
        }
    }

    bool tagAt(off_t pos, off_t limit, Encoding enc, uint32_t& tag)
    {
        uint16_t group = 0, element = 0;
        const bool big = enc == Encoding::ExplicitBig;
        if (!u16At(pos, limit, big, group) || !u16At(pos + 2, limit, big, element)) return false;
        tag = (uint32_t(group) << 16) | element;
        return true;
    }

    bool u16At(off_t pos, off_t limit, bool big, uint16_t& out)
    {
        unsigned char b[2];
        if (!bytesAt(pos, 2, limit, b)) return false;
        out = big ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
        return true;
    }

    bool u32At(off_t pos, off_t limit, bool big, uint32_t& out)
    {
        unsigned char b[4];
        if (!bytesAt(pos, 4, limit, b)) return false;
        out = big ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                  : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
        return true;
    }

    // Reads n bytes at pos through a window of the file; false past limit or the file's end.
    bool bytesAt(off_t pos, std::size_t n, off_t limit, void* out)
    {
        if (pos < 0 || pos + off_t(n) > limit || pos + off_t(n) > end_) return false;
        if (pos < windowStart_ || pos + off_t(n) > windowStart_ + windowSize_) {
            windowStart_ = pos;
            windowSize_ = 0;
            while (windowSize_ < off_t(n)) {
                const ssize_t got = ::pread(fd_, window_.data() + windowSize_, window_.size() - windowSize_,
                                            windowStart_ + windowSize_);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    readError_ = got < 0 ? errno : EIO;
                    return false;
                }
                windowSize_ += got;
            }
        }
        std::memcpy(out, window_.data() + (pos - windowStart_), n);
        return true;
    }

    int fd_;
    off_t end_;
    int readError_ = 0;
    std::array<char, 64 * 1024> window_{};
    off_t windowStart_ = 0;
    off_t windowSize_ = 0;
};

}  // namespace

bool datasetIsWhole(int fd, off_t begin, off_t end, Encoding encoding, int* readError)
{
    if (readError) *readError = 0;
    if (begin > end) return false;
    auto walker = std::make_unique<Walker>(fd, end);
    const auto after = walker->elements(begin, end, end, encoding, 0);
    if (readError) *readError = walker->readError();
    return after && *after == end;
}

}  // namespace ferrolink
