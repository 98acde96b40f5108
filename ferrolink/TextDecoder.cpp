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

constexpr const char* kGb18030 = "GB18030";
constexpr const char* kJisRoman = "JIS_C6220-1969-RO";
constexpr const char* kEucJp = "EUC-JP";
// JIS X 0201 katakana in G1: each byte goes to EUC-JP behind the single shift 0x8E.
constexpr const char* kKatakana = "JIS X 0201 katakana";

// The sets a defined term names by its registration number, for "ISO_IR n" and "ISO 2022 IR n".
struct RegisteredSet {
    const char* number;
    TextDecoder::G0 g0;  // the term's G0 where it is the first value
    const char* g1;      // the term's G1 (bytes 0xA0-0xFF)
};

const RegisteredSet kRegisteredSets[] = {
    {"6", TextDecoder::G0::Ascii, kGb18030},
    {"100", TextDecoder::G0::Ascii, "ISO-8859-1"},
    {"101", TextDecoder::G0::Ascii, "ISO-8859-2"},
    {"109", TextDecoder::G0::Ascii, "ISO-8859-3"},
    {"110", TextDecoder::G0::Ascii, "ISO-8859-4"},
    {"144", TextDecoder::G0::Ascii, "ISO-8859-5"},
    {"127", TextDecoder::G0::Ascii, "ISO-8859-6"},
    {"126", TextDecoder::G0::Ascii, "ISO-8859-7"},
    {"138", TextDecoder::G0::Ascii, "ISO-8859-8"},
    {"148", TextDecoder::G0::Ascii, "ISO-8859-9"},
    {"203", TextDecoder::G0::Ascii, "ISO-8859-15"},
    {"166", TextDecoder::G0::Ascii, "TIS-620"},
    {"13", TextDecoder::G0::JisRoman, kKatakana},
    // Multi-byte sets are not meant as the first value; read leniently where one stands there.
    {"87", TextDecoder::G0::Ascii, kGb18030},
    {"159", TextDecoder::G0::Ascii, kGb18030},
    {"149", TextDecoder::G0::Ascii, "EUC-KR"},
    {"58", TextDecoder::G0::Ascii, kGb18030},
};

// The set of a term "<prefix>n"; nullptr when the term is not of that form or n is unknown.
const RegisteredSet* registeredSet(std::string_view term, std::string_view prefix)
{
    if (term.substr(0, prefix.size()) != prefix) return nullptr;
    const auto number = term.substr(prefix.size());
    for (const auto& s : kRegisteredSets)
        if (number == s.number) return &s;
    return nullptr;
}

// What an escape sequence (the bytes after ESC) designates.
struct Designation {
    std::string_view sequence;
    bool toG0;
    TextDecoder::G0 g0;
    const char* g1;
};

