// The print settings dialog on a real program folder: loading, validation order and
// refusals, Save and Quit, the font and colour dialogs, and a changed layout printed to PDF.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <cmath>

#include "Chrome.h"
#include "Frmprintset.h"
#include "Modini.h"
#include "PrintingFixture.h"
#include "SettingInputCases.h"
#include "TestSupport.h"
#include "component/ComponentHost.h"
#include "dialogs/FontDialog.h"
#include "dialogs/MessageBox.h"
#include "ini/IniFile.h"
#include "printers/FakePrinterCatalog.h"

namespace printingtest {
namespace {

using printing::Frmprintset;

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QLineEdit* edit(Frmprintset& f, const char* name) { return f.findChild<QLineEdit*>(QString::fromLatin1(name)); }
QComboBox* list(Frmprintset& f, const char* name) { return f.findChild<QComboBox*>(QString::fromLatin1(name)); }

std::unique_ptr<Frmprintset> openDialog() {
    auto f = std::make_unique<Frmprintset>();
    f->Form_Load();
    return f;
}

// Runs the dialogs the form opens: the font dialog gets `font` (nullopt: cancelled),
// the colour dialog `color` (invalid: cancelled).
struct DialogAnswers {
    std::optional<dialogs::FontChoice> font;
    QColor color;
    std::function<int(QWidget*)> other;  // any other dialog
    QStringList opened;
    DialogAnswers() {
        dialogs::setModalRunner([this](QWidget* w) {
            opened << w->objectName();
            if (auto* d = qobject_cast<dialogs::FontDialog*>(w)) {
                if (!font) return int(QDialog::Rejected);
                d->findChild<QFontComboBox*>("family")->setEditText(font->family);
                d->findChild<QComboBox*>("size")->setEditText(QString::number(font->size));
                d->findChild<QCheckBox*>("bold")->setChecked(font->bold);
                d->findChild<QCheckBox*>("italic")->setChecked(font->italic);
                d->findChild<QCheckBox*>("underline")->setChecked(font->underline);
                d->findChild<QCheckBox*>("strikeOut")->setChecked(font->strikeOut);
                d->setColor(font->color);
                return int(QDialog::Accepted);
            }
            if (auto* c = qobject_cast<QColorDialog*>(w)) {
                if (!color.isValid()) return int(QDialog::Rejected);
                c->setCurrentColor(color);
                return int(QDialog::Accepted);
            }
            return other ? other(w) : int(QDialog::Rejected);
        });
    }
    ~DialogAnswers() { dialogs::setModalRunner(nullptr); }
};

TEST(Frmprintset, OpensWithTheStoredSettings) {
    PrintingEnv env;
    foundation::WriteIni("parameter", "djj3", "abc", env.fx.settings());
    foundation::WriteIni("rptxm", "xm3", "3", env.fx.settings());
    foundation::WriteIni("rptxm", "xm4", "0", env.fx.settings());
    foundation::WriteIni("rptxm", "xm5", "28", env.fx.settings());
    foundation::WriteIni("rptxm", "xm6", "word", env.fx.settings());
    auto f = openDialog();
    EXPECT_EQ(QStringLiteral("12"), edit(*f, "Ttop")->text());
    EXPECT_EQ(QStringLiteral("abc"), edit(*f, "Tdjj3")->text());
    EXPECT_EQ(QStringLiteral("38"), edit(*f, "Tpicwidth")->text());
    EXPECT_EQ(QStringLiteral("本报告仅供临床参考"), edit(*f, "Txtfoot")->text());
    EXPECT_TRUE(f->findChild<QCheckBox*>("Chkpic")->isChecked());
    EXPECT_EQ(QStringLiteral("PDF"), list(*f, "cboPrinter")->currentText());
    EXPECT_EQ(9, list(*f, "ComboPaper")->currentData().toInt());
    EXPECT_EQ(QStringLiteral("彩色输出"), list(*f, "ComboColor")->currentText());
    // Every slot lists "<无>" and the 25 names with their print fields.
    for (int i = 1; i <= 28; ++i) ASSERT_EQ(26, f->slotList(i)->count()) << i;
    EXPECT_EQ(QStringLiteral("<无>"), f->slotList(1)->itemText(0));
    EXPECT_EQ(24, f->slotList(1)->itemData(1).toInt());
    EXPECT_EQ(26, f->slotList(1)->itemData(25).toInt());
    EXPECT_EQ(3, f->slotList(3)->currentIndex());
    for (int i : {4, 5, 6}) EXPECT_EQ(-1, f->slotList(i)->currentIndex()) << i;
    EXPECT_EQ(-1, f->slotList(18)->currentIndex());
    EXPECT_EQ(QStringLiteral("宋体"), f->font(1).face);
    EXPECT_DOUBLE_EQ(18, f->font(1).size);
    EXPECT_TRUE(f->font(1).bold);
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

TEST(Frmprintset, SaveRewritesEveryKeyInGbkAndTheNextLoadReadsTheSameRecord) {
    PrintingEnv env;
    const QString ini = env.fx.settings();
    printing::ReportPrintSettings before;
    QStringList names;
    printing::ReadItemNames(names);
    printing::ReadPrintSettings(before, names, ini);
    // A key stored under another spelling and a missing one are both written again.
    QByteArray bytes = fileBytes(ini);
    bytes.replace("\r\n", "\n");
    ASSERT_TRUE(bytes.contains("\nhjj2=1.5") && bytes.contains("\nmFontUnderline=False\n\n[font9]"));
    bytes.replace("\nhjj2=1.5", "\nHJJ2=1.5");
    bytes.replace("\nmFontUnderline=False\n\n[font9]", "\n\n[font9]");
    QFile out(ini);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    auto f = openDialog();
    EXPECT_FALSE(f->Bset());
    f->ButtnSave_Click();
    EXPECT_TRUE(f->Bset());
    EXPECT_TRUE(env.fx.messages().isEmpty());

    const QByteArray saved = fileBytes(ini);
    EXPECT_TRUE(saved.contains(ini::toGbk(QStringLiteral("mFontname=宋体"))));
    EXPECT_TRUE(saved.contains(ini::toGbk(QStringLiteral("rptfoot=本报告仅供临床参考"))));
    EXPECT_FALSE(saved.contains(QStringLiteral("宋体").toUtf8()));
    for (const auto& e : printing::PrintSettingsEntries({})) {
        const QRegularExpression line(QStringLiteral("(^|\\r\\n)%1=").arg(e.key),
                                      QRegularExpression::CaseInsensitiveOption);
        EXPECT_TRUE(QString::fromLatin1(saved).contains(line)) << e.section.toStdString() << "/" << e.key.toStdString();
    }
    EXPECT_EQ(QStringLiteral("False"), foundation::ReadIni("font8", "mFontUnderline", {}, ini));

    printing::ReportPrintSettings after;
    printing::ReadPrintSettings(after, names, ini);
    EXPECT_EQ(before.mPrinter, after.mPrinter);
    EXPECT_EQ(before.mPaper, after.mPaper);
    EXPECT_EQ(before.mQuality, after.mQuality);
    for (int k = 0; k < printing::kPrintNumberCount; ++k) {
        const auto n = static_cast<printing::PrintNumber>(k);
        EXPECT_FLOAT_EQ(printing::numberOf(before, n), printing::numberOf(after, n)) << k;
    }
    EXPECT_EQ(before.bpic, after.bpic);
    EXPECT_EQ(before.LineColor, after.LineColor);
    EXPECT_EQ(before.rptfoot, after.rptfoot);
    EXPECT_EQ(before.Fonts, after.Fonts);
    EXPECT_EQ(before.SlotLabel, after.SlotLabel);
    EXPECT_EQ(before.SlotField, after.SlotField);
}

// A font key stored by hand, the dialog opened and saved with nothing touched.
struct KeptFont {
    const char* name;
    int font;
    const char* key;
    const char* stored;
    const char* written;  // nullptr: as stored
};

class FrmprintsetUntouchedFont : public ::testing::TestWithParam<KeptFont> {};

TEST_P(FrmprintsetUntouchedFont, IsSavedAsStored) {
    const KeptFont& k = GetParam();
    PrintingEnv env;
    const QString ini = env.fx.settings();
    const QString section = QStringLiteral("font%1").arg(k.font);
    foundation::WriteIni(section, k.key, QString::fromUtf8(k.stored), ini);
    const QByteArray before = fileBytes(ini);

    auto f = openDialog();
    f->show();
    QWidget* save = f->control(QStringLiteral("ButtnSave"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    ASSERT_TRUE(f->Bset());
    EXPECT_TRUE(env.fx.messages().isEmpty());

    const QString want = QString::fromUtf8(k.written ? k.written : k.stored);
    EXPECT_EQ(want, foundation::ReadIni(section, k.key, QStringLiteral("<missing>"), ini));
    // Every other key reads as it did; a value kept as stored leaves the file as it was.
    QByteArray expected = before;
    expected.replace(ini::toGbk(QStringLiteral("%1=%2\r\n").arg(k.key, QString::fromUtf8(k.stored))),
                     ini::toGbk(QStringLiteral("%1=%2\r\n").arg(k.key, want)));
    EXPECT_EQ(QString::fromLatin1(expected), QString::fromLatin1(fileBytes(ini)));
}

const KeptFont kKeptFonts[] = {
    {"hospital_name_size_9", 1, "mFontsize", "9", nullptr},
    {"hospital_name_white", 1, "mforecolor", "16777215", nullptr},
    {"system_colour", 1, "mforecolor", "-2147483640", nullptr},
    {"size_as_typed", 4, "mFontsize", "10.50", nullptr},
    {"footer_size_7", 9, "mFontsize", "7", nullptr},
    {"bold_in_lower_case", 3, "mFontBold", "true", nullptr},
    {"italic_as_a_number", 6, "mFontItalic", "1", nullptr},
    {"underline_on", 8, "mFontUnderline", "True", nullptr},
    {"face", 2, "mFontname", "Noto Sans CJK SC", nullptr},
    {"size_zero", 4, "mFontsize", "0", "10.5"},
    {"size_past_400", 5, "mFontsize", "500", "10.5"},
    {"size_a_word", 6, "mFontsize", "big", "10.5"},
    {"colour_past_32_bits", 7, "mforecolor", "99999999999", "0"},
    {"bold_a_word", 2, "mFontBold", "yes", "False"},
    {"face_empty", 5, "mFontname", "", "黑体"},
};
INSTANTIATE_TEST_SUITE_P(, FrmprintsetUntouchedFont, ::testing::ValuesIn(kKeptFonts),
                         [](const auto& i) { return std::string(i.param.name); });

// The colour of row i of a button of n rows, shaded from its caption colour at the top towards
// its picture colour.
QColor buttonRow(int caption, int picture, int i, int n) {
    const QColor t = foundation::colorOf(caption), p = foundation::colorOf(picture);
    auto ch = [&](int a, int b) { return b + static_cast<int>(std::nearbyint(double(i) / n * (a - b))); };
    return QColor(ch(p.red(), t.red()), ch(p.green(), t.green()), ch(p.blue(), t.blue()));
}

class FrmprintsetSkin : public ::testing::TestWithParam<int> {};

TEST_P(FrmprintsetSkin, ColoursAsDrawn) {
    using namespace foundation;
    PrintingEnv env;
    SetSkinColors(GetParam());
    auto f = openDialog();
    f->show();
    const QImage shot = f->grab().toImage();
    auto at = [&](const char* name, int x, int y) {
        QWidget* w = f->control(QString::fromLatin1(name));
        return shot.pixelColor(w->mapTo(f.get(), QPoint(x < 0 ? w->width() + x : x, y < 0 ? w->height() + y : y)));
    };
    auto slot = [](PaletteSlot k) { return colorOf(SkinPalette[k]); };

    EXPECT_EQ(slot(FormBackColor), shot.pixelColor(240, 100));
    EXPECT_EQ(slot(ToolbarBackColor), at("Pictool", 420, 40));
    EXPECT_EQ(slot(FrameColor), at("Pictool", 420, 0));
    EXPECT_EQ(QColor(Qt::white), at("Picrpt", 20, 5));
    // The band panels keep their own colour, the button face, below their bands.
    for (const char* band : {"Picfont", "Picprinter"}) {
        EXPECT_EQ(colorOf(static_cast<std::int32_t>(0x8000000F)), at(band, -8, 25)) << band;
        EXPECT_NE(slot(PanelBackColor), at(band, -8, 25)) << band;
        EXPECT_EQ(slot(FrameColor), at(band, 30, 0)) << band;
        EXPECT_EQ(slot(FrameColor), at(band, 30, SkinPalette[BandHeight])) << band;
    }
    // Save and Quit in the dialog scheme: a white caption part on top shading into the picture part's colour.
    for (const char* name : {"ButtnSave", "ButtnQuit"}) {
        const int h = f->control(QString::fromLatin1(name))->height();
        for (int y : {1, h - 2})
            EXPECT_EQ(buttonRow(SkinPalette[ButtonHotTextBackColor], SkinPalette[ButtonHotPictureBackColor], y, h),
                      at(name, -8, y))
                << name << " row " << y;
    }
    // The font and line-colour buttons in their own colours, whatever the skin.
    for (const char* name : {"A1Fontset", "E2Fontset", "LineSet"}) {
        const int h = f->control(QString::fromLatin1(name))->height();
        for (int y : {1, h - 2}) EXPECT_EQ(buttonRow(0xFFFFFF, 0xC08000, y, h), at(name, -8, y)) << name << " row " << y;
    }
    SetSkinColors(1);
}

INSTANTIATE_TEST_SUITE_P(, FrmprintsetSkin, ::testing::Values(1, 2, 3),
                         [](const auto& i) { return QStringLiteral("skin%1").arg(i.param).toStdString(); });

TEST(Frmprintset, PrinterChoicesAreCheckedBeforeTheNumbers) {
    PrintingEnv env;
    const QByteArray before = fileBytes(env.fx.settings());
    auto f = openDialog();
    list(*f, "ComboPaper")->setCurrentIndex(-1);
    edit(*f, "Ttop")->setText(QStringLiteral("abc"));
    f->ButtnSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("请选择正确的打印纸张"), shown[0].text);
    EXPECT_EQ(QStringLiteral("设置错误"), shown[0].title);
    EXPECT_FALSE(f->Bset());
    EXPECT_EQ(before, fileBytes(env.fx.settings()));
}

struct FormRefusal {
    const char* name;
    const char* field;
    const char* text;
    const char* message;  // its start
};
class FrmprintsetRefusal : public ::testing::TestWithParam<FormRefusal> {};
TEST_P(FrmprintsetRefusal, NothingIsWrittenAndTheFieldIsSelected) {
    PrintingEnv env;
    const QByteArray before = fileBytes(env.fx.settings());
    auto f = openDialog();
    QLineEdit* field = edit(*f, GetParam().field);
    field->setText(QString::fromUtf8(GetParam().text));
    f->ButtnSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(GetParam().message))) << shown[0].text.toStdString();
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_EQ(field->text(), field->selectedText());
    EXPECT_FALSE(f->Bset());
    EXPECT_EQ(before, fileBytes(env.fx.settings()));
}
const FormRefusal kFormRefusals[] = {
    {"top_word", "Ttop", "abc", "上边距应该为数字"},
    {"section_one_empty", "Tdjj1", "", "段距一应该为数字"},
    {"section_three_word", "Tdjj3", "abc", "段距三应该为数字"},
    {"margins_past_the_sheet", "Tright", "195", "右边距超出允许范围"},
    {"zoom_zero", "Tzoom", "0", "预览倍数超出允许范围"},
    {"picture_too_large", "Tpicwidth", "80", "图片大小超出允许范围"},
};
INSTANTIATE_TEST_SUITE_P(, FrmprintsetRefusal, ::testing::ValuesIn(kFormRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Frmprintset, SlotPicksAreStoredAsPositionAndField) {
    PrintingEnv env;
    auto f = openDialog();
    f->slotList(5)->setCurrentIndex(1);
    f->slotList(6)->setCurrentIndex(25);
    QComboBox* seven = f->slotList(7);
    seven->setCurrentIndex(0);
    emit seven->activated(0);
    EXPECT_EQ(-1, seven->currentIndex());
    f->ButtnSave_Click();
    const QString ini = env.fx.settings();
    auto read = [&ini](const char* key) { return foundation::ReadIni("rptxm", key, "<missing>", ini); };
    EXPECT_EQ(QStringLiteral("1"), read("xm5"));
    EXPECT_EQ(QStringLiteral("24"), read("id5"));
    EXPECT_EQ(QStringLiteral("25"), read("xm6"));
    EXPECT_EQ(QStringLiteral("26"), read("id6"));
    // An empty value reads as the default; the keys themselves are there.
    EXPECT_EQ(QStringLiteral("<missing>"), read("xm7"));
    EXPECT_EQ(QStringLiteral("<missing>"), read("id7"));
    EXPECT_TRUE(fileBytes(ini).contains("\r\nxm7=\r\nid7=\r\n"));
}

TEST(Frmprintset, FontDialogCancelKeepsTheFontAndAChoiceIsSaved) {
    PrintingEnv env;
    DialogAnswers answers;
    auto f = openDialog();
    const printing::ReportFont font4 = f->font(4);
    f->ChooseReportFont(4);
    EXPECT_EQ(font4, f->font(4));
    answers.font = dialogs::FontChoice{"黑体", 10.5, true, true, true, true, QColor(0x11, 0x22, 0x33)};
    f->ChooseReportFont(0);   // not a font number: no dialog
    f->ChooseReportFont(10);
    f->ChooseReportFont(4);
    EXPECT_EQ((QStringList{"FontDialog", "FontDialog"}), answers.opened);
    answers.color = QColor(0x00, 0x80, 0xFF);
    f->LineSet_Click();
    f->ButtnSave_Click();
    ASSERT_TRUE(f->Bset());
    const QString ini = env.fx.settings();
    auto read = [&ini](const char* section, const char* key) { return foundation::ReadIni(section, key, {}, ini); };
    EXPECT_EQ(QStringLiteral("黑体"), read("font4", "mFontname"));
    EXPECT_EQ(QStringLiteral("10.5"), read("font4", "mFontsize"));
    EXPECT_EQ(QString::number(0x332211), read("font4", "mforecolor"));
    for (const char* flag : {"mFontBold", "mFontItalic", "mFontStrikethru", "mFontUnderline"})
        EXPECT_EQ(QStringLiteral("True"), read("font4", flag)) << flag;
    EXPECT_EQ(QString::number(0xFF8000), read("parameter", "LineColor"));
    // Fonts the user did not touch keep their stored form.
    EXPECT_EQ(QStringLiteral("宋体"), read("font3", "mFontname"));
    EXPECT_EQ(QStringLiteral("10.5"), read("font3", "mFontsize"));
}

TEST(Frmprintset, QuitWritesNothing) {
    PrintingEnv env;
    DialogAnswers answers;
    answers.font = dialogs::FontChoice{"黑体", 30, true, false, false, false, Qt::red};
    answers.color = Qt::blue;
    const QByteArray before = fileBytes(env.fx.settings());
    auto f = openDialog();
    f->ChooseReportFont(2);
    f->LineSet_Click();
    f->slotList(1)->setCurrentIndex(9);
    edit(*f, "Tleft")->setText(QStringLiteral("30"));
    f->ButtnQuit_Click();
    EXPECT_FALSE(f->Bset());
    EXPECT_EQ(before, fileBytes(env.fx.settings()));
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

TEST(Frmprintset, UnwritableSettingsFileIsReportedAndBsetStaysFalse) {
    PrintingEnv env;
    auto f = openDialog();
    const QString ini = env.fx.settings();
    // A folder in the file's place: no writer can replace it.
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkdir(ini));
    f->ButtnSave_Click();
    EXPECT_FALSE(f->Bset());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("options.ini"))) << shown[0].text.toStdString();
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_NE(int(QDialog::Accepted), f->result());
}

// The header and footer take only what the settings file gives back as typed.
struct TextField {
    const char* object;
    const char* key;  // of section "parameter"
};
const TextField kTextFields[] = {{"Txthead", "rpthead"}, {"Txtfoot", "rptfoot"}};

class FrmprintsetText
    : public ::testing::TestWithParam<std::tuple<TextField, testsupport::SettingInput>> {};

TEST_P(FrmprintsetText, RefusesWhatTheFileCannotHoldAndReadsBackWhatItTook) {
    const auto& [field, input] = GetParam();
    PrintingEnv env;
    auto f = openDialog();
    f->show();
    QLineEdit* e = edit(*f, field.object);
    const QString want = testsupport::enterSettingInput(e, input);
    EXPECT_EQ(want.toStdString(), e->text().toStdString());
    EXPECT_TRUE(testsupport::showsReasonFor(e, input));
    EXPECT_TRUE(testsupport::reasonCoversNoField(e));
    f->ButtnSave_Click();
    EXPECT_TRUE(f->Bset());
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_EQ(want.toStdString(), foundation::ReadIni("parameter", field.key, {}, env.fx.settings()).toStdString());
    // Opened again, as after a restart.
    auto again = openDialog();
    EXPECT_EQ(want.toStdString(), edit(*again, field.object)->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(, FrmprintsetText,
                         ::testing::Combine(::testing::ValuesIn(kTextFields),
                                            ::testing::ValuesIn(testsupport::settingInputs(143))),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).object) + "_" + std::get<1>(i.param).name;
                         });

