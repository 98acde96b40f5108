// The PDF's ToUnicode maps: radical destinations become the ideographs, nothing else moves.
#include <gtest/gtest.h>

#include "printers/PdfTextMap.h"

namespace {

// One ToUnicode text and the text expected after the rewrite. The name becomes the last part of
// the gtest case name, so it may hold only letters, digits and underscores.
struct MapCase {
    const char* name;
    const char* in;
    const char* want;
};

// 0x533B and 0x2F09 are left out on purpose, so the cases can show that a code without an entry
// stays as it is.
const QHash<uint, uint> kMap{{0x2F08, 0x4EBA}, {0x2EA0, 0x6C11}};

class ToUnicode : public ::testing::TestWithParam<MapCase> {};

TEST_P(ToUnicode, DestinationsOnly) {
    const QByteArray out = printers::fixToUnicodeMaps(GetParam().in, kMap);
    EXPECT_EQ(QByteArray(GetParam().want), out);
    // An equal length means codes are replaced in place. A PDF finds its objects by byte offset,
    // so a longer or shorter map would shift what follows it.
    EXPECT_EQ(qstrlen(GetParam().in), out.size());
}

// In range_line the first two codes are the ends of the source range and stay <2F08>; the third is
// the destination and becomes <4EBA>.
const MapCase kCases[] = {
    {"range_array", "1 beginbfrange\n<0001> <0003> [<2F08> <2EA0> <533B>]\nendbfrange",
     "1 beginbfrange\n<0001> <0003> [<4EBA> <6C11> <533B>]\nendbfrange"},
    {"range_line", "1 beginbfrange\n<2F08> <2F08> <2F08>\nendbfrange", "1 beginbfrange\n<2F08> <2F08> <4EBA>\nendbfrange"},
    {"char", "1 beginbfchar\n<2F08> <2F08>\nendbfchar", "1 beginbfchar\n<2F08> <4EBA>\nendbfchar"},
    {"outside_maps", "<2F08> [<2F08>]", "<2F08> [<2F08>]"},
    {"unknown_code", "1 beginbfchar\n<0005> <2F09>\nendbfchar", "1 beginbfchar\n<0005> <2F09>\nendbfchar"},
};
INSTANTIATE_TEST_SUITE_P(, ToUnicode, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RadicalIdeographs, NotoMapsRadicalsToTheIdeographsOfTheirGlyphs) {
    const auto& map = printers::radicalIdeographs();
    EXPECT_EQ(0x4EBAu, map.value(0x2F08));  // 人
    EXPECT_EQ(0x5165u, map.value(0x2F0A));  // 入
    EXPECT_EQ(0x6C11u, map.value(0x2EA0));  // 民
}

}  // namespace
