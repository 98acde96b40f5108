// Decodes received text in the object's Specific Character Set into UTF-8 (glibc iconv).
#pragma once

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

namespace ferrolink {

// One decoder per object: knows its character set and keeps the iconv handles it opened.
// Every defined term is understood: the single-byte ISO_IR sets, ISO_IR 13, ISO_IR 192, GB18030,
// GBK, and the ISO 2022 code extensions with their escape sequences (Japanese IR 13/87/159,
// Korean IR 149, Chinese IR 58, the ISO-8859 right halves, Thai). Without a character set, or
// with an unknown term, the text is read as GB18030. A character that does not decode becomes one
// U+FFFD per byte it was received in, and what follows it is decoded as it stands; a GBK or
// GB18030 pair without a character whose second byte is ASCII counts as its lead byte alone,
// before that ASCII character. Decoding never fails.
class TextDecoder {
public:
    // specificCharacterSet: the raw value of (0008,0005), values separated by '\'.
    explicit TextDecoder(std::string_view specificCharacterSet);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Returns value as UTF-8. With code extensions the initial character sets return at every
    // value delimiter and line end, and in a person name also at each "^" and "=".
    std::string decode(std::string_view value, bool personName = false);

    // What G0 (bytes below 0x80) holds under code extensions.
    enum class G0 { Ascii, JisRoman, JisX0208, JisX0212 };

private:
    void convert(std::string_view bytes, const char* encoding, std::string& out);
    void appendValidUtf8(std::string_view bytes, std::string& out);
    std::string decodeCodeExtensions(std::string_view value, bool personName);

    const char* encoding_ = "GB18030";  // without code extensions: the encoding of the whole value
    bool extensions_ = false;           // escape sequences switch G0 and G1
    bool stateful_ = false;             // decoded byte by byte through G0 and G1 (also ISO_IR 13)
    G0 initialG0_ = G0::Ascii;
    const char* initialG1_ = "GB18030";  // encoding of the bytes 0xA0-0xFF before any escape
    std::map<std::string, iconv_t> handles_;
};

}  // namespace ferrolink
