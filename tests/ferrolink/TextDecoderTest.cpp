// Decoding of received text by its Specific Character Set.
#include "TextDecoder.h"

#include "CharsetExamples.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string charset;
    std::string raw;
    std::string want;  // UTF-8
    bool personName = true;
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
    // The other single-byte terms.
    {"latin2", "ISO_IR 101", "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},  // Łódź
    {"latin3", "ISO_IR 109", "\xA6" "a", "\xC4\xA4" "a"},                       // Ĥa
    {"latin4", "ISO_IR 110", "\xBD", "\xC5\x8A"},                                // Ŋ
    {"latin5", "ISO_IR 148", "\xDD" "stanbul", "\xC4\xB0" "stanbul"},            // İstanbul
    {"latin9", "ISO_IR 203", "\xA4" "5", "\xE2\x82\xAC" "5"},                       // €5
    {"thai", "ISO_IR 166", "\xCA\xC7\xD1\xCA\xB4\xD5",                            // สวัสดี
     "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"},
    {"jis_x0201", "ISO_IR 13", "\xBA\xDD\xC6\xC1\xCA~",  // ｺﾝﾆﾁﾊ‾: katakana, and Roman in the low half
     "\xEF\xBD\xBA\xEF\xBE\x9D\xEF\xBE\x86\xEF\xBE\x81\xEF\xBE\x8A\xE2\x80\xBE"},
    {"iso_ir_6", "ISO_IR 6", "SMITH", "SMITH"},
    // One U+FFFD for each byte that does not decode, whatever the byte.
    {"jis_x0201_c1_bytes", "ISO_IR 13", "A\x80\x8D\x9F" "B", "A" + kReplacement + kReplacement + kReplacement + "B"},
    {"jis_x0201_single_shifts", "ISO_IR 13", "\x8E\x8F" "C", kReplacement + kReplacement + "C"},
    {"jis_x0201_outside_katakana", "ISO_IR 13", "\xA0\xE0\xFF\xBA", kReplacement + kReplacement + kReplacement + "\xEF\xBD\xBA"},
    {"jis_x0201_extension", "ISO 2022 IR 13", "\x90\xFE\xBA", kReplacement + kReplacement + "\xEF\xBD\xBA"},
    {"latin1_has_no_undecodable_byte", "ISO_IR 100", "\x80\xFF", "\xC2\x80\xC3\xBF"},
    {"gb18030_lone_lead_bytes", "GB18030", "\xFF" "A\x81", kReplacement + "A" + kReplacement},
    {"euc_kr_stray_bytes", "\\ISO 2022 IR 149", "\x1B$)C\xFF\xC8\xAB", kReplacement + "\xED\x99\x8D", false},
    // A character the set's table lacks: one U+FFFD per received byte, the next character whole.
    {"jis_x0208_undefined_pair", "\\ISO 2022 IR 87", "\x1B$B-!0\"\x1B(B",  // 2D21 3022: ?? 唖
     kReplacement + kReplacement + "\xE5\x94\x96", false},
    {"jis_x0212_undefined_pair", "\\ISO 2022 IR 159", "\x1B$(D!!iQ\x1B(B",  // 2121 6951: ?? 驎
     kReplacement + kReplacement + "\xE9\xA9\x8E", false},
    {"ksx1001_undefined_pair", "\\ISO 2022 IR 149", "\x1B$)C\xAD\xA1\xB0\xA1\xB0\xA2",  // ?? 가각
     kReplacement + kReplacement + "\xEA\xB0\x80\xEA\xB0\x81", false},
    {"ksx1001_undefined_pair_first_value", "ISO_IR 149", "\xAD\xA1\xB0\xA1\xB0\xA2",
     kReplacement + kReplacement + "\xEA\xB0\x80\xEA\xB0\x81", false},
    {"gbk_undefined_pair", "GBK", "\xA6\xB9\xD5\xC5\xC8\xFD",  // ?? 张三
     kReplacement + kReplacement + "\xE5\xBC\xA0\xE4\xB8\x89", false},
    // Where that pair ends in an ASCII byte, only the lead byte is no character: the ASCII one stays.
    {"gbk_undefined_pair_ascii_second_byte", "GBK", "\xA1\x41", kReplacement + "A", false},
    {"gbk_undefined_pair_ascii_then_digits", "GBK", "\xA7\x40\x31\x32", kReplacement + "@12", false},
    // Code extensions beyond the examples.
    {"jis_x0212", "ISO 2022 IR 13\\ISO 2022 IR 87\\ISO 2022 IR 159", "\x1B$BqV\x1B$(DiQ\x1B(J",  // 騏驎
     "\xE9\xA8\x8F\xE9\xA9\x8E", false},
    {"jis_x0208_pair_holding_delimiters", "\\ISO 2022 IR 87", "\x1B$B$^=^\x1B(B", "\xE3\x81\xBE\xE6\xAE\x89"},  // ま殉
    {"greek_right_half", "ISO 2022 IR 6\\ISO 2022 IR 126", "A=\x1B-F\xC4\xE9", "A=\xCE\x94\xCE\xB9"},
    {"g1_returns_at_delimiter", "ISO 2022 IR 100\\ISO 2022 IR 126", "\x1B-F\xE1^\xE1", "\xCE\xB1^\xC3\xA1"},
    {"g1_returns_at_line_end", "ISO 2022 IR 100\\ISO 2022 IR 126", "\x1B-F\xE1\r\n\xE1", "\xCE\xB1\r\n\xC3\xA1",
     false},
    {"g1_kept_across_caret_outside_names", "\\ISO 2022 IR 149", "\x1B$)C\xC8\xAB=\xB1\xE6",
     "\xED\x99\x8D=\xEA\xB8\xB8", false},
    {"ir58_lines", "\\ISO 2022 IR 58",  // the standard's multi-line text: 1. 第一行文字。
     "1. \x1B$)A\xB5\xDA\xD2\xBB\xD0\xD0\xCE\xC4\xD7\xD6\xA1\xA3\x1B(B\r\n",
     "1. \xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\xE6\x96\x87\xE5\xAD\x97\xE3\x80\x82\r\n", false},
    {"unknown_escape_skipped", "\\ISO 2022 IR 87", "A\x1B$(QB", "AB"},
    // A GB18030 lead byte and a digit start a four-byte character only when bytes 3 and 4 fit too.
    {"gb18030_lead_and_digit_then_ascii", "GB18030", "\x81\x30" "ABC", kReplacement + "0ABC"},
    {"no_charset_lead_and_digit_then_pair", "", "\x82\x30\xEB\x83\xC8\x43",  // ?0雰菴
     kReplacement + "0\xE9\x9B\xB0\xE8\x8F\xB4"},
    {"ir58_lead_and_digit_then_ascii", "\\ISO 2022 IR 58", "\x1B$)A\x81\x30" "ABC", kReplacement + "0ABC", false},
    // A stray byte before an escape sequence does not pair with the bytes after it.
    {"ksx1001_stray_byte_before_escape", "\\ISO 2022 IR 149",  // 가?가나한
     "\x1B$)C\xB0\xA1\xB3\x1B$)C\xB0\xA1\xB3\xAA\xC7\xD1",
     "\xEA\xB0\x80" + kReplacement + "\xEA\xB0\x80\xEB\x82\x98\xED\x95\x9C", false},
    {"gb2312_stray_byte_before_escape", "\\ISO 2022 IR 58",  // 啊?啊唱茄
     "\x1B$)A\xB0\xA1\xB3\x1B$)A\xB0\xA1\xB3\xAA\xC7\xD1",
     "\xE5\x95\x8A" + kReplacement + "\xE5\x95\x8A\xE5\x94\xB1\xE8\x8C\x84", false},
    // A lone byte while a two-byte set is in G0 is no character.
    {"jis_x0208_lone_byte", "\\ISO 2022 IR 87", "\x1B$B\x30\x21\x43", "\xE4\xBA\x9C" + kReplacement, false},  // 亜?
    {"jis_x0212_lone_byte", "\\ISO 2022 IR 159", "\x1B$(DiQC", "\xE9\xA9\x8E" + kReplacement, false},      // 驎?
    {"jis_x0208_stray_byte_before_escape", "\\ISO 2022 IR 87", "\x1B$B\x30\x1B$B\x30\x21\x1B(B",        // ?亜
     kReplacement + "\xE4\xBA\x9C", false},
    {"jis_x0212_stray_byte_before_escape", "\\ISO 2022 IR 159", "\x1B$(Di\x1B$(DiQ\x1B(B",              // ?驎
     kReplacement + "\xE9\xA9\x8E", false},
};

