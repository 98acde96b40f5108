// The print settings' rules without widgets: slot storage, numbers and their ranges,
// the loader's fallbacks and the keys a save writes.
#include <gtest/gtest.h>

#include "Modini.h"
#include "PrintSettingsRules.h"
#include "TestSupport.h"

namespace {

using printing::PrintNumber;

// One list entry and the two texts stored for it: xm is the position itself, id the number of the
// print field it maps to. The two can differ: position 1 is stored as "1" with field "24".
struct SlotCase {
    const char* name;
    int entry;
    const char* xm;
    const char* id;
};
class SlotStorage : public ::testing::TestWithParam<SlotCase> {};
TEST_P(SlotStorage, StoresPositionAndPrintField) {
    const printing::SlotStored s = printing::slotStoredOf(GetParam().entry);
    EXPECT_EQ(QString::fromUtf8(GetParam().xm), s.xm);
    EXPECT_EQ(QString::fromUtf8(GetParam().id), s.id);
}
// 1 and 25 are the two ends of the map. Entry 0, -1 for no choice and 26, one past the end, all
// store two empty texts, so a position without a field is not written.
const SlotCase kSlotCases[] = {
    {"first_position", 1, "1", "24"}, {"last_position", 25, "25", "26"}, {"contact", 5, "5", "5"},
    {"none_entry", 0, "", ""},        {"nothing_shown", -1, "", ""},    {"past_the_map", 26, "", ""},
};
INSTANTIATE_TEST_SUITE_P(, SlotStorage, ::testing::ValuesIn(kSlotCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A stored text, the highest position the list offers and the entry to select for it; -1 stands
// for no selection.
struct EntryCase {
    const char* name;
    const char* xm;
    int count;
    int entry;
};
class SlotEntry : public ::testing::TestWithParam<EntryCase> {};
TEST_P(SlotEntry, SelectsAListedPosition) {
    EXPECT_EQ(GetParam().entry, printing::slotEntryOf(QString::fromUtf8(GetParam().xm), GetParam().count));
}
// The text is read as a number and its fraction dropped, so "25.7" still selects 25. 28 lies above
// the 25 positions on offer, and "3" fails once the list ends at 2. Text that is no number selects
// nothing; it does not fall back to some first entry.
const EntryCase kEntryCases[] = {
    {"three", "3", 25, 3},        {"rounded_down", "25.7", 25, 25}, {"zero", "0", 25, -1},
    {"twenty_eight", "28", 25, -1}, {"word", "abc", 25, -1},        {"empty", "", 25, -1},
    {"not_listed", "3", 2, -1},   {"blanks", " 7 ", 25, 7},
};
INSTANTIATE_TEST_SUITE_P(, SlotEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The shipped settings on an A4 sheet printable to its edges.
std::array<QString, printing::kPrintNumberCount> shipped() {
    // The order is that of PrintNumber, because the tests index this array by the enum: four
    // margins, two line gaps, four section gaps, picture width, zoom. Limits expected below are
    // worked out from these values, so a change here also changes the messages in kRefusals.
    return {"12", "12", "18", "18", "3", "1.5", "4", "4", "4", "4", "38", "1"};
}
// Width before height, in millimetres. The width bounds the left and right margins and the
// pictures, the height the top and bottom margins.
const QSizeF kA4(210, 297);

// field is the one overwritten with text; refused is the one the check must name.
struct RefusalCase {
    const char* name;
    PrintNumber field;
    const char* text;
    PrintNumber refused;
    const char* message;  // the whole message, or its start followed by "…"
};
class NumberRefusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(NumberRefusals, FirstFailingFieldIsReported) {
    auto texts = shipped();
    // The other fields keep their valid shipped values, so a refusal can come from nothing but
    // this replacement.
    texts[static_cast<int>(GetParam().field)] = QString::fromUtf8(GetParam().text);
    const auto refusal = printing::CheckPrintNumbers(texts, kA4);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(GetParam().refused, refusal->field);
    // The "…" is a marker of this table and no part of the program's message: it is cut off and
    // the rest compared as a prefix, so those rows need not spell out the limits.
    QString want = QString::fromUtf8(GetParam().message);
    if (want.endsWith(QStringLiteral("…")))
        EXPECT_TRUE(refusal->text.startsWith(want.chopped(1))) << refusal->text.toStdString();
    else
        EXPECT_EQ(want, refusal->text);
}
// Limits depend on earlier fields: with a top margin of 12 the bottom one must stay below 297 - 12
// = 285, and with a left margin of 18 the right one below 210 - 18 = 192, so exactly 285 and 192
// are refused. The two line gaps share one wording for text that is no number, while the range
// message names the gap, here 行距一. Four pictures of 52 mm would take 208 of the 210 mm and are
// still refused, the limit being 51.375.
const RefusalCase kRefusals[] = {
    {"top_word", PrintNumber::Top, "abc", PrintNumber::Top, "上边距应该为数字"},
    {"top_empty", PrintNumber::Top, "", PrintNumber::Top, "上边距应该为数字"},
    {"top_negative", PrintNumber::Top, "-5", PrintNumber::Top, "上边距超出允许范围：0 ≤ 上边距 < 297（毫米）"},
    {"bottom_leaves_no_height", PrintNumber::Bottom, "285", PrintNumber::Bottom,
     "下边距超出允许范围：0 ≤ 下边距 < 285（毫米）"},
    {"left_hex", PrintNumber::Left, "0x10", PrintNumber::Left, "左边距应该为数字"},
    {"right_leaves_no_width", PrintNumber::Right, "192", PrintNumber::Right, "右边距超出允许范围…"},
    {"gap_one_word", PrintNumber::Hjj, "x", PrintNumber::Hjj, "行间距应该为数字"},
    {"gap_two_word", PrintNumber::Hjj2, "x", PrintNumber::Hjj2, "行间距应该为数字"},
    {"gap_one_negative", PrintNumber::Hjj, "-1", PrintNumber::Hjj, "行距一超出允许范围…"},
    {"section_one_empty", PrintNumber::Djj1, "", PrintNumber::Djj1, "段距一应该为数字"},
    {"section_three_word", PrintNumber::Djj3, "abc", PrintNumber::Djj3, "段距三应该为数字"},
    {"section_four_past_the_sheet", PrintNumber::Djj4, "300", PrintNumber::Djj4, "段距四超出允许范围…"},
    {"picture_zero", PrintNumber::PicWidth, "0", PrintNumber::PicWidth, "图片大小超出允许范围…"},
    {"four_pictures_wider_than_the_sheet", PrintNumber::PicWidth, "52", PrintNumber::PicWidth,
     "图片大小超出允许范围：0 < 图片大小 ≤ 51.375（毫米）"},
    {"zoom_word", PrintNumber::Zoom, "abc", PrintNumber::Zoom, "预览倍数应该为数字"},
    {"zoom_zero", PrintNumber::Zoom, "0", PrintNumber::Zoom, "预览倍数超出允许范围：0 < 预览倍数 ≤ 5"},
    {"zoom_huge", PrintNumber::Zoom, "1e3", PrintNumber::Zoom, "预览倍数超出允许范围…"},
};
INSTANTIATE_TEST_SUITE_P(, NumberRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

// Shows which ends of the ranges are included: a margin may be 0, a picture exactly 51.375 (four
// take 205.5 of the 210 mm) and the zoom exactly 5. The new spelling at index 5 still means the
// shipped 1.5.
TEST(NumberChecks, ShippedAndEdgeValuesPass) {
    EXPECT_FALSE(printing::CheckPrintNumbers(shipped(), kA4));
    auto texts = shipped();
    texts[0] = QStringLiteral(" 0 ");       // a margin of 0, blanks around
    texts[5] = QStringLiteral("+1.5e0");    // sign and exponent
    texts[10] = QStringLiteral("51.375");   // four pictures exactly across the sheet
    texts[11] = QStringLiteral("5");
    EXPECT_FALSE(printing::CheckPrintNumbers(texts, kA4));
}

// Three fields are wrong at once, set here in reverse order. Right stands before Djj2 and Zoom in
// the enum, so it is the one reported: the order of the checks decides which field is named.
TEST(NumberChecks, StopAtTheFirstFieldInOrder) {
    auto texts = shipped();
    texts[static_cast<int>(PrintNumber::Zoom)] = QStringLiteral("0");
    texts[static_cast<int>(PrintNumber::Djj2)] = QString();
    texts[static_cast<int>(PrintNumber::Right)] = QStringLiteral("500");
    const auto refusal = printing::CheckPrintNumbers(texts, kA4);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(PrintNumber::Right, refusal->field);
}

// A stored number, the printable area in millimetres it has to fit, and the value expected
// afterwards.
struct FitCase {
    const char* name;
    PrintNumber field;
    float stored;
    QSizeF printable;
    float want;
};
class LoaderFallback : public ::testing::TestWithParam<FitCase> {};
TEST_P(LoaderFallback, OutOfRangeTakesTheDefault) {
    printing::ReportPrintSettings s;
    // The area has to be set before the fit, which takes the limits for margins and pictures from
    // it.
    s.PrintableWidth = GetParam().printable.width();
    s.PrintableHeight = GetParam().printable.height();
    s.bLeft = 150;  // with the default right margin of 15 still inside 210
    // numberOf gives a reference into the settings, so the same call writes the stored value here
    // and reads the fitted one below.
    printing::numberOf(s, GetParam().field) = GetParam().stored;
    printing::FitPrintNumbers(s);
    EXPECT_FLOAT_EQ(GetParam().want, printing::numberOf(s, GetParam().field));
    // The left margin must come through unchanged: fitting one number may not reset another.
    EXPECT_FLOAT_EQ(150, s.bLeft);
}
// Beside the left margin of 150, a right margin of 50 makes 200 and is kept, while 100 makes 250
// and falls back to 15. On a width of 160 four default pictures of 40 would leave no room at all,
// so the width becomes 38.5 and not the default. A default QSizeF is -1 by -1, which is no area,
// and then 100 stays because it is not negative.
const FitCase kFitCases[] = {
    {"negative_top", PrintNumber::Top, -5, kA4, 10},
    {"right_past_the_width", PrintNumber::Right, 100, kA4, 15},
    {"right_inside", PrintNumber::Right, 50, kA4, 50},
    {"zoom_zero", PrintNumber::Zoom, 0, kA4, 1},
    {"zoom_huge", PrintNumber::Zoom, 100, kA4, 1},
    {"negative_gap", PrintNumber::Hjj2, -3, kA4, 1.5f},
    {"picture_too_wide", PrintNumber::PicWidth, 100, kA4, 40},
    {"picture_default_too_wide_takes_the_largest", PrintNumber::PicWidth, 100, QSizeF(160, 297), 38.5f},
    {"no_area_checks_only_the_sign", PrintNumber::Right, 100, QSizeF(), 100},
};
INSTANTIATE_TEST_SUITE_P(, LoaderFallback, ::testing::ValuesIn(kFitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Compares with a fresh ReportPrintSettings and not with fixed numbers, so the test follows a
// change of the defaults. Mind the two ways of counting: key djj3 is djj[2], but section font3 is
// Fonts[3].
TEST(HandEditedSettings, CannotBreakTheSheet) {
    testsupport::TempDir dir;
    const QString ini = dir.file("options.ini");
    const std::pair<const char*, const char*> values[] = {{"bTop", "-5"}, {"Zoom", "0"}, {"hjj", "-2"},
                                                          {"PicWidth", "abc"}, {"djj3", "x"}};
    for (const auto& [key, value] : values) foundation::WriteIni("parameter", key, value, ini);
    // Sizes 0 and 1000 take the default, while 11 shows that a usable size in the same file
    // survives.
    foundation::WriteIni("font3", "mFontsize", "0", ini);
    foundation::WriteIni("font4", "mFontsize", "1000", ini);
    foundation::WriteIni("font6", "mFontsize", "11", ini);
    printing::ReportPrintSettings s;
    printing::ReadPrintSettings(s, {}, ini);
    const printing::ReportPrintSettings d;
    EXPECT_FLOAT_EQ(d.bTop, s.bTop);
    EXPECT_FLOAT_EQ(d.Zoom, s.Zoom);
    EXPECT_FLOAT_EQ(d.hjj, s.hjj);
    EXPECT_FLOAT_EQ(d.PicWidth, s.PicWidth);
    EXPECT_FLOAT_EQ(d.djj[2], s.djj[2]);
    EXPECT_DOUBLE_EQ(printing::ReportFont{}.size, s.Fonts[3].size);
    EXPECT_DOUBLE_EQ(printing::ReportFont{}.size, s.Fonts[4].size);
    EXPECT_DOUBLE_EQ(11, s.Fonts[6].size);
}

// Entries are looked up by position, so their order is fixed: 16 parameter keys, 5 printer keys, 7
// keys for each of 9 fonts, then an xm and id pair for each of 28 slots. Fonts therefore start at
// 16 + 5 = 21 and slots at 21 + 63 = 84; the size of font 4 is at 21 + 3 * 7 + 1 = 43.
TEST(SaveEntries, EveryKeyInTheWritersOrder) {
    printing::PrintSettingsValues v;
    v.numbers = shipped();
    v.printer = {"PDF", "9", "2", "1", "-4"};
    v.fonts[4].size = 10.5;
    v.fonts[9].size = 9;
    v.fonts[1].bold = true;
    // -1 means no choice. Such a slot is still listed, with empty texts, as xm1 shows below. Slots
    // and fonts are counted from 1 here.
    v.slotEntries.fill(-1);
    v.slotEntries[5] = 1;
    v.slotEntries[28] = 25;
    const auto e = printing::PrintSettingsEntries(v);
    // Stops here when the count is off, since the lambda below indexes without a check of its own.
    ASSERT_EQ(16 + 5 + 9 * 7 + 28 * 2, e.size());
    auto at = [&e](int i) { return (e[i].section + "/" + e[i].key + "=" + e[i].value).toStdString(); };
    EXPECT_EQ("parameter/bTop=12", at(0));
    EXPECT_EQ("parameter/Zoom=1", at(11));
    EXPECT_EQ("parameter/rptfoot=", at(15));
    EXPECT_EQ("printer/mPrinter=PDF", at(16));
    EXPECT_EQ("printer/mQuality=-4", at(20));
    EXPECT_EQ("font1/mFontname=", at(21));
    EXPECT_EQ("font1/mFontBold=True", at(24));
    EXPECT_EQ("font4/mFontsize=10.5", at(21 + 3 * 7 + 1));
    EXPECT_EQ("font9/mFontsize=9", at(21 + 8 * 7 + 1));
    EXPECT_EQ("rptxm/xm1=", at(84));
    EXPECT_EQ("rptxm/xm5=1", at(84 + 8));
    EXPECT_EQ("rptxm/id5=24", at(84 + 9));
    // The last entry, at 84 + 27 * 2 + 1; list position 25 is stored as field 26.
    EXPECT_EQ("rptxm/id28=26", at(139));
}

}  // namespace
