// The settings file reader and writer: defaults, names, truncation, code page 936.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "SettingInputCases.h"
#include "TestSupport.h"
#include "ini/IniFile.h"
#include "ini/SettingText.h"

namespace {

// Checks the settings reader and writer on real files in temporary directories, comparing both the
// values read back and, where layout or encoding matters, the raw bytes on disk. The later tests
// turn to the validator that guards input fields: first by direct call, with accepted text sent
// through a write and a read, then in a live line edit. The live tests paste or type into the
// field and look up the refusal shown beside it, so the paste tests wait for an active window and
// focus before they send input.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE leaves only this helper on failure; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readRaw(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty want covers both a key with no value and a missing key or section, since a null and an
// empty QString compare equal.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    const char* want;
};

// The break test counts these eight CRLF lines. The key skinid stands in two sections, so a lookup
// that ignored sections would answer 2 where [other] holds 9.
const char kFile[] =
    "[system]\r\n"
    "skinid=2\r\n"
    "hname=\r\n"
    "  listindex = 1 \r\n"
    "[Input]\r\n"
    "DIR=/srv/dicom\r\n"
    "[other]\r\n"
    "skinid=9\r\n";

const ReadCase kReads[] = {
    {.name = "plain", .section = "system", .key = "skinid", .want = "2"},
    {.name = "emptyValue", .section = "system", .key = "hname", .want = ""},
    {.name = "blanksTrimmed", .section = "system", .key = "listindex", .want = "1"},
    {.name = "sectionCase", .section = "input", .key = "dir", .want = "/srv/dicom"},
    {.name = "keyCase", .section = "SYSTEM", .key = "SkinId", .want = "2"},
    {.name = "missingKey", .section = "system", .key = "machine", .want = ""},
    {.name = "missingSection", .section = "printer", .key = "skinid", .want = ""},
    {.name = "otherSection", .section = "other", .key = "skinid", .want = "9"},
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    writeRaw(file, kFile);
    const ReadCase& c = GetParam();
    EXPECT_EQ(QString::fromUtf8(c.want), ini::readValue(file, c.section, c.key));
}

INSTANTIATE_TEST_SUITE_P(, IniRead, ::testing::ValuesIn(kReads),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    EXPECT_EQ(QString(), ini::readValue(file, "system", "skinid"));
    // This one write has to make the file, the [system] section and the key.
    ASSERT_TRUE(ini::writeValue(file, "system", "skinid", "3"));
    EXPECT_EQ(QString("3"), ini::readValue(file, "system", "skinid"));
}

TEST(IniFile, WriteReplacesKeepsOtherLinesAndAddsSections) {
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    writeRaw(file, kFile);
    // The file spells this entry [system] and skinid, so the write must match without regard to
    // case to replace the line instead of adding one.
    ASSERT_TRUE(ini::writeValue(file, "SYSTEM", "SKINID", "3"));
    // The section exists as [Input] but has no such key, so a line is added to it; the next write
    // needs a new section as well.
    ASSERT_TRUE(ini::writeValue(file, "input", "iport", "104"));
    ASSERT_TRUE(ini::writeValue(file, "printer", "name", "PDF"));
    EXPECT_EQ(QString("3"), ini::readValue(file, "system", "skinid"));
    EXPECT_EQ(QString("9"), ini::readValue(file, "other", "skinid"));
    EXPECT_EQ(QString("/srv/dicom"), ini::readValue(file, "input", "dir"));
    EXPECT_EQ(QString("104"), ini::readValue(file, "input", "iport"));
    EXPECT_EQ(QString("PDF"), ini::readValue(file, "printer", "name"));
    // The key keeps its place: no second skinid line in [system].
    EXPECT_EQ(1, readRaw(file).count("skinid=3"));
    // QByteArray::count is case-sensitive: 0 here shows that the line keeps the file's spelling of
    // the key, not the caller's.
    EXPECT_EQ(0, readRaw(file).count("SKINID"));
}

TEST(IniFile, ChineseIsStoredInGbkAndReadsBack) {
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    const QString name = QStringLiteral("北京市第一人民医院");
    ASSERT_TRUE(ini::writeValue(file, "system", "hname", name));
    EXPECT_EQ(name, ini::readValue(file, "system", "hname"));
    // On disk the value is GBK: 医 is B6 E4... no UTF-8 bytes (E5 8C BB).
    const QByteArray raw = readRaw(file);
    // The nine characters take 18 bytes in GBK and 27 in UTF-8, so a file holding one form cannot
    // pass for the other.
    EXPECT_TRUE(raw.contains(ini::toGbk(name)));
    EXPECT_FALSE(raw.contains(name.toUtf8()));
}

