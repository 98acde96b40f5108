// Naming and sanitising of received-file paths, shared by the service and every reader.
#include "ReceivePath.h"

namespace ferrolink {

namespace {

bool isBlank(char c) { return c == ' '; }

// Cuts s to at most max bytes without splitting a UTF-8 sequence.
void cutAtCharBoundary(std::string& s, std::size_t max)
{
    if (s.size() <= max) return;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
}

}  // namespace

std::string safePathPart(std::string_view part)
{
    std::string out;
    out.reserve(part.size());
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            out.push_back('_');
        else
            out.push_back(c);
    }
    std::size_t begin = 0;
    while (begin < out.size() && isBlank(out[begin])) ++begin;
    std::size_t end = out.size();
    while (end > begin && isBlank(out[end - 1])) --end;
    out = out.substr(begin, end - begin);
    cutAtCharBoundary(out, kMaxPathPartBytes);
    while (!out.empty() && isBlank(out.back())) out.pop_back();
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

bool isInsideFolder(const std::filesystem::path& dir, const std::filesystem::path& path)
{
    if (dir.empty()) return false;
    const auto base = dir.lexically_normal();
    const auto full = (path.is_absolute() ? path : base / path).lexically_normal();
    const auto rel = full.lexically_relative(base);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

std::optional<std::filesystem::path> receivePath(const std::filesystem::path& dir,
                                                 std::string_view modality,
                                                 std::string_view patientId,
                                                 std::string_view seriesNumber,
                                                 std::string_view sopInstanceUid)
{
    if (dir.empty()) return std::nullopt;
    auto path = dir / safePathPart(modality) / safePathPart(patientId) / safePathPart(seriesNumber)
                / (safePathPart(sopInstanceUid) + ".dcm");
    if (!isInsideFolder(dir, path)) return std::nullopt;
    return path;
}

}  // namespace ferrolink