const Designation kDesignations[] = {
    {"(B", true, TextDecoder::G0::Ascii, nullptr},
    {"(J", true, TextDecoder::G0::JisRoman, nullptr},
    {"$B", true, TextDecoder::G0::JisX0208, nullptr},
    {"$@", true, TextDecoder::G0::JisX0208, nullptr},
    {"$(D", true, TextDecoder::G0::JisX0212, nullptr},
    {")I", false, TextDecoder::G0::Ascii, kKatakana},
    {"$)C", false, TextDecoder::G0::Ascii, "EUC-KR"},
    {"$)A", false, TextDecoder::G0::Ascii, kGb18030},  // GB 2312, a subset of GB18030
    {"-A", false, TextDecoder::G0::Ascii, "ISO-8859-1"},
    {"-B", false, TextDecoder::G0::Ascii, "ISO-8859-2"},
    {"-C", false, TextDecoder::G0::Ascii, "ISO-8859-3"},
    {"-D", false, TextDecoder::G0::Ascii, "ISO-8859-4"},
    {"-L", false, TextDecoder::G0::Ascii, "ISO-8859-5"},
    {"-G", false, TextDecoder::G0::Ascii, "ISO-8859-6"},
    {"-F", false, TextDecoder::G0::Ascii, "ISO-8859-7"},
    {"-H", false, TextDecoder::G0::Ascii, "ISO-8859-8"},
    {"-M", false, TextDecoder::G0::Ascii, "ISO-8859-9"},
    {"-b", false, TextDecoder::G0::Ascii, "ISO-8859-15"},
    {"-T", false, TextDecoder::G0::Ascii, "TIS-620"},
};

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isGraphic94(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

bool isGbLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool isDigit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// Length of the GB18030 character starting with lead byte value[i]: 4 only when all four bytes
// have their form, 1 when it is not a lead byte, is cut or is followed by no trail byte.
std::size_t gb18030Length(std::string_view value, std::size_t i)
{
    const auto byteAt = [&](std::size_t k) { return k < value.size() ? static_cast<unsigned char>(value[k]) : 0; };
    if (!isGbLead(byteAt(i))) return 1;
    const auto second = byteAt(i + 1);
    if (isDigit(second)) return isGbLead(byteAt(i + 2)) && isDigit(byteAt(i + 3)) ? 4 : 1;
    return second >= 0x40 && second <= 0xFE && second != 0x7F ? 2 : 1;
}

bool isHigh94(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

// A character that does not convert, in the bytes handed to iconv: how many of them it takes
// and how many bytes it had as received (the decoder adds 0x8E/0x8F in front of JIS sets).
struct Undecodable {
    std::size_t converted = 1;
    std::size_t received = 1;
};

Undecodable undecodableAt(const char* encoding, std::string_view bytes)
{
    const auto byteAt = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    const auto lead = byteAt(0);
    const std::string_view name(encoding);
    if (name == kEucJp) {
        if (lead == 0x8F && isHigh94(byteAt(1)) && isHigh94(byteAt(2))) return {3, 2};
        if (lead == 0x8E && isHigh94(byteAt(1))) return {2, 1};
        if (isHigh94(lead) && isHigh94(byteAt(1))) return {2, 2};
    } else if (name == "EUC-KR") {
        if (isHigh94(lead) && isHigh94(byteAt(1))) return {2, 2};
    } else if (name == kGb18030 || name == "GBK") {
        const auto n = gb18030Length(bytes, 0);
        // A pair ending in an ASCII byte that has no character: the lead byte alone is none, the
        // ASCII byte is read again on its own.
        if (n == 2 && byteAt(1) < 0x80) return {};
        if (name == kGb18030 || n == 2) return {n, n};
    }
    return {};
}

}  // namespace

TextDecoder::TextDecoder(std::string_view specificCharacterSet)
{
    const auto values = splitValues(specificCharacterSet);
    for (const auto& v : values)
        if (v.rfind("ISO 2022", 0) == 0) extensions_ = true;
    const std::string& first = values.front();
    if (!extensions_) {
        // Only the first value counts without code extensions; an unknown term falls back to GB18030.
        if (first == "ISO_IR 192")
            encoding_ = kUtf8;
        else if (first == "GBK")
            encoding_ = "GBK";
        else if (first == "ISO_IR 13") {
            stateful_ = true;
            initialG0_ = G0::JisRoman;
            initialG1_ = kKatakana;
        } else if (const auto* set = registeredSet(first, "ISO_IR "))
            encoding_ = set->g1;
        return;
    }
    stateful_ = true;
    if (const auto* set = registeredSet(first, "ISO 2022 IR ")) {
        initialG0_ = set->g0;
        initialG1_ = set->g1;
    }
}

TextDecoder::~TextDecoder()
{
    for (auto& [name, cd] : handles_) iconv_close(cd);
}

std::string TextDecoder::decode(std::string_view value, bool personName)
{
    if (stateful_) return decodeCodeExtensions(value, personName);
    if (isAscii(value)) return std::string(value);
    std::string out;
    convert(value, encoding_, out);
    return out;
}

std::string TextDecoder::decodeCodeExtensions(std::string_view value, bool personName)
{
    std::string out;
    G0 g0 = initialG0_;
    const char* g1 = initialG1_;
    // Bytes are collected in runs of one encoding and converted run by run. An escape sequence
    // ends a run, so that a stray byte before it does not pair with the bytes after it.
    std::string run;
    const char* runEncoding = kUtf8;
    auto flush = [&] {
        if (run.empty()) return;
        convert(run, runEncoding, out);
        run.clear();
    };
    auto emit = [&](const char* encoding, std::string_view bytes) {
        if (encoding != runEncoding) {
            flush();
            runEncoding = encoding;
        }
        run.append(bytes);
    };
    std::size_t i = 0;
    while (i < value.size()) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == 0x1B && extensions_) {
            flush();
            std::size_t end = i + 1;
            while (end < value.size() && value[end] >= 0x20 && value[end] <= 0x2F) ++end;
            if (end < value.size() && value[end] >= 0x30 && value[end] <= 0x7E) ++end;
            const auto sequence = value.substr(i + 1, end - i - 1);
            for (const auto& d : kDesignations) {
                if (d.sequence != sequence) continue;
                if (d.toG0)
                    g0 = d.g0;
                else
                    g1 = d.g1;
            }
            i = end;  // an unknown escape is skipped
            continue;
        }
        if (c >= 0x80) {
            if (g1 == kKatakana) {
                // JIS X 0201 holds katakana at 0xA1-0xDF only: any other byte is one U+FFFD.
                if (c >= 0xA1 && c <= 0xDF) {
                    const char bytes[] = {'\x8E', static_cast<char>(c)};
                    emit(kEucJp, std::string_view(bytes, 2));
                } else {
                    emit(kUtf8, kReplacement);
                }
                ++i;
            } else {
                // GB18030 characters may end in a byte below 0x80: keep each one whole.
                const std::size_t n = g1 == kGb18030 ? gb18030Length(value, i) : 1;
                emit(g1, value.substr(i, n));
                i += n;
            }
            continue;
        }
        const bool twoByteG0 = g0 == G0::JisX0208 || g0 == G0::JisX0212;
        if (twoByteG0 && isGraphic94(c) && i + 1 < value.size() &&
            isGraphic94(static_cast<unsigned char>(value[i + 1]))) {
            std::string bytes;
            if (g0 == G0::JisX0212) bytes.push_back('\x8F');
            bytes.push_back(static_cast<char>(c | 0x80));
            bytes.push_back(static_cast<char>(value[i + 1] | 0x80));
            emit(kEucJp, bytes);
            i += 2;
            continue;
        }
        const bool delimiter = c == '\\' || c == '\r' || c == '\n' || (personName && (c == '^' || c == '='));
        if (twoByteG0 && isGraphic94(c) && !delimiter) {
            emit(kUtf8, kReplacement);  // half of a two-byte character
        } else if (delimiter && !twoByteG0) {
            emit(kUtf8, value.substr(i, 1));
            g0 = initialG0_;
            g1 = initialG1_;
        } else if (g0 == G0::JisRoman) {
            emit(kJisRoman, value.substr(i, 1));
        } else {
            emit(kUtf8, value.substr(i, 1));
            if (c == '\r' || c == '\n') {
                g0 = initialG0_;
                g1 = initialG1_;
            }
        }
        ++i;
    }
    flush();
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
    if (encoding == kUtf8 || (encoding != kJisRoman && isAscii(bytes))) {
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
        // A character that does not convert: one U+FFFD for each of its bytes, then the next one.
        const auto bad = undecodableAt(encoding, std::string_view(inPtr, inLeft));
        for (std::size_t k = 0; k < bad.received; ++k) out.append(kReplacement);
        inPtr += bad.converted;
        inLeft -= bad.converted;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace ferrolink