// wantChars counts characters of the QString, not bytes: 71 Chinese characters stand for 142
// bytes.
struct CutCase {
    const char* name;
    QString value;
    int wantChars;
};

class IniTruncate : public ::testing::TestWithParam<CutCase> {};

TEST_P(IniTruncate, CutsAt143BytesOnACharacterBoundary) {
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    ASSERT_TRUE(ini::writeValue(file, "system", "hname", GetParam().value));
    const QString got = ini::readValue(file, "system", "hname");
    // left() returns the whole string when it is no longer than the count, so latin143 expects its
    // value unchanged.
    EXPECT_EQ(GetParam().value.left(GetParam().wantChars), got);
    EXPECT_LE(ini::toGbk(got).size(), 143);
}

// In chinese80 the 72nd character would take bytes 143 and 144, so it is dropped whole and one
// byte of the limit stays unused. The leading x in mixedOddStart shifts the pairs by one byte, and
// the limit is then filled exactly.
INSTANTIATE_TEST_SUITE_P(
    , IniTruncate,
    ::testing::Values(CutCase{"latin150", QString(150, 'a'), 143}, CutCase{"latin143", QString(143, 'b'), 143},
                      CutCase{"chinese80", QString(80, QChar(0x533B)), 71},  // 71 double-byte chars = 142 bytes
                      CutCase{"mixedOddStart", "x" + QString(80, QChar(0x533B)), 72}),  // 1 + 71*2 = 143
    [](const auto& i) { return std::string(i.param.name); });

TEST(IniFile, TruncateGbkNeverSplitsACharacter) {
    const QByteArray gbk = ini::toGbk(QStringLiteral("a医院"));  // 1 + 2 + 2 bytes
    // Byte 2 is the first half of 医, so a cut at 2 falls back to 1. Byte 4 is the first half of 院,
    // so a cut at 4 falls back to 3, while 3 and 5 already lie on boundaries.
    EXPECT_EQ(1, ini::truncateGbk(gbk, 2).size());
    EXPECT_EQ(3, ini::truncateGbk(gbk, 3).size());
    EXPECT_EQ(3, ini::truncateGbk(gbk, 4).size());
    EXPECT_EQ(5, ini::truncateGbk(gbk, 5).size());
}

// A line break in a value never splits the file: the next key stays a key of its section.
TEST(IniFile, ALineBreakInAValueNeverSplitsTheFile) {
    for (const char* br : {"\n", "\r\n", "\r"}) {
        testsupport::TempDir dir;
        const QString file = dir.file("options.ini");
        writeRaw(file, kFile);
        // The text after the break looks like a section header. Written as it stands, it would
        // open a section between hname and listindex, and listindex would no longer belong to
        // [system].
        const QString value = QStringLiteral("第一行") + QString::fromLatin1(br) + QStringLiteral("[other]");
        ASSERT_TRUE(ini::writeValue(file, "system", "hname", value));
        EXPECT_EQ(QString("1"), ini::readValue(file, "system", "listindex")) << br;
        EXPECT_EQ(QString("9"), ini::readValue(file, "other", "skinid")) << br;
        // The file already has an hname line, so the write replaces it and the count stays at
        // eight.
        EXPECT_EQ(8, readRaw(file).count("\r\n")) << "one line per entry, as before";
        // Only the start is fixed; what takes the place of the break in the stored value is left
        // open.
        EXPECT_TRUE(ini::readValue(file, "system", "hname").startsWith(QStringLiteral("第一行"))) << br;
    }
}

struct StorableCase {
    const char* name;
    QString text;
    int maxBytes;
    bool storable;
    QString reason = {};  // a part of the reason given for a refusal
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const StorableCase& c, std::ostream* os) { *os << c.name; }

