// The button's property page from the real library, by ProgID: each field to its
// property and back, the first selected button only, Apply all or nothing, and the
// page in the runtime's property-page dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include "PropertyPageDriver.h"
#include "component/ComponentHost.h"
#include "component/PropertyPages.h"
#include "dialogs/MessageBox.h"

namespace {

using component::ComponentHost;

// The base class is constructed before the button member, so control is already set when the
// initialiser copies it. Each test makes its own Page and so starts from a fresh button.
struct Page : testsupport::PropertyPageDriver {
    Page() : PropertyPageDriver("BrisselOCX.Brissel", "BrisselOCX.PropertyPagebotton"), button(control) {}
    QWidget* button;
};

TEST(PropertyPagebotton, TheButtonListsItsPage) {
    Page p;
    ASSERT_NE(nullptr, p.button);
    ASSERT_NE(nullptr, p.page);
    EXPECT_EQ(QStringList{"BrisselOCX.PropertyPagebotton"}, component::propertyPagesOf(p.button));
    EXPECT_EQ(QStringLiteral("PropertyPagebotton"), p.page->windowTitle());
    auto* border = p.field<QComboBox>("txtBorderStyleOut");
    // Asserted because itemText(5) below needs the sixth entry; the styles are numbered 0 to 5.
    ASSERT_EQ(6, border->count());
    EXPECT_EQ(QStringLiteral("5 - 3D凹边框+FLAT边框"), border->itemText(5));
    EXPECT_EQ(QStringLiteral("1 - 上下"), p.field<QComboBox>("txtStyle")->itemText(1));
}

// Check boxes have no text of their own, so the table writes their state as "checked" or "clear"
// in both shown and entered.
struct FieldCase {
    const char* field;
    const char* property;
    QVariant stored;
    const char* shown;   // what the field shows for stored
    const char* entered;
    QVariant applied;    // what the property holds after Apply
};
class PropertyPagebottonField : public ::testing::TestWithParam<FieldCase> {};
TEST_P(PropertyPagebottonField, RoundTripsThroughItsProperty) {
    const FieldCase& c = GetParam();
    Page p;
    // The property is set before select(), as selecting the button is what fills the page's
    // fields.
    ASSERT_TRUE(component::setProperty(p.button, QString::fromLatin1(c.property), c.stored));
    p.select({p.button});
    EXPECT_EQ(QString::fromUtf8(c.shown), p.shown(c.field));
    p.enter(c.field, QString::fromUtf8(c.entered));
    // An empty string means that Apply succeeded; otherwise the result is the message for the
    // field it refused.
    EXPECT_EQ(QString(), p.apply());
    EXPECT_EQ(c.applied, component::property(p.button, QString::fromLatin1(c.property)));
}
// Apart from the row with Style 5, what is entered differs from what is stored, so an Apply that
// wrote nothing would fail. The Style 5 row wants the opposite: a number without a list entry has
// to survive the round trip unchanged.
const FieldCase kFields[] = {
    {"txtCaption", "Caption", QStringLiteral("保 存"), "保 存", "退 出", QStringLiteral("退 出")},
    {"txtTipText", "TipText", QStringLiteral("保存(S)"), "保存(S)", "退出(Q)", QStringLiteral("退出(Q)")},
    {"txtPersent", "Persent", 70, "70", "30", 30},
    {"txtStyle", "Style", 1, "1 - 上下", "0 - 左右", 0},
    {"txtImageSize", "ImageSize", 32, "32", "16", 16},
    {"txtKeys", "Keys", QStringLiteral("S"), "S", "Q", QStringLiteral("Q")},
    {"txtBorderStyleOut", "BorderStyleOut", 1, "1 - FLAT边框", "4 - 3D凸边框+FLAT边框", 4},
    {"txtBorderStyleMove", "BorderStyleMove", 2, "2 - 3D凸边框", "0 - 无边框", 0},
    {"txtBorderStyleDown", "BorderStyleDown", 5, "5 - 3D凹边框+FLAT边框", "3 - 3D凹边框", 3},
    {"chkEnabled", "Enabled", true, "checked", "clear", false},
    {"checkjb", "bcolorjb", false, "clear", "checked", true},
    {"txtStylejb", "StyleJB", 0, "0 - 左右", "1 - 上下", 1},
    {"TxtbeginPointjb", "BeginPointJB", 4, "4", "-3", -3},
    {"CheckRndRect", "bRndRect", true, "checked", "clear", false},
    {"txtRndRectX", "RndRectX", 6, "6", "10", 10},
    {"txtRndRectY", "RndRectY", 8, "8", "2.5", 2},  // a fraction rounds half to even
    // A value without an entry shows as its number and is written back unchanged;
    // a text that is neither gives -1.
    {"txtStyle", "Style", 5, "5", "5", 5},
    {"txtBorderStyleOut", "BorderStyleOut", 2, "2 - 3D凸边框", "凹凸", -1},
};
INSTANTIATE_TEST_SUITE_P(, PropertyPagebottonField, ::testing::ValuesIn(kFields), [](const auto& i) {
    // The index is needed because txtStyle and txtBorderStyleOut each occur twice, and gtest
    // requires unique test names.
    return std::string(i.param.field) + "_" + std::to_string(i.index);
});

TEST(PropertyPagebotton, OnlyTheFirstSelectedButtonIsReadAndWritten) {
    Page p;
    QWidget* second = ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), &p.host);
    component::setProperty(p.button, "Caption", QStringLiteral("第一"));
    component::setProperty(second, "Caption", QStringLiteral("第二"));
    // The order of the list decides which button is first. The second one gets a caption of its
    // own so that reading from or writing to the wrong button shows.
    p.select({p.button, second});
    EXPECT_EQ(QStringLiteral("第一"), p.shown("txtCaption"));
    p.enter("txtCaption", QStringLiteral("改过"));
    EXPECT_EQ(QString(), p.apply());
    EXPECT_EQ(QStringLiteral("改过"), component::property(p.button, "Caption").toString());
    EXPECT_EQ(QStringLiteral("第二"), component::property(second, "Caption").toString());
}