// The standard's examples first, then the cases above: one table over every defined term.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& e : testsupport::kCharsetExamples) cases.push_back({e.name, e.charset, e.raw, e.utf8});
    cases.insert(cases.end(), std::begin(kCases), std::end(kCases));
    return cases;
}

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, GivesUtf8)
{
    ferrolink::TextDecoder decoder(GetParam().charset);
    EXPECT_EQ(GetParam().want, decoder.decode(GetParam().raw, GetParam().personName));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Decode, ::testing::ValuesIn(allCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// Every lead byte with every ASCII byte that may end a pair: where the system's table for the set
// has a character for the pair, that character; where it has none, U+FFFD and the ASCII
// character. Which pairs have a character is asked of iconv for each pair, so that the test
// holds with any version of the tables.
struct PairsEndingInAscii {
    const char* name;
    std::string charset;  // the Specific Character Set value
    const char* table;    // iconv's name of the set it is read in
    bool everyPair;       // the set has a character for every pair
};

// The pair as iconv converts it on its own: its one character in UTF-8, or nothing where the
// table has no character for it.
std::optional<std::string> tableCharacter(iconv_t cd, const std::string& pair)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(pair.data());
    std::size_t inLeft = pair.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    const std::string utf8(out, outPtr);
    int starts = 0;
    for (char c : utf8) starts += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts != 1 || static_cast<unsigned char>(utf8[0]) < 0x80) return {};
    return utf8;
}