// The limit is in GBK bytes: 72 Chinese characters make 144, and 142 letters plus one Chinese
// character also make 144, both one over 143. The receiver rows use 254, which 127 Chinese
// characters fill exactly. A typed question mark is valid text, so it must not be taken for a
// character that failed to convert. The emoji is two QChars, and its reason has to quote both
// together.
const StorableCase kStorables[] = {
    {"chinese", QStringLiteral("北京市第一人民医院"), 143, true},
    {"questionMarkTyped", QStringLiteral("影像科?"), 143, true},
    {"empty", QString(), 143, true},
    {"latinAtTheLimit", QString(143, QLatin1Char('a')), 143, true},
    {"latinOneOver", QString(144, QLatin1Char('a')), 143, false, QStringLiteral("最多 143 字节（一个汉字占 2 字节），现有 144 字节")},
    {"chineseOneOver", QString(72, QChar(0x533B)), 143, false, QStringLiteral("现有 144 字节")},
    {"mixedCutInsideACharacter", QString(142, QLatin1Char('a')) + QChar(0x533B), 143, false, QStringLiteral("现有 144 字节")},
    {"receiverLimit", QString(127, QChar(0x533B)), 254, true},  // 254 bytes
    {"receiverOneOver", QString(127, QChar(0x533B)) + QLatin1Char('a'), 254, false, QStringLiteral("最多 254 字节")},
    {"korean", QStringLiteral("서울병원"), 143, false, QStringLiteral("字符“서”不能保存在设置文件中")},
    {"emoji", QStringLiteral("医院") + QString::fromUtf8("\xF0\x9F\x8F\xA5"), 143, false,
     QString::fromUtf8("字符“\xF0\x9F\x8F\xA5”不能保存")},
    {"latinOutsideTheCodePage", QString::fromUtf8("\xC3\x85sa"), 143, false, QString::fromUtf8("字符“\xC3\x85”")},
    {"latinInTheCodePage", QString::fromUtf8("Caf\xC3\xA9"), 143, true},       // Café
    {"replacementCharacter", QString(QChar(0xFFFD)), 143, false, QString::fromUtf8("字符“\xEF\xBF\xBD”")},
    {"lineFeed", QStringLiteral("第一行\n第二行"), 143, false, QStringLiteral("文字中不能有换行")},
    {"carriageReturn", QStringLiteral("第一行\r第二行"), 143, false, QStringLiteral("文字中不能有换行")},
    {"lineSeparator", QStringLiteral("第一行") + QChar(0x2028) + QStringLiteral("第二行"), 143, false,
     QStringLiteral("文字中不能有换行")},
    {"nul", QStringLiteral("医院") + QChar(0) + QStringLiteral("科"), 143, false, QStringLiteral("控制字符")},
    {"tab", QStringLiteral("医院\t科"), 143, false, QStringLiteral("文字中不能有制表符等控制字符")},
};

class SettingText : public ::testing::TestWithParam<StorableCase> {};

// What the validator accepts is read back exactly as typed; what it refuses never reaches the field.
TEST_P(SettingText, AcceptsOnlyWhatReadsBackAsTyped) {
    const StorableCase& c = GetParam();
    EXPECT_EQ(c.storable, ini::storableText(c.text, c.maxBytes));
    // A refusal says why.
    const QString reason = ini::refusalReason(c.text, c.maxBytes);
    // contains() is true for an empty string, so a refused row must carry its reason text or this
    // check proves nothing.
    if (c.storable) EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    else EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
    ini::SettingTextValidator v(nullptr, c.maxBytes);
    // validate() takes its text and position by non-const reference, so it gets a copy and the
    // case stays as it was.
    QString input = c.text;
    int pos = static_cast<int>(input.size());
    // Invalid makes a line edit reject the change outright; Intermediate would let the text into
    // the field.
    EXPECT_EQ(c.storable ? QValidator::Acceptable : QValidator::Invalid, v.validate(input, pos));
    if (!c.storable) return;
    testsupport::TempDir dir;
    const QString file = dir.file("options.ini");
    ASSERT_TRUE(ini::writeValue(file, "system", "hname", c.text));
    // The limit has to be passed here: receiverLimit expects all 254 bytes back after a write that
    // was given no limit, while a read without this argument gives at most 143 bytes in
    // IniTruncate.
    EXPECT_EQ(c.text, ini::readValue(file, "system", "hname", c.maxBytes));
}

INSTANTIATE_TEST_SUITE_P(, SettingText, ::testing::ValuesIn(kStorables),
                         [](const auto& i) { return std::string(i.param.name); });

