// Decoding of received text by its Specific Character Set.
#include "TextDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string charset;
    std::string raw;
    std::string want;  // UTF-8
};

// 张三^李 and 王^小明 in GB18030/GBK/GB2312 and UTF-8.
const std::string kZhangGb = "\xD5\xC5\xC8\xFD^\xC0\xEE";
const std::string kZhangUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89^\xE6\x9D\x8E";
const std::string kWangGb = "\xCD\xF5^\xD0\xA1\xC3\xF7";
const std::string kWangUtf8 = "\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x98\x8E";
const std::string kReplacement = "\xEF\xBF\xBD";

const Case kCases[] = {
    {"gb18030", "GB18030", kZhangGb, kZhangUtf8},
    {"no_charset_is_gb18030", "", kZhangGb, kZhangUtf8},
    {"gb18030_four_byte", "GB18030", "\x81\x30\x81\x30", "\xC2\x80"},
    {"no_charset_four_byte", "", "\x81\x30\x81\x30", "\xC2\x80"},
    {"gbk", "GBK", kZhangGb, kZhangUtf8},
    {"utf8_passes", "ISO_IR 192", kZhangUtf8, kZhangUtf8},
    {"utf8_invalid_byte", "ISO_IR 192", "A\xFF" "B", "A" + kReplacement + "B"},
    {"latin1", "ISO_IR 100", "M\xFCller^J\xF6rg", "M\xC3\xBCller^J\xC3\xB6rg"},
    {"ascii", "ISO_IR 100", "SMITH^JOHN", "SMITH^JOHN"},
    {"ir58_escapes", "\\ISO 2022 IR 58", "Wang^XiaoMing=\x1B$)A" + kWangGb + "\x1B(B",
     "Wang^XiaoMing=" + kWangUtf8},
    {"ir58_with_ir6", "ISO 2022 IR 6\\ISO 2022 IR 58", "\x1B$)A" + kWangGb, kWangUtf8},
    {"ir58_padding_blanks", " \\ ISO 2022 IR 58 ", "\x1B$)A" + kZhangGb, kZhangUtf8},
    {"ir100_extension", "ISO 2022 IR 100", "M\xFCller", "M\xC3\xBCller"},
    {"unknown_charset_reads_gb18030", "ISO_IR 999", kZhangGb, kZhangUtf8},
    {"broken_gb18030", "GB18030", "A\xD5", "A" + kReplacement},
};

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, GivesUtf8)
{
    ferrolink::TextDecoder decoder(GetParam().charset);
    EXPECT_EQ(GetParam().want, decoder.decode(GetParam().raw));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Decode, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FerrolinkDecoder, ServesManyValues)
{
    ferrolink::TextDecoder decoder("GB18030");
    EXPECT_EQ(kZhangUtf8, decoder.decode(kZhangGb));
    EXPECT_EQ("A" + kReplacement, decoder.decode("A\xD5"));
    EXPECT_EQ(kWangUtf8, decoder.decode(kWangGb));  // no state left from the broken value
}

}  // namespace