// Every button of the dialog shows its caption whole in its own font: the caption's width and
// the style's margin around a button's label fit the button's caption part, and the drawn
// caption keeps clear of both ends of that part.
class FrmprintsetCaption : public ::testing::TestWithParam<const char*> {};

TEST_P(FrmprintsetCaption, ShowsWhole) {
    PrintingEnv env;
    foundation::SetSkinColors(1);  // the program's first skin: captions in a colour of their own
    auto f = openDialog();
    f->show();
    QWidget* b = f->control(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(b);
    const QString caption = component::property(b, QStringLiteral("Caption")).toString();
    ASSERT_FALSE(caption.trimmed().isEmpty());
    // The button puts its picture part beside the caption, Persent per cent of its width.
    ASSERT_EQ(0, component::property(b, QStringLiteral("Style")).toInt());
    const int persent = component::property(b, QStringLiteral("Persent")).toInt();
    const int picture = static_cast<int>(std::nearbyint(b->width() * persent / 100.0));
    const int captionPart = b->width() - picture;

    const int needed =
        b->fontMetrics().horizontalAdvance(caption) + b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    EXPECT_LE(needed, captionPart) << caption.toStdString() << " in " << b->font().toString().toStdString();

    // The caption's ink: the pixels that differ from the same button without a caption.
    const QImage with = b->grab().toImage();
    component::setProperty(b, QStringLiteral("Caption"), QString());
    const QImage without = b->grab().toImage();
    component::setProperty(b, QStringLiteral("Caption"), caption);
    int left = b->width(), right = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << caption.toStdString();
    EXPECT_GE(left, picture + 2) << caption.toStdString();
    EXPECT_LE(right, b->width() - 3) << caption.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, FrmprintsetCaption,
                         ::testing::Values("A1Fontset", "B1Fontset", "C1Fontset", "C2Fontset", "D1Fontset",
                                           "D2Fontset", "E1Fontset", "E2Fontset", "F1Fontset", "LineSet",
                                           "ButtnSave", "ButtnQuit"),
                         [](const auto& i) { return std::string(i.param); });

// The font panel keeps its arrangement: its buttons side by side without touching, inside the panel.
TEST(Frmprintset, FontPanelButtonsStayApartInsideThePanel) {
    PrintingEnv env;
    auto f = openDialog();
    QWidget* panel = f->control(QStringLiteral("Picfont"));
    QList<QWidget*> buttons;
    for (const char* name : {"A1Fontset", "B1Fontset", "C1Fontset", "C2Fontset", "D1Fontset", "D2Fontset",
                             "E1Fontset", "E2Fontset", "F1Fontset", "LineSet", "Tlinecolor"})
        buttons.append(f->control(QString::fromLatin1(name)));
    for (QWidget* b : buttons) {
        EXPECT_TRUE(panel->rect().contains(b->geometry())) << b->objectName().toStdString();
        for (QWidget* other : buttons) {
            if (other == b) continue;
            EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                << b->objectName().toStdString() << " " << other->objectName().toStdString();
        }
    }
}

TEST(Frmprintset, MenuRefusesWithoutPrinters) {
    PrintingEnv env;
    printers::setCatalog(std::make_unique<printers::FakePrinterCatalog>());
    bool opened = false;
    dialogs::setModalRunner([&](QWidget*) {
        opened = true;
        return int(QDialog::Rejected);
    });
    printing::OpenPrintSettingsFromMenu();
    dialogs::setModalRunner(nullptr);
    EXPECT_FALSE(opened);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("未打印机，安装打印机后才能使用打印设置功能。"), shown[0].text);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
}