// A paste into a guarded field, anywhere in its text: the line breaks that end it go, any other
// line break refuses it whole with the reason under the field.
struct PasteCase {
    const char* name;
    QString before;
    int at;  // the caret
    QString pasted;
    QString want;  // null: refused, the field unchanged
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

// In the first row the caret stands after 北京, so the paste lands between it and 医院 and only its
// final line feed goes. In the last row a blank follows the line feed, which therefore no longer
// ends the paste, and the whole paste is refused. The empty braces give a null QString, the mark
// of a refusal.
const PasteCase kPastes[] = {
    {"lineFeedEndingAPasteInTheMiddle", QStringLiteral("北京医院"), 2, QStringLiteral("第一\n"),
     QStringLiteral("北京第一医院")},
    {"carriageReturnLineFeedEndingAPasteAtTheEnd", QStringLiteral("医院"), 2, QStringLiteral("影像科\r\n"),
     QStringLiteral("医院影像科")},
    {"severalLineBreaksEndingAPaste", QString(), 0, QStringLiteral("医院\r\n\r\n"), QStringLiteral("医院")},
    {"lineFeedInsideAPaste", QStringLiteral("北京医院"), 2, QStringLiteral("第一\n人民"), {}},
    {"blankAfterTheLineFeed", QStringLiteral("医院"), 0, QStringLiteral("北京\n "), {}},
};

class SettingTextPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(SettingTextPaste, DropsOnlyTheLineBreaksThatEndIt) {
    const PasteCase& c = GetParam();
    QLineEdit field;
    field.setValidator(new ini::SettingTextValidator(&field));
    field.setText(c.before);
    field.show();
    field.activateWindow();
    // Focus takes effect only in an active window; without this wait focusWidget() could still be
    // null and the paste would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    // setText() leaves the caret at the end, so the caret has to be placed after it.
    field.setCursorPosition(c.at);
    ASSERT_EQ(&field, QApplication::focusWidget());
    testsupport::pasteText(QApplication::focusWidget(), c.pasted);
    EXPECT_EQ((c.want.isNull() ? c.before : c.want).toStdString(), field.text().toStdString());
    const QString shown = testsupport::shownRefusal(&field);
    // A paste that merely lost its final line breaks counts as accepted and must show no reason.
    if (c.want.isNull()) EXPECT_TRUE(shown.contains(QStringLiteral("文字中不能有换行"))) << shown.toStdString();
    else EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, SettingTextPaste, ::testing::ValuesIn(kPastes),
                         [](const auto& i) { return std::string(i.param.name); });

// The reason stays under the field until the next key it takes, or until it loses the focus.
TEST(SettingTextRefusal, GoesWithTheNextAcceptedKeyOrTheFocus) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setValidator(new ini::SettingTextValidator(field));
    auto* other = new QLineEdit(&window);
    other->move(0, 80);  // clear of the reason below the field
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(field, QApplication::focusWidget());

    testsupport::pasteText(QApplication::focusWidget(), QStringLiteral("서울"));
    EXPECT_TRUE(testsupport::shownRefusal(field).contains(QStringLiteral("“서”"))) << "a paste refused";
    const auto* tip = field->findChild<const QWidget*>(QStringLiteral("settingTextRefusal"));
    ASSERT_NE(nullptr, tip);
    // The tip is a child object of the field but a window of its own, so its geometry is in screen
    // coordinates and the field's corner has to be mapped before the two compare.
    EXPECT_EQ(field->mapToGlobal(QPoint(0, field->height())), tip->geometry().topLeft()) << "just below the field";
    // Showing the tip must not take the focus, or the next key would not reach the field.
    EXPECT_EQ(field, QApplication::focusWidget()) << "the field keeps the focus";
    testsupport::typeKeys(QApplication::focusWidget(), QStringLiteral("医"));
    EXPECT_EQ(QStringLiteral("医"), field->text());
    EXPECT_TRUE(testsupport::shownRefusal(field).isEmpty()) << "gone with the next key taken";

    // One tab refuses the whole paste, so the characters around it do not get in either and the
    // field still holds 医 at the end.
    testsupport::pasteText(QApplication::focusWidget(), QStringLiteral("院\t科"));
    EXPECT_TRUE(testsupport::shownRefusal(field).contains(QStringLiteral("控制字符"))) << "refused again";
    other->setFocus();
    EXPECT_TRUE(testsupport::shownRefusal(field).isEmpty()) << "gone with the focus";
    EXPECT_EQ(QStringLiteral("医"), field->text());
}

// The reason goes next to the field where it covers no other field of the form: below the
// field, else above it, to its right, to its left, or wrapped to the field's width below it.
// Labels may be covered; edits, buttons, check boxes and lists may not.
enum class Side { Below, Above, Right, Left, WrappedBelow };
// Describes one widget placed round the field before the reason is shown; side is where it stands.
struct Neighbour {
    const char* kind;  // "edit", "button", "check", "label", or "list": a list taller than the field
    Side side;
};
struct RefusalPlaceCase {
    const char* name;
    std::vector<Neighbour> neighbours;
    Side want;
};
void PrintTo(const RefusalPlaceCase& c, std::ostream* os) { *os << c.name; }

class RefusalPlace : public ::testing::TestWithParam<RefusalPlaceCase> {};

