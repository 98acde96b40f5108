// Character-set decoding of received attribute values into UTF-8.
#include "TextDecoder.h"

#include <cerrno>
#include <vector>

namespace ferrolink {

namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> splitValues(std::string_view s)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    for (;;) {
        const auto pos = s.find('\\', start);
        values.push_back(trimmed(s.substr(start, pos == std::string_view::npos ? pos : pos - start)));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return values;
}

// Encoding of a single (non-extension) defined term; nullptr when unknown.
const char* plainEncoding(const std::string& term)
{
    if (term.empty() || term == "ISO_IR 6") return "GB18030";
    if (term == "GB18030") return "GB18030";
    if (term == "GBK") return "GBK";
    if (term == "ISO_IR 192") return kUtf8;
    if (term == "ISO_IR 100") return "ISO-8859-1";
    return nullptr;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

TextDecoder::TextDecoder(std::string_view specificCharacterSet)
{
    const auto values = splitValues(specificCharacterSet);
    bool extension = false;
    for (const auto& v : values)
        if (v.rfind("ISO 2022", 0) == 0) extension = true;
    if (!extension) {
        // Only the first value counts without code extensions; an unknown term falls back to GB18030.
        const char* enc = plainEncoding(values.front());
        encoding_ = enc ? enc : "GB18030";
        return;
    }
    iso2022_ = true;
    const auto& first = values.front();
    if (first == "ISO 2022 IR 100")
        initialG1_ = "ISO-8859-1";
    else
        initialG1_ = "GB18030";  // GB2312 (IR 58) is a subset; also the reading of unmarked high bytes
}

TextDecoder::~TextDecoder()
{
    for (auto& [name, cd] : handles_) iconv_close(cd);
}

std::string TextDecoder::decode(std::string_view value)
{
    if (isAscii(value)) return std::string(value);
    if (iso2022_) return decodeIso2022(value);
    std::string out;
    convert(value, encoding_, out);
    return out;
}

std::string TextDecoder::decodeIso2022(std::string_view value)
{
    // G0 stays ASCII; escape sequences switch what the bytes with the high bit mean (G1).
    std::string out;
    const char* g1 = initialG1_;
    std::size_t i = 0;
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end > runStart) convert(value.substr(runStart, end - runStart), g1, out);
    };
    while (i < value.size()) {
        if (value[i] != '\x1B') {
            ++i;
            continue;
        }
        flush(i);
        const std::string_view rest = value.substr(i);
        std::size_t len = 1;
        if (rest.substr(0, 4) == "\x1B$)A") {        // GB2312 in G1
            g1 = "GB18030";
            len = 4;
        } else if (rest.substr(0, 3) == "\x1B-A") {  // Latin-1 right half in G1
            g1 = "ISO-8859-1";
            len = 3;
        } else if (rest.substr(0, 3) == "\x1B(B") {  // ASCII in G0
            len = 3;
        } else {
            // Unknown escape: skip ESC and the intermediate/final bytes that follow it.
            while (len < rest.size() && rest[len] >= 0x20 && rest[len] <= 0x2F) ++len;
            if (len < rest.size() && rest[len] >= 0x30 && rest[len] <= 0x7E) ++len;
        }
        i += len;
        runStart = i;
    }
    flush(value.size());
    return out;
}

void TextDecoder::appendValidUtf8(std::string_view bytes, std::string& out)
{
    // Keeps valid UTF-8 sequences, replaces every invalid byte.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok && n == 2) ok = c >= 0xC2;
        if (ok && n == 3) {
            const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (ok && n == 4) {
            const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
            ok = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (ok) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
}

void TextDecoder::convert(std::string_view bytes, const char* encoding, std::string& out)
{
    if (encoding == kUtf8 || isAscii(bytes)) {
        appendValidUtf8(bytes, out);
        return;
    }
    auto it = handles_.find(encoding);
    if (it == handles_.end()) {
        iconv_t cd = iconv_open(kUtf8, encoding);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            appendValidUtf8(bytes, out);
            return;
        }
        it = handles_.emplace(encoding, cd).first;
    }
    iconv_t cd = it->second;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // Invalid or incomplete sequence: replace one byte and go on.
        out.append(kReplacement);
        ++inPtr;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace ferrolink
