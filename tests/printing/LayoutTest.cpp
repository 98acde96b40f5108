// Page layout on the recording surface: wrapping, page breaks, pictures, slots,
// footer and pens, with exact positions in millimetres.
#include <QFile>
#include <QTemporaryDir>

#include "LayoutFixture.h"

namespace printingtest {
namespace {

// Without header slots the header ends at 34: name 5..11, title 15..20, rules at 26 and 30.
// The body label of slot 21 stands at 38, its text from 46, 6 apart (line 4 + gap 2).
constexpr double kBodyTop = 46;
constexpr double kHeaderEnd = 34;

QString chars(int n, QChar c = QChar(0x5B57)) { return QString(n, c); }

struct WrapCase {
    const char* name;
    QString text;
    QStringList lines;
};

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// The same lines on paper and in the preview (at full size its page is the printed one).
TEST_P(Wrapping, LinesFillTheWidthAndFollowTheBreaks) {
    for (RenderMode mode : {RenderMode::Print, RenderMode::Preview}) {
        SCOPED_TRACE(mode == RenderMode::Print ? "print" : "preview");
        LayoutEnv env;
        env.body(GetParam().text);
        ASSERT_EQ(RenderResult::Completed, env.render(mode));
        const QList<DrawCall> lines = env.textsIn(6);
        EXPECT_EQ(GetParam().lines, env.textsOf(lines)) << env.textsOf(lines).join(" | ").toStdString();
        for (int k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(10, lines[k].x) << k;
            EXPECT_EQ(kBodyTop + 6 * k, lines[k].y) << k;
            EXPECT_LE(lines[k].text.size() * 4, 80) << "line " << k << " passes the width";
        }
    }
}

const WrapCase kWrapCases[] = {
    {"blank_line_between", QStringLiteral("A\r\n\r\nB"), {"A", "", "B"}},
    {"bare_return", QStringLiteral("ab\rcd"), {"ab", "cd"}},
    {"exactly_full", chars(20), {chars(20)}},
    {"one_over", chars(21), {chars(20), chars(1)}},
    {"two_full", chars(40), {chars(20), chars(20)}},
    {"full_then_break", chars(20) + "\r\nB", {chars(20), "B"}},
    {"trailing_break", QStringLiteral("A\r\n"), {"A"}},
    {"empty", QString(), {}},
    // The editor ends a line with LF alone.
    {"line_feed", QStringLiteral("1. 双联抗血小板治疗12个月；\n2. 术后1个月门诊复查。"),
     {"1. 双联抗血小板治疗12个月；", "2. 术后1个月门诊复查。"}},
    {"blank_line_line_feeds", QStringLiteral("A\n\nB"), {"A", "", "B"}},
    {"leading_line_feed", QStringLiteral("\nA"), {"", "A"}},
    {"trailing_line_feed", QStringLiteral("A\n"), {"A"}},
    {"trailing_blank_line_feeds", QStringLiteral("A\n\n"), {"A", ""}},
    {"full_then_line_feed", chars(20) + "\nB", {chars(20), "B"}},
    {"long_line_wraps_between_line_feeds", "A\n" + chars(45) + "\nB", {"A", chars(20), chars(20), chars(5), "B"}},
    // Texts edited by more than one program: every kind of break in one text, lone CR among them.
    {"mixed", QStringLiteral("A\nB\r\nC\rD"), {"A", "B", "C", "D"}},
    {"mixed_blank_lines", QStringLiteral("A\r\rB\n\r\nC\n\rD"), {"A", "", "B", "", "C", "", "D"}},
};
INSTANTIATE_TEST_SUITE_P(, Wrapping, ::testing::ValuesIn(kWrapCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Thirty lines of a full width each, wrapped from one long line or ended by line breaks: the page
// breaks between two lines, whatever ends them. A wrapped line moves on by the line gap before
// the page is checked, a break after it (so a break keeps one more line on page 1, and the next
// page starts with the gap).
struct LongBodyCase {
    const char* name;
    QStringList breaks;  // taken in turn after each line; none: one line wrapped
    int page1Lines;
    double page2Top;
};

class LongBody : public ::testing::TestWithParam<LongBodyCase> {};

TEST_P(LongBody, ContinuesOnPage2UnderTheRepeatedHeader) {
    LayoutEnv env;
    const QStringList& breaks = GetParam().breaks;
    QString text;
    for (int k = 0; k < 30; ++k) {
        if (k > 0 && !breaks.isEmpty()) text += breaks[(k - 1) % breaks.size()];
        text += chars(20, QChar('a' + k % 26));
    }
    env.body(text);
    ASSERT_EQ(RenderResult::Completed, env.render());
    EXPECT_EQ(2, env.s.PageCount);

    // Limit 200 - (5 + 2 + 4 + 1.5 × 4) = 183: after the line at 178 the next would start at 184;
    // a break is checked at 182, at the end of that line.
    const QList<DrawCall> lines = env.textsIn(6);
    ASSERT_EQ(30, lines.size());
    const int newPage = env.indexOf(DrawCall::NewPage);
    ASSERT_GE(newPage, 0);
    EXPECT_EQ(1, env.surface.ofKind(DrawCall::NewPage).size());
    for (int k = 0; k < 30; ++k) {
        const int n1 = GetParam().page1Lines;
        const bool page1 = k < n1;
        EXPECT_EQ(page1 ? kBodyTop + 6 * k : GetParam().page2Top + 6 * (k - n1), lines[k].y) << k;
        EXPECT_EQ(chars(20, QChar('a' + k % 26)), lines[k].text);
        EXPECT_EQ(page1, env.surface.calls.indexOf(lines[k]) < newPage) << k;
    }
    // Both pages carry the whole header and a footer.
    EXPECT_EQ(QStringList({"人民医院", "人民医院"}), env.textsOf(env.textsIn(1)));
    EXPECT_EQ(QStringList({"介入诊疗报告单", "介入诊疗报告单"}), env.textsOf(env.textsIn(2)));
    EXPECT_EQ(2, env.textsIn(9).size());
    EXPECT_EQ(6, env.surface.ofKind(DrawCall::Line).size());
    // The body label is not repeated.
    EXPECT_EQ(1, env.textsIn(5).size());
}

const LongBodyCase kLongBodyCases[] = {
    {"wrapped", {}, 23, kHeaderEnd},
    {"line_feeds", {"\n"}, 24, kHeaderEnd + 2},
    {"every_break", {"\n", "\r\n", "\r"}, 24, kHeaderEnd + 2},
};
INSTANTIATE_TEST_SUITE_P(, LongBody, ::testing::ValuesIn(kLongBodyCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PageBreak, OverfullHeaderBreaksBeforeTheBody) {
    LayoutEnv env;
    QTemporaryDir dir;
    const QString picture = dir.filePath("image1.jpg");
    QFile(picture).open(QIODevice::WriteOnly);
    env.s.bpic = true;
    env.s.PicWidth = 150;  // the header and the picture reach 184, past the limit 183
    env.c.picturePaths[0] = picture;
    env.body(QStringLiteral("正文"));
    ASSERT_EQ(RenderResult::Completed, env.render());
    EXPECT_EQ(2, env.s.PageCount);
    const int newPage = env.indexOf(DrawCall::NewPage);
    const int label = env.indexOf(DrawCall::Text, QStringLiteral("诊疗名称: "));
    ASSERT_GE(newPage, 0);
    EXPECT_LT(env.indexOf(DrawCall::Picture), newPage);
    EXPECT_GT(label, newPage);
    EXPECT_EQ(kHeaderEnd, env.surface.calls[label].y);
    EXPECT_EQ(kHeaderEnd + 8, env.textsIn(6).first().y);
}

struct PreviewPageCase {
    const char* name;
    int page;
    RenderResult result;
    int clears;
    int pageCount;
};

class PreviewPages : public ::testing::TestWithParam<PreviewPageCase> {};

TEST_P(PreviewPages, StopAfterTheAskedPage) {
    LayoutEnv env;
    env.body(chars(30 * 20));
    env.s.PageCount = 7;
    EXPECT_EQ(GetParam().result, env.render(RenderMode::Preview, GetParam().page));
    EXPECT_EQ(GetParam().clears, env.surface.ofKind(DrawCall::Clear).size());
    EXPECT_EQ(GetParam().pageCount, env.s.PageCount);
    EXPECT_TRUE(env.surface.ofKind(DrawCall::NewPage).isEmpty());
}

const PreviewPageCase kPreviewPageCases[] = {
    {"count_all", 0, RenderResult::Completed, 2, 2},
    {"page_1", 1, RenderResult::Stopped, 1, 7},
    {"page_2", 2, RenderResult::Completed, 2, 2},
    {"past_the_end", 3, RenderResult::Completed, 2, 2},
};
INSTANTIATE_TEST_SUITE_P(, PreviewPages, ::testing::ValuesIn(kPreviewPageCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct PictureCase {
    const char* name;
    std::array<bool, 4> paths;
    std::array<bool, 4> files;
    QList<double> lefts;  // of the pictures drawn, in order
};

class PictureRow : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRow, CellsAreCentredByTheCountedPaths) {
    LayoutEnv env;
    QTemporaryDir dir;
    env.s.bpic = true;
    for (int n = 0; n < 4; ++n) {
        if (!GetParam().paths[n]) continue;
        env.c.picturePaths[n] = dir.filePath(QStringLiteral("image%1.jpg").arg(n + 1));
        if (GetParam().files[n]) QFile(env.c.picturePaths[n]).open(QIODevice::WriteOnly);
    }
    env.body(QStringLiteral("正文"));
    ASSERT_EQ(RenderResult::Completed, env.render());
    const QList<DrawCall> pictures = env.surface.ofKind(DrawCall::Picture);
    ASSERT_EQ(GetParam().lefts.size(), pictures.size());
    for (int k = 0; k < pictures.size(); ++k) {
        EXPECT_EQ(GetParam().lefts[k], pictures[k].x) << k;
        EXPECT_EQ(kHeaderEnd, pictures[k].y);
        EXPECT_EQ(20, pictures[k].x2 - pictures[k].x);
        EXPECT_EQ(20, pictures[k].y2 - pictures[k].y);
    }
    const bool anyPath = GetParam().paths != std::array<bool, 4>{};
    EXPECT_EQ(anyPath ? kBodyTop + 20 - 8 : kBodyTop - 8, env.surface.findText("诊疗名称: ")->y);
}

// Cells are 20 wide, 2 apart; the page is 102 wide.
const PictureCase kPictureCases[] = {
    {"one_three_four", {true, false, true, true}, {true, false, true, true}, {19, 41, 63}},
    {"three_missing", {true, false, true, true}, {true, false, false, true}, {19, 41}},
    {"two_and_three", {false, true, true, false}, {false, true, true, false}, {29, 51}},
    {"all_four", {true, true, true, true}, {true, true, true, true}, {8, 30, 52, 74}},
    {"none", {}, {}, {}},
};
INSTANTIATE_TEST_SUITE_P(, PictureRow, ::testing::ValuesIn(kPictureCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Pictures, IgnoredWhenPicturesAreOff) {
    LayoutEnv env;
    QTemporaryDir dir;
    env.c.picturePaths[0] = dir.filePath("image1.jpg");
    QFile(env.c.picturePaths[0]).open(QIODevice::WriteOnly);
    env.body(QStringLiteral("正文"));
    env.render();
    EXPECT_TRUE(env.surface.ofKind(DrawCall::Picture).isEmpty());
    EXPECT_EQ(kBodyTop, env.textsIn(6).first().y);
}

TEST(Slots, AllTwentyEightStandInTheirPlaces) {
    LayoutEnv env;
    env.s.PrintableWidth = 160;  // wide enough for every value in its slot
    for (int i = 1; i <= 28; ++i) env.slot(i, QStringLiteral("L%1").arg(i, 2, 10, QChar('0')), i <= 26 ? i : 27);
    for (int f = 1; f <= 26; ++f) env.c.fieldTexts[f] = QStringLiteral("V%1").arg(f, 2, 10, QChar('0'));
    ASSERT_EQ(RenderResult::Completed, env.render());
    EXPECT_EQ(1, env.s.PageCount);

    auto label = [&](int i) { return env.surface.findText(QStringLiteral("L%1: ").arg(i, 2, 10, QChar('0'))); };
    auto value = [&](int i) { return env.surface.findText(QStringLiteral("V%1").arg(i, 2, 10, QChar('0'))); };
    // W = 140: columns at 10, 45, 80 and 110; rows at 24, 34, 42, 50, 58.
    const double columns[4] = {10, 45, 80, 110};
    const double rows[5] = {24, 34, 42, 50, 58};
    for (int i = 1; i <= 20; ++i) {
        const DrawCall* l = label(i);
        const DrawCall* v = value(i);
        ASSERT_TRUE(l && v) << i;
        EXPECT_EQ(columns[(i - 1) % 4], l->x) << i;
        EXPECT_EQ(rows[(i - 1) / 4], l->y) << i;
        EXPECT_EQ(QStringLiteral("f3"), l->font.face);
        // The value follows "Lnn: " (5 × 4) and shares the label's bottom (4 against 3).
        EXPECT_EQ(l->x + 20, v->x) << i;
        EXPECT_EQ(l->y + 1, v->y) << i;
        EXPECT_EQ(QStringLiteral("f4"), v->font.face);
    }
    // Body labels and their texts; sections 22 to 25 start 3 lower.
    const double bodyLabels[5] = {74, 89, 104, 119, 134};
    for (int i = 21; i <= 25; ++i) {
        EXPECT_EQ(10, label(i)->x);
        EXPECT_EQ(bodyLabels[i - 21], label(i)->y) << i;
        EXPECT_EQ(QStringLiteral("f5"), label(i)->font.face);
        EXPECT_EQ(bodyLabels[i - 21] + 8, value(i)->y) << i;
        EXPECT_EQ(QStringLiteral("f6"), value(i)->font.face);
    }
    // Footer: line A at 175, line B at 182.
    EXPECT_EQ(115, label(26)->x);
    EXPECT_EQ(175, label(26)->y);
    EXPECT_EQ(130, value(26)->x);
    EXPECT_EQ(174, value(26)->y);
    EXPECT_DOUBLE_EQ(10 + 2 * 140.0 / 5, label(27)->x);
    EXPECT_EQ(182, label(27)->y);
    EXPECT_EQ(115, label(28)->x);
    EXPECT_EQ(182, label(28)->y);
    EXPECT_EQ(QStringLiteral("f7"), label(28)->font.face);

    const QList<DrawCall> rules = env.surface.ofKind(DrawCall::Line);
    ASSERT_EQ(3, rules.size());
    const double ruleY[3] = {30, 66, 189};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(10, rules[k].x);
        EXPECT_EQ(150, rules[k].x2);
        EXPECT_EQ(ruleY[k], rules[k].y);
        EXPECT_EQ(ruleY[k], rules[k].y2);
        EXPECT_EQ(0x0000FF, rules[k].color);
    }
}

TEST(Slots, OnlySlotTwoTakesRowOne) {
    LayoutEnv env;
    env.slot(2, QStringLiteral("姓名"), 1);
    env.s.SlotLabel[3] = QStringLiteral("性别");  // a label without field number prints nothing
    env.c.fieldTexts[1] = QStringLiteral("张三");
    env.render();
    EXPECT_EQ(30.5, env.surface.findText("姓名: ")->x);
    EXPECT_EQ(24, env.surface.findText("姓名: ")->y);
    EXPECT_FALSE(env.surface.findText("性别: "));
    // Row 1 is one line high; rows 2 to 5 take no room.
    const QList<DrawCall> rules = env.surface.ofKind(DrawCall::Line);
    EXPECT_EQ(30, rules[0].y);
    EXPECT_EQ(34, rules[1].y);
}

// A value fitted whole into its slot, smaller and then narrower. Labels are 4 wide a character
// in the header and 3 in the footer; values are 12 points, 6 wide a character; a value ends 1
// before its bound.
struct FitCase {
    const char* name;
    int slot;
    std::vector<int> others;  // other printed slots
    const char* label;
    const char* value;
    float zoom;         // preview at this zoom; 0 prints
    double right;       // the value's bound at zoom 1: the next printed label or the right margin
    double size;        // the value's size at zoom 1
    const char* drawn;
    int stretch = 100;  // the value's width in per cent of the font's own
    int field = 1;      // the print field of the value (24, 8 and 22 hold identifiers)
};

constexpr const char* kLongInpatientNumber = "ZY202612170000123456789012345";

class SlotFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(SlotFitting, ValueEndsBeforeTheNextSlot) {
    const FitCase& k = GetParam();
    LayoutEnv env;
    env.s.Fonts[4].size = 12;
    env.s.Fonts[8].size = 12;
    env.slot(k.slot, QString::fromUtf8(k.label), k.field);
    env.c.fieldTexts[k.field] = QString::fromUtf8(k.value);
    for (int i : k.others) env.slot(i, QStringLiteral("B"), 2);
    env.c.fieldTexts[2] = QStringLiteral("x");
    const double zoom = k.zoom > 0 ? k.zoom : 1;
    if (k.zoom > 0) env.s.Zoom = k.zoom;
    ASSERT_EQ(RenderResult::Completed, env.render(k.zoom > 0 ? RenderMode::Preview : RenderMode::Print));

    const int at = env.indexOf(DrawCall::Text, QString::fromUtf8(k.label) + QStringLiteral(": "));
    ASSERT_GE(at, 0);
    const DrawCall& label = env.surface.calls[at];
    const DrawCall& value = env.surface.calls[at + 1];
    ASSERT_EQ(DrawCall::Text, value.kind);
    EXPECT_EQ(QString::fromUtf8(k.drawn), value.text);
    EXPECT_DOUBLE_EQ(k.size * zoom, value.font.size);
    EXPECT_EQ(k.stretch, value.font.stretch);
    if (!value.text.isEmpty()) {
        EXPECT_LE(value.x + value.text.size() * value.font.size / 2 * value.font.stretch / 100,
                  (k.right - 1) * zoom + 1e-9);
    }
    // Bottoms aligned, whatever size the value took.
    EXPECT_DOUBLE_EQ(label.y + label.font.size / 2, value.y + value.font.size / 2);
}

const FitCase kFitCases[] = {
    {"fits", 1, {2}, "A", "1", 0, 30.5, 12, "1"},
    {"smaller_font", 1, {2}, "A", "12", 0, 30.5, 7.5, "12"},
    {"narrower_at_the_floor", 1, {2}, "A", "1234", 0, 30.5, 5, "1234", 75},
    {"up_to_the_next_printed_slot", 1, {4}, "A", "1234", 0, 66.5, 12, "1234"},
    {"last_column_to_the_margin", 4, {1, 2, 3}, "A", "12", 0, 92, 12, "12"},
    {"last_column_smaller_font", 4, {1, 2, 3}, "A", "1234", 0, 92, 6.25, "1234"},
    {"label_fills_the_slot", 1, {2}, "ABCDEF", "1", 0, 30.5, 5, ""},
    {"footer_before_slot_28", 27, {28}, "A", "1234", 0, 71.5, 9.25, "1234"},
    {"footer_alone_on_its_line", 27, {}, "A", "1234", 0, 92, 12, "1234"},
    {"footer_slot_26_smaller_font", 26, {}, "A", "1234", 0, 92, 5.25, "1234"},
    {"footer_slot_26_narrower", 26, {}, "A", "123456", 0, 92, 5, "123456", 70},
    {"preview_smaller_font", 1, {2}, "A", "12", 2, 30.5, 7.5, "12"},
    {"preview_narrower", 1, {2}, "A", "1234", 2, 30.5, 5, "1234", 75},
    // Any field goes below the size other texts stop at rather than be cut.
    {"dsa_number_below_the_floor", 1, {2}, "A", "123", 0, 30.5, 5, "123", 100, 24},
    {"inpatient_number_below_the_floor", 1, {2}, "A", "123", 0, 30.5, 5, "123", 100, 8},
    {"outpatient_number_below_the_floor", 1, {2}, "A", "123", 0, 30.5, 5, "123", 100, 22},
    {"name_below_the_floor", 1, {2}, "A", "123", 0, 30.5, 5, "123", 100, 1},
    {"dsa_number_smaller_font", 1, {2}, "A", "12", 0, 30.5, 7.5, "12", 100, 24},
    {"preview_dsa_number_below_the_floor", 1, {2}, "A", "123", 2, 30.5, 5, "123", 100, 24},
    {"inpatient_number_narrower", 3, {}, "A", kLongInpatientNumber, 0, 92, 5, kLongInpatientNumber, 38, 8},
};
INSTANTIATE_TEST_SUITE_P(, SlotFitting, ::testing::ValuesIn(kFitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A text too wide even at its floor: a whole one is drawn narrower at the floor, into the width,
// however long; another is cut.
struct WholeCase {
    const char* name;
    bool whole;
    int length;  // digits of the text
    const char* drawn;  // "": the text itself
    double size;
    int stretch;
};
const WholeCase kWholeCases[] = {
    {"whole", true, 10, "", 5, 48},
    {"whole_two_hundred_characters", true, 200, "", 5, 2},
    {"otherValue", false, 10, "12…", 7, 100},
};
class TooWide : public ::testing::TestWithParam<WholeCase> {};
TEST_P(TooWide, WholeNarrowerOtherValueCut) {
    printing::RecordingSurface surface(std::make_shared<printing::FixedTextMetrics>());
    printing::ReportFont font;
    font.size = 12;
    QString text;
    for (int k = 0; k < GetParam().length; ++k) text += QChar(u'1' + k % 9);
    const printing::FittedText f = printing::FitText(surface, font, text, 12, 1, GetParam().whole);
    EXPECT_EQ(GetParam().drawn[0] ? QString::fromUtf8(GetParam().drawn) : text, f.text);
    EXPECT_DOUBLE_EQ(GetParam().size, f.font.size);
    EXPECT_EQ(GetParam().stretch, f.font.stretch);
    EXPECT_LE(f.text.size() * f.font.size / 2 * f.font.stretch / 100, 12);
}
INSTANTIATE_TEST_SUITE_P(, TooWide, ::testing::ValuesIn(kWholeCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct HeadCase {
    const char* name;
    QString rpthead;
    QString title;  // as printed
    double size;    // font 2 is 10 points: 5 wide a character, 5 high
    double x, y;
};

class HeaderText : public ::testing::TestWithParam<HeadCase> {};

// The title line holds the header text or the title, centred between the margins (10..92),
// fitted like a slot's value, its bottom on the line's; the header below does not move.
TEST_P(HeaderText, StandsInPlaceOfTheTitle) {
    LayoutEnv env;
    env.s.rpthead = GetParam().rpthead;
    env.render();
    const QList<DrawCall> lines = env.textsIn(2);
    ASSERT_EQ(1, lines.size());
    EXPECT_EQ(GetParam().title, lines[0].text);
    EXPECT_DOUBLE_EQ(GetParam().size, lines[0].font.size);
    EXPECT_DOUBLE_EQ(GetParam().x, lines[0].x);
    EXPECT_DOUBLE_EQ(GetParam().y, lines[0].y);
    EXPECT_LE(lines[0].x + lines[0].text.size() * lines[0].font.size / 2, 92);
    EXPECT_EQ(kHeaderEnd, env.surface.ofKind(DrawCall::Line)[1].y + 4);
}

const HeadCase kHeadCases[] = {
    {"empty", "", "介入诊疗报告单", 10, 33.5, 15},
    {"blanks", "   ", "介入诊疗报告单", 10, 33.5, 15},
    {"text", "心血管介入中心诊疗报告", "心血管介入中心诊疗报告", 10, 23.5, 15},
    // 100 wide at 10 points: 8 points makes it 80.
    {"smaller_font", chars(20), chars(20), 8, 11, 16},
    // At the 7-point floor 22 characters and "…" take 80.5 of the 82.
    {"cut_at_the_floor", chars(60), chars(22) + QStringLiteral("…"), 7, 10.75, 16.5},
};
INSTANTIATE_TEST_SUITE_P(, HeaderText, ::testing::ValuesIn(kHeadCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A hospital name wider than the page is fitted the same way on its own line.
TEST(HospitalName, IsFittedBetweenTheMargins) {
    LayoutEnv env;
    env.c.hospitalName = chars(20);  // 120 wide at 12 points
    env.render();
    const QList<DrawCall> lines = env.textsIn(1);
    ASSERT_EQ(1, lines.size());
    EXPECT_EQ(chars(20), lines[0].text);
    EXPECT_DOUBLE_EQ(8, lines[0].font.size);
    EXPECT_DOUBLE_EQ(11, lines[0].x);
    EXPECT_DOUBLE_EQ(7, lines[0].y);
    EXPECT_EQ(15, env.textsIn(2)[0].y);
}

struct FooterCase {
    const char* name;
    std::array<bool, 3> used;  // slots 26, 27, 28
};

class Footer : public ::testing::TestWithParam<FooterCase> {};

TEST_P(Footer, RuleAndDateLineKeepTheirPlaces) {
    LayoutEnv env;
    env.s.rptfoot = QStringLiteral("仅供参考");
    for (int k = 0; k < 3; ++k)
        if (GetParam().used[k]) env.slot(26 + k, QStringLiteral("签名%1").arg(k), 12);
    env.render();
    const QList<DrawCall> rules = env.surface.ofKind(DrawCall::Line);
    EXPECT_EQ(189, rules.last().y);
    const QList<DrawCall> date = env.textsIn(9);
    ASSERT_EQ(1, date.size());
    EXPECT_EQ(10, date[0].x);
    EXPECT_EQ(191, date[0].y);
    EXPECT_EQ(QStringLiteral("打印日期： 2024/03/05 14:07     仅供参考"), date[0].text);
}

const FooterCase kFooterCases[] = {
    {"none", {false, false, false}}, {"slot_26", {true, false, false}}, {"slot_27", {false, true, false}},
    {"slot_28", {false, false, true}}, {"all", {true, true, true}},
};
INSTANTIATE_TEST_SUITE_P(, Footer, ::testing::ValuesIn(kFooterCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct PenCase {
    const char* name;
    RenderMode mode;
    float zoom;
    int width;
};

class Pen : public ::testing::TestWithParam<PenCase> {};

TEST_P(Pen, RulesUseTheModesWidth) {
    LayoutEnv env;
    env.s.Zoom = GetParam().zoom;
    env.render(GetParam().mode);
    const QList<DrawCall> rules = env.surface.ofKind(DrawCall::Line);
    ASSERT_EQ(3, rules.size());
    for (const DrawCall& r : rules) EXPECT_EQ(GetParam().width, r.penWidth);
}

const PenCase kPenCases[] = {
    {"print", RenderMode::Print, 1.5f, 10},      {"preview_100", RenderMode::Preview, 1.0f, 2},
    {"preview_150", RenderMode::Preview, 1.5f, 3}, {"preview_55", RenderMode::Preview, 0.55f, 1},
    {"preview_45", RenderMode::Preview, 0.45f, 1}, {"preview_125_half_even", RenderMode::Preview, 1.25f, 2},
};
INSTANTIATE_TEST_SUITE_P(, Pen, ::testing::ValuesIn(kPenCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Geometry, PreviewAtFullSizeEqualsPrint) {
    LayoutEnv print;
    print.render(RenderMode::Print);
    LayoutEnv preview;
    preview.render(RenderMode::Preview);
    EXPECT_EQ(print.geometry.pageWidth, preview.geometry.pageWidth);
    EXPECT_EQ(print.geometry.pageHeight, preview.geometry.pageHeight);
    EXPECT_EQ(print.geometry.bottomReserve, preview.geometry.bottomReserve);
    EXPECT_EQ(1, preview.geometry.ratio);
}

TEST(Geometry, PreviewScalesByTheZoom) {
    LayoutEnv env;
    env.s.Zoom = 1.5f;
    env.s.PaperOffsetX = 4;
    env.render(RenderMode::Preview);
    EXPECT_DOUBLE_EQ(1.5, env.geometry.ratio);
    EXPECT_DOUBLE_EQ(153, env.geometry.pageWidth);
    EXPECT_DOUBLE_EQ(300, env.geometry.pageHeight);
    EXPECT_DOUBLE_EQ(15, env.geometry.left);
    EXPECT_DOUBLE_EQ(6, env.geometry.offsetX);
    // The preview image has the page's size.
    const QList<DrawCall> size = env.surface.ofKind(DrawCall::PageSize);
    ASSERT_EQ(1, size.size());
    EXPECT_DOUBLE_EQ(153, size[0].x);
}

TEST(Failures, BadHeaderSlotEndsTheHeaderOnly) {
    LayoutEnv env;
    env.s.SlotLabel[1] = QStringLiteral("DSA号");
    env.s.SlotField[1] = QStringLiteral("abc");
    env.body(QStringLiteral("正文"));
    EXPECT_EQ(RenderResult::Completed, env.render());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("13:类型不匹配"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_EQ(QStringList{"正文"}, env.textsOf(env.textsIn(6)));
}

TEST(Failures, BadBodySlotEndsTheRendering) {
    LayoutEnv env;
    env.slot(21, QStringLiteral("诊疗名称"), 28);
    env.s.PageCount = 4;
    EXPECT_EQ(RenderResult::Failed, env.render());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("9:下标越界"), shown[0].text);
    EXPECT_EQ(4, env.s.PageCount);
    EXPECT_TRUE(env.textsIn(9).isEmpty());
}

TEST(Failures, RefusedNewPageEndsTheRendering) {
    LayoutEnv env;
    env.surface.refuseNewPage = true;
    env.body(chars(30 * 20));
    EXPECT_EQ(RenderResult::Failed, env.render());
    EXPECT_EQ(QStringLiteral("482:打印机错误"), dialogs::takeShownMessages().value(0).text);
}

}  // namespace
}  // namespace printingtest