class LeadByteThenAscii : public ::testing::TestWithParam<PairsEndingInAscii> {};

TEST_P(LeadByteThenAscii, KeepsTheAsciiCharacter)
{
    ferrolink::TextDecoder decoder(GetParam().charset);
    const iconv_t table = iconv_open("UTF-8", GetParam().table);
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), table) << "iconv has no table " << GetParam().table;
    int withCharacter = 0, withoutCharacter = 0;
    std::vector<std::string> wrong;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int second = 0x40; second <= 0x7E; ++second) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
            const std::optional<std::string> character = tableCharacter(table, pair);
            ++(character ? withCharacter : withoutCharacter);
            const std::string want = character ? *character : kReplacement + pair.substr(1);
            const std::string got = decoder.decode(pair);
            if (got != want)
                wrong.push_back(::testing::PrintToString(pair) + " gave " + ::testing::PrintToString(got) +
                                ", not " + ::testing::PrintToString(want));
        }
    }
    iconv_close(table);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " pairs (" << withCharacter << " with a character, "
                               << withoutCharacter << " without), the first " << (wrong.empty() ? "" : wrong.front());
    if (GetParam().everyPair) {
        EXPECT_EQ(0, withoutCharacter) << "iconv's " << GetParam().table << " lacks pairs";
    }
}

// GB18030 has a character for every pair; GBK leaves some without one (its user-defined areas).
INSTANTIATE_TEST_SUITE_P(Ferrolink, LeadByteThenAscii,
                         ::testing::Values(PairsEndingInAscii{"gbk", "GBK", "GBK", false},
                                           PairsEndingInAscii{"gb18030", "GB18030", "GB18030", true},
                                           PairsEndingInAscii{"no_charset", "", "GB18030", true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FerrolinkDecoder, ServesManyValues)
{
    ferrolink::TextDecoder decoder("GB18030");
    EXPECT_EQ(kZhangUtf8, decoder.decode(kZhangGb));
    EXPECT_EQ("A" + kReplacement, decoder.decode("A\xD5"));
    EXPECT_EQ(kWangUtf8, decoder.decode(kWangGb));  // no state left from the broken value
}

}  // namespace