struct BadCase {
    const char* name;
    const char* field;
    const char* text;
    const char* fault;
};
class PropertyPagebottonRefusal : public ::testing::TestWithParam<BadCase> {};
TEST_P(PropertyPagebottonRefusal, ChangesNothing) {
    Page p;
    p.select({p.button});
    // A snapshot of all saved properties, so that a partial write to any of them is found, not
    // only to the fields edited here.
    const QVariantMap before = component::saveProperties(p.button);
    // Edits before and after the bad field in the Apply order.
    p.enter("txtKeys", QStringLiteral("K"));
    p.enter("txtCaption", QStringLiteral("新标题"));
    p.enter("chkEnabled", QStringLiteral("clear"));
    p.enter("txtBorderStyleDown", QStringLiteral("0 - 无边框"));
    p.enter("txtRndRectY", QStringLiteral("12"));
    // Entered last, so it wins even if one of the valid edits above touched the same field.
    p.enter(GetParam().field, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(QString::fromUtf8(GetParam().fault), p.apply());
    EXPECT_EQ(before, component::saveProperties(p.button));
    EXPECT_TRUE(component::property(p.button, "Enabled").toBool());
    // The refused field keeps its text and has all of it selected, ready to be typed over. For the
    // empty field both strings are empty, so this comparison cannot fail there.
    auto* bad = p.field<QLineEdit>(GetParam().field);
    EXPECT_EQ(bad->text(), bad->selectedText());
}
// The overflow case has digits only, but 99999999999 exceeds the 2147483647 of a 32-bit int and
// gets the out of range message instead of the one for text that is no number. In "1a" the leading
// digit does not rescue the rest.
const BadCase kBad[] = {
    {"letters_in_persent", "txtPersent", "abc", "图形百分比应该为数字"},
    {"empty_image_size", "txtImageSize", "", "图标大小应该为数字"},
    {"overflowing_corner", "txtRndRectX", "99999999999", "圆角X超出范围"},
    {"letters_in_begin_point", "TxtbeginPointjb", "1a", "渐变起点应该为数字"},
};
INSTANTIATE_TEST_SUITE_P(, PropertyPagebottonRefusal, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

// Types text into a line edit as the keyboard does, over its selection.
void type(QLineEdit* e, const QString& text) {
    e->selectAll();
    for (const QChar c : text) {
        // The key code can be 0 because a line edit inserts the text of the event. The first
        // character replaces the selection and the others follow it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
    }
}

// The runtime's dialog: Apply is offered after an edit, writes, and is withdrawn; a bad
// field is reported and nothing is written; OK applies and closes.
TEST(PropertyPagebotton, ShownByTheRuntimeWithApplyOnChange) {
    Page p;
    dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
    component::setProperty(p.button, "Caption", QStringLiteral("旧"));
    // Stays -1 if the runner is never called, which then fails the comparison with Accepted at the
    // end.
    int result = -1;
    // The runner takes the place of the modal loop and drives the dialog from inside
    // showPropertyPages(). Its EXPECTs therefore run before that call returns.
    dialogs::setModalRunner([&](QWidget* w) {
        auto* frame = qobject_cast<QDialog*>(w);
        auto* apply = frame->findChild<QPushButton*>("Apply");
        auto* caption = frame->findChild<QLineEdit*>("txtCaption");
        auto* persent = frame->findChild<QLineEdit*>("txtPersent");
        EXPECT_EQ(QStringLiteral("PropertyPagebotton"), frame->windowTitle());
        EXPECT_FALSE(apply->isEnabled());
        type(caption, QStringLiteral("新"));
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        EXPECT_EQ(QStringLiteral("新"), component::property(p.button, "Caption").toString());
        EXPECT_FALSE(apply->isEnabled());

        // One good edit and one bad one: the caption must stay as the earlier Apply left it,
        // although its field was valid.
        type(caption, QStringLiteral("再改"));
        type(persent, QStringLiteral("x"));
        frame->findChild<QPushButton*>("Ok")->click();
        EXPECT_EQ(QStringLiteral("新"), component::property(p.button, "Caption").toString());
        const auto shown = dialogs::takeShownMessages();
        EXPECT_EQ(1, shown.size());
        // value(0) returns a default record for an empty list, so a missing message fails the
        // comparison instead of crashing.
        EXPECT_EQ(QStringLiteral("图形百分比应该为数字"), shown.value(0).text);
        EXPECT_TRUE(frame->result() != QDialog::Accepted);

        // Only the bad field is corrected. The caption typed before the refusal is still in its
        // field, which is why the last Ok also writes it.
        type(persent, QStringLiteral("40"));
        frame->findChild<QPushButton*>("Ok")->click();
        result = frame->result();
        return result;
    });
    EXPECT_TRUE(component::showPropertyPages({p.button}));
    // Both hooks are global to the process, and the runner captures locals of this test by
    // reference, so they are cleared before those go out of scope.
    dialogs::setModalRunner(nullptr);
    dialogs::setAnswerer(nullptr);
    EXPECT_EQ(int(QDialog::Accepted), result);
    EXPECT_EQ(QStringLiteral("再改"), component::property(p.button, "Caption").toString());
    EXPECT_EQ(40, component::property(p.button, "Persent").toInt());
}

// Here the pages are named by the caller instead of being taken from the button, and a ProgID that
// names no page makes the call return false.
TEST(PropertyPagebotton, UnknownPageIsNotShown) {
    Page p;
    EXPECT_FALSE(component::showPropertyPages(QStringList{"BrisselOCX.Nothing"}, {p.button}));
}

}  // namespace
