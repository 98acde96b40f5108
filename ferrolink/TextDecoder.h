// Decodes received text in the object's Specific Character Set into UTF-8 (glibc iconv).
#pragma once

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

namespace ferrolink {

// One decoder per object: knows its character set and keeps the iconv handles it opened.
// Without a character set the text is read as GB18030. Understood: GB18030, GBK,
// ISO_IR 192 (UTF-8), ISO_IR 100 (Latin-1) and ISO 2022 IR 6 / IR 58 / IR 100 with escapes.
// Bytes that do not decode become U+FFFD; decoding never fails.
class TextDecoder {
public:
    // specificCharacterSet: the raw value of (0008,0005), values separated by '\'.
    explicit TextDecoder(std::string_view specificCharacterSet);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Returns value as UTF-8.
    std::string decode(std::string_view value);

private:
    void convert(std::string_view bytes, const char* encoding, std::string& out);
    void appendValidUtf8(std::string_view bytes, std::string& out);
    std::string decodeIso2022(std::string_view value);

    const char* encoding_ = "GB18030";   // single-byte/multi-byte encoding of the whole value
    bool iso2022_ = false;
    const char* initialG1_ = "GB18030";  // code extension: encoding of high bytes before any escape
    std::map<std::string, iconv_t> handles_;
};

}  // namespace ferrolink