QString run(const char* program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromLatin1(program), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The x-ppi pdfimages reports for the first picture of a PDF.
double firstPicturePpi(const QString& pdf) {
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList cols = line.simplified().split(' ');
        if (cols.size() > 12 && cols[2] == QLatin1String("image")) return cols[12].toDouble();
    }
    return 0;
}

TEST(Frmprintset, ChangedLayoutReachesThePreviewAndThePdf) {
    PrintingEnv env;
    printing::install();
    ReportData d;
    d.pictures = {true, false, false, false};
    const QString id = env.addReport(d);
    const QString before = env.fx.file("before.pdf");
    const QString after = env.fx.file("after.pdf");
    QString pdf = before;
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    auto form = env.open(id);
    form->CmdPrint_Click();

    // In the dialog opened by the preview: the hospital name's font, the picture size, slot 1.
    {
        DialogAnswers answers;
        answers.font = dialogs::FontChoice{"Noto Sans Mono CJK SC", 20, true, false, false, false, Qt::black};
        answers.other = [](QWidget* w) {
            auto* dialog = qobject_cast<Frmprintset*>(w);
            if (!dialog) return int(QDialog::Rejected);
            dialog->ChooseReportFont(1);
            edit(*dialog, "Tpicwidth")->setText(QStringLiteral("45"));
            dialog->slotList(1)->setCurrentIndex(22);  // 机器名称 in place of DSA号
            dialog->ButtnSave_Click();
            return dialog->result();
        };
        form->CmdPrintSet_Click();
        EXPECT_EQ((QStringList{"Frmprintset", "FontDialog"}), answers.opened);
    }
    EXPECT_TRUE(env.fx.messages().isEmpty());
    // The preview took the new settings at once.
    EXPECT_EQ(QStringLiteral("Noto Sans Mono CJK SC"), form->settings().Fonts[1].face);
    EXPECT_FLOAT_EQ(45, form->settings().PicWidth);
    EXPECT_EQ(QStringLiteral("机器名称"), form->settings().SlotLabel[1]);
    EXPECT_EQ(QStringLiteral("13"), form->settings().SlotField[1]);

    pdf = after;
    form->CmdPrint_Click();
    const QString textBefore = run("pdftotext", {"-layout", before, "-"});
    const QString textAfter = run("pdftotext", {"-layout", after, "-"});
    EXPECT_TRUE(textBefore.contains(QStringLiteral("D2024001")));
    EXPECT_FALSE(textAfter.contains(QStringLiteral("D2024001"))) << textAfter.toStdString();
    EXPECT_FALSE(textAfter.contains(QStringLiteral("DSA号")));
    EXPECT_EQ(textBefore.count(QStringLiteral("机器名称")) + 1, textAfter.count(QStringLiteral("机器名称")));
    const QString fontsBefore = run("pdffonts", {before});
    const QString fontsAfter = run("pdffonts", {after});
    EXPECT_FALSE(fontsBefore.contains(QStringLiteral("NotoSansMonoCJK")));
    EXPECT_TRUE(fontsAfter.contains(QStringLiteral("NotoSansMonoCJKsc-Bold"))) << fontsAfter.toStdString();
    // The same picture drawn larger has fewer pixels per inch: 38 mm before, 45 mm after.
    const double ppiBefore = firstPicturePpi(before);
    const double ppiAfter = firstPicturePpi(after);
    EXPECT_NEAR(ppiBefore * 38 / 45, ppiAfter, 2) << ppiBefore << " " << ppiAfter;
}

}  // namespace
}  // namespace printingtest
