// Print settings from options.ini: slot labels, font rules, the printer choice.
#include <gtest/gtest.h>

#include "Modini.h"
#include "ReportPrintSettings.h"
#include "TestSupport.h"
#include "printers/FakePrinterCatalog.h"

namespace {

using printing::ReportPrintSettings;

// The names carry their own position, so a label tells which item was picked. Positions count from
// 1 but the list from 0: 项目3 is element 2.
QStringList itemNames() {
    QStringList names;
    for (int k = 1; k <= 25; ++k) names << QStringLiteral("项目%1").arg(k);
    return names;
}

// stored is the text of xm5 in the file, label what the loader must make of it; an empty label
// means that the slot is not printed.
struct LabelCase {
    const char* name;
    const char* stored;
    const char* label;
};

class SlotLabel : public ::testing::TestWithParam<LabelCase> {};

// id5 is the same in all cases and must come back as the slot's field even when the label is
// empty. Whether the slot prints follows the label.
TEST_P(SlotLabel, IsTheItemAtTheWholePosition) {
    testsupport::TempDir dir;
    const QString ini = dir.file("options.ini");
    foundation::WriteIni("rptxm", "xm5", QString::fromUtf8(GetParam().stored), ini);
    foundation::WriteIni("rptxm", "id5", "6", ini);
    ReportPrintSettings s;
    printing::ReadPrintSettings(s, itemNames(), ini);
    EXPECT_EQ(QString::fromUtf8(GetParam().label), s.SlotLabel[5]);
    EXPECT_EQ(QStringLiteral("6"), s.SlotField[5]);
    EXPECT_EQ(!s.SlotLabel[5].isEmpty(), s.slotPrinted(5));
}

// Fractions are dropped, so 3.9 picks item 3. 0, -1 and 26 lie outside the 25 names and give an
// empty label, as does text that is no number; nothing is moved to the nearest item.
const LabelCase kLabelCases[] = {
    {"last", "25", "项目25"}, {"rounded_down", "3.9", "项目3"}, {"zero", "0", ""},
    {"past_the_end", "26", ""}, {"negative", "-1", ""},     {"word", "abc", ""},
    {"empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(, SlotLabel, ::testing::ValuesIn(kLabelCases),
                         [](const auto& i) { return std::string(i.param.name); });

// font chooses both the section that is written and the element of Fonts that is read back.
struct FontCase {
    const char* name;
    int font;
    const char* size;
    const char* color;
    double wantSize;
    int wantColor;
};

class FontRules : public ::testing::TestWithParam<FontCase> {};

// The section gets a face and style flags as well, to show that the rules for size and colour
// leave the rest of the font alone.
TEST_P(FontRules, FontOneIsAtLeast12AndNeverLightColoured) {
    testsupport::TempDir dir;
    const QString ini = dir.file("options.ini");
    const QString section = QStringLiteral("font%1").arg(GetParam().font);
    foundation::WriteIni(section, "mFontname", "黑体", ini);
    foundation::WriteIni(section, "mFontsize", GetParam().size, ini);
    foundation::WriteIni(section, "mforecolor", GetParam().color, ini);
    foundation::WriteIni(section, "mFontBold", "True", ini);
    foundation::WriteIni(section, "mFontUnderline", "False", ini);
    ReportPrintSettings s;
    printing::ReadPrintSettings(s, itemNames(), ini);
    const auto& f = s.Fonts[GetParam().font];
    EXPECT_EQ(QStringLiteral("黑体"), f.face);
    EXPECT_DOUBLE_EQ(GetParam().wantSize, f.size);
    EXPECT_EQ(GetParam().wantColor, f.color);
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.underline);
}

// Font 1 is raised from 9 to 12, and its white (16777215, 0xFFFFFF) becomes 0, black. Blue is
// kept, and so is the negative colour, which has to pass through as a signed number. Font 2 keeps
// both 9 and white: the two rules do not apply to it.
const FontCase kFontCases[] = {
    {"small_font_1", 1, "9", "0", 12, 0},
    {"white_font_1", 1, "14", "16777215", 14, 0},
    {"blue_font_1", 1, "14", "16711680", 14, 16711680},
    {"system_colour_font_1", 1, "14", "-2147483640", 14, -2147483640},
    {"small_font_2", 2, "9", "16777215", 9, 16777215},
};
INSTANTIATE_TEST_SUITE_P(, FontRules, ::testing::ValuesIn(kFontCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Zoom and bTop are unusable and take 1 and 10, while hjj in the same section keeps its 2.5: a bad
// value does not discard its neighbours.
TEST(LoadPrintSettings, MissingNumbersKeepWorkingValues) {
    testsupport::TempDir dir;
    const QString ini = dir.file("options.ini");
    foundation::WriteIni("parameter", "Zoom", "0", ini);
    foundation::WriteIni("parameter", "bTop", "abc", ini);
    foundation::WriteIni("parameter", "hjj", "2.5", ini);
    ReportPrintSettings s;
    printing::ReadPrintSettings(s, itemNames(), ini);
    EXPECT_FLOAT_EQ(1, s.Zoom);
    EXPECT_FLOAT_EQ(10, s.bTop);
    EXPECT_FLOAT_EQ(2.5f, s.hjj);
}

// Texts for the printer section and the setup that must be current afterwards; want lists printer,
// paper, colour, orientation and quality in that order.
struct PrinterCase {
    const char* name;
    const char* mPrinter;
    const char* mPaper;
    const char* mDirection;
    printers::PrinterSetup want;
};

class ConfigurePrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(ConfigurePrinter, ChoosesByNameAndAppliesWhatThePrinterTakes) {
    using Printer = printers::FakePrinterCatalog::Printer;
    // The fake has to be in place before ConfigurePrinter looks for a name. Office is the current
    // printer that the fallback cases keep; Ward has two papers and no colour.
    printers::setCatalog(std::make_unique<printers::FakePrinterCatalog>(QList<Printer>{
        {.name = "Office"}, {.name = "Ward", .papers = QList<printers::Paper>{{"A4", 9}, {"A5", 11}}, .color = false}}));
    testsupport::TempDir dir;
    const QString ini = dir.file("options.ini");
    foundation::WriteIni("printer", "mPrinter", GetParam().mPrinter, ini);
    foundation::WriteIni("printer", "mPaper", GetParam().mPaper, ini);
    foundation::WriteIni("printer", "mColor", "2", ini);
    foundation::WriteIni("printer", "mDirection", GetParam().mDirection, ini);
    foundation::WriteIni("printer", "mQuality", "-3", ini);
    ReportPrintSettings s;
    printing::ReadPrintSettings(s, itemNames(), ini);
    // Reading fills s; configuring then applies it to the printer and puts the printable area and
    // paper offset into s, so the two calls cannot be swapped.
    printing::ConfigurePrinter(s);
    EXPECT_EQ(GetParam().want, printers::currentPrinter());
    // The fake's margins are 5 mm at each side.
    const bool landscape = GetParam().want.orientation == 2;
    // Code 11 is A5, 148 by 210 mm; the other cases use A4. Ward's A5 sheet lies in landscape, so
    // its width is 210, and 5 mm less at both sides leaves 200.
    const double paperWidth = GetParam().want.paper == 11 ? 148 : 210;
    const double paperHeight = GetParam().want.paper == 11 ? 210 : 297;
    EXPECT_NEAR((landscape ? paperHeight : paperWidth) - 10, s.PrintableWidth, 0.5);
    EXPECT_NEAR(5, s.PaperOffsetX, 1e-9);
    // The catalog is shared by the whole process. The checks above are EXPECT and not ASSERT, so
    // this reset is reached even when one of them fails.
    printers::setCatalog(nullptr);
}

// Ward takes paper 11 and landscape but turns the stored colour 2 into 1. An unknown or empty name
// leaves Office current, and the other choices are still applied to it. Office refuses paper 11
// and orientation 7 and stays at 9 and 1, yet takes colour and quality: a refused choice does not
// stop the rest.
const PrinterCase kPrinterCases[] = {
    {"named_printer", "Ward", "11", "2", {"Ward", 11, 1, 2, -3}},
    {"unknown_name_keeps_current", "Nobody", "9", "1", {"Office", 9, 2, 1, -3}},
    {"empty_name_keeps_current", "", "9", "1", {"Office", 9, 2, 1, -3}},
    {"refused_paper_and_orientation", "Office", "11", "7", {"Office", 9, 2, 1, -3}},
};
INSTANTIATE_TEST_SUITE_P(, ConfigurePrinter, ::testing::ValuesIn(kPrinterCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
