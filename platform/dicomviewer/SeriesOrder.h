// The one order of a series' images, shared by the study tree and the viewer: by Instance
// Number (images without a readable one after the others), then by SOP Instance UID.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace dicomviewer {

// An Instance Number or Number of Frames text (blanks around it allowed, a leading "+");
// nullopt when it is not a whole number.
inline std::optional<long long> parseWholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The frames an image brings: its Number of Frames, 1 when absent or not above 0.
inline int frameCountOf(std::string_view numberOfFrames) {
    const auto n = parseWholeNumber(numberOfFrames);
    return n && *n > 0 && *n < (1 << 24) ? int(*n) : 1;
}

struct SeriesPlace {
    std::optional<long long> instanceNumber;
    std::string sopInstanceUid;
};

inline bool comesBefore(const SeriesPlace& a, const SeriesPlace& b) {
    if (a.instanceNumber.has_value() != b.instanceNumber.has_value()) return a.instanceNumber.has_value();
    if (a.instanceNumber && *a.instanceNumber != *b.instanceNumber) return *a.instanceNumber < *b.instanceNumber;
    return a.sopInstanceUid < b.sopInstanceUid;
}

}  // namespace dicomviewer