TEST_P(RefusalPlace, CoversNoOtherField) {
    const RefusalPlaceCase& c = GetParam();
    QWidget window;
    // With the window at (250, 150) and the field at (100, 100) inside it, there is screen space
    // above and to the left of the field, so those places can be chosen too.
    window.setGeometry(250, 150, 300, 240);
    auto* field = new QLineEdit(&window);
    field->setGeometry(100, 100, 100, 24);
    field->setValidator(new ini::SettingTextValidator(field));
    const QRect f = field->geometry();
    for (const Neighbour& n : c.neighbours) {
        // A std::string makes the comparisons below compare text; two const char pointers would
        // compare addresses.
        const std::string kind = n.kind;
        QWidget* w = nullptr;
        if (kind == "edit") w = new QLineEdit(&window);
        else if (kind == "button") w = new QPushButton(QStringLiteral("保存"), &window);
        else if (kind == "check") w = new QCheckBox(QStringLiteral("编辑报告框适应窗口大小"), &window);
        else if (kind == "label") w = new QLabel(QStringLiteral("机器名称："), &window);
        else w = new QListWidget(&window);
        // A list fills the window's height from the top, so it blocks its whole side of the field
        // and not just the field's own row.
        const int height = kind == "list" ? window.height() : f.height();
        const int top = kind == "list" ? 0 : f.top();
        switch (n.side) {
        // QRect's bottom() and right() are the last pixels inside: 123 and 199 for this field.
        // Adding 5 starts a neighbour at 128 or 204, which leaves the same four-pixel gap as the
        // other two sides, where the neighbour ends at 95 and the field starts at 100.
        case Side::Below: w->setGeometry(f.left(), f.bottom() + 5, f.width(), height); break;
        case Side::Above: w->setGeometry(f.left(), f.top() - 4 - height, f.width(), height); break;
        case Side::Right: w->setGeometry(f.right() + 5, top, 80, height); break;
        case Side::Left: w->setGeometry(f.left() - 84, top, 80, height); break;
        // This value is a place for the reason only; no row puts a neighbour there.
        case Side::WrappedBelow: break;
        }
    }
    // The neighbours are made before this call because children added to a window already shown
    // stay hidden until shown themselves.
    window.show();
    testsupport::enterSettingInput(field, {"korean", QStringLiteral("서울"), true, {}});

    const auto* tip = field->findChild<const QLabel*>(QStringLiteral("settingTextRefusal"));
    ASSERT_TRUE(tip && tip->isVisible());
    // Checks the rule itself, apart from the exact place tested below.
    EXPECT_TRUE(testsupport::reasonCoversNoField(field));
    const QRect at = tip->geometry();
    const QRect g(field->mapToGlobal(QPoint(0, 0)), field->size());
    switch (c.want) {
    // bottomLeft() is still inside the field, so one pixel further down is the first free row: the
    // reason touches the field without covering it.
    case Side::Below: EXPECT_EQ(g.bottomLeft() + QPoint(0, 1), at.topLeft()); break;
    case Side::Above: EXPECT_EQ(g.topLeft() - QPoint(0, 1), at.bottomLeft()); break;
    // To the right and left only the touching edge is compared; the vertical position is left
    // open.
    case Side::Right: EXPECT_EQ(g.right() + 1, at.left()); break;
    case Side::Left: EXPECT_EQ(g.left() - 1, at.right()); break;
    case Side::WrappedBelow:
        EXPECT_EQ(g.bottomLeft() + QPoint(0, 1), at.topLeft());
        // The wrapped reason may be at most the field's 100 pixels wide, which keeps it between
        // the lists, and it must grow taller than the field's 24.
        EXPECT_LE(at.width(), g.width());
        EXPECT_GT(at.height(), g.height()) << "several lines";
        break;
    }
}

// The rows block the places one after another. An edit below sends the reason above, a further one
// above sends it to the right, and a button there sends it to the left. Between two lists both
// sides are taken, and only the wrapped form fits the column under the field. A label blocks
// nothing, so labelBelow expects the same place as alone.
const RefusalPlaceCase kRefusalPlaces[] = {
    {"alone", {}, Side::Below},
    {"labelBelow", {{"label", Side::Below}}, Side::Below},
    {"editBelow", {{"edit", Side::Below}}, Side::Above},
    {"buttonBelow", {{"button", Side::Below}}, Side::Above},
    {"checkBoxBelowEditAbove", {{"check", Side::Below}, {"edit", Side::Above}}, Side::Right},
    {"editsAboveBelowAndRight", {{"edit", Side::Below}, {"edit", Side::Above}, {"button", Side::Right}}, Side::Left},
    {"betweenTwoLists", {{"list", Side::Left}, {"list", Side::Right}}, Side::WrappedBelow},
};
INSTANTIATE_TEST_SUITE_P(, RefusalPlace, ::testing::ValuesIn(kRefusalPlaces),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
