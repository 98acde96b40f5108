// The menu bar's property page from the real library, by ProgID: each input to its
// property and back, the first selected control only, Apply all or nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "PropertyPageDriver.h"
#include "component/ComponentHost.h"
#include "component/PropertyPages.h"

namespace {

using component::ComponentHost;

// Drives the property page together with a live control, both created from their ProgIDs by the
// shared driver. A test selects controls, which loads the page, then reads or enters input texts
// and calls apply(), which returns an empty string on success and otherwise the message to show.
// The results are read back from the control itself and not from the page.
struct MenuPage : testsupport::PropertyPageDriver {
    MenuPage() : PropertyPageDriver("Corvella.ucCorvella", "Corvella.PropertyPagemenu") {}
};

TEST(PropertyPagemenu, TheControlListsItsPage) {
    MenuPage p;
    // Asserted first, because the lines below dereference the page.
    ASSERT_NE(nullptr, p.control);
    ASSERT_NE(nullptr, p.page);
    EXPECT_EQ(QStringList{"Corvella.PropertyPagemenu"}, component::propertyPagesOf(p.control));
    EXPECT_EQ(6, p.page->findChild<QComboBox*>("txtBorderSytleSel")->count());
    EXPECT_EQ(5, p.page->findChild<QComboBox*>("txtColSytleSel")->count());
}

// One round trip: stored is put into the control, shown is what the page must then display,
// entered is typed in, and applied is what the control must hold at the end.
struct InputCase {
    const char* input;
    const char* property;
    QVariant stored;
    const char* shown;
    const char* entered;
    QVariant applied;
};
class PropertyPagemenuInput : public ::testing::TestWithParam<InputCase> {};
TEST_P(PropertyPagemenuInput, RoundTripsThroughItsProperty) {
    const InputCase& c = GetParam();
    MenuPage p;
    // Has to come before select(), so that the page loads this value.
    ASSERT_TRUE(component::setProperty(p.control, QString::fromLatin1(c.property), c.stored));
    p.select({p.control});
    EXPECT_EQ(QString::fromUtf8(c.shown), p.shown(c.input));
    p.enter(c.input, QString::fromUtf8(c.entered));
    EXPECT_EQ(QString(), p.apply());
    EXPECT_EQ(c.applied, component::property(p.control, QString::fromLatin1(c.property)));
}
// A list entry is stored as the number it begins with, so "5 - ..." becomes 5. The entry 无 has no
// number and is stored as -1.
const InputCase kInputs[] = {
    {"chkMenuBarJB", "MenuBarJB", true, "checked", "clear", false},
    {"chkMenuFlat", "MenuFlat", false, "clear", "checked", true},
    {"chkSetFont", "SetFont", true, "checked", "clear", false},
    {"txtColSytleSel", "ColSytleSel", 3, "3 - 上下到中间渐变填充", "1 - 左右渐变填充", 1},
    {"txtBorderSytleSel", "BorderSytleSel", 1, "1 - FLAT边框", "5 - 3D凹边框+FLAT边框", 5},
    {"txtItemHeight", "ItemHeight", 24, "24", "28", 28},
    {"txtBitmapWidth", "BitmapWidth", 20, "20", "16", 16},
    {"txtBorderSytleSel", "BorderSytleSel", 2, "2 - 3D凸边框", "无", -1},
};
INSTANTIATE_TEST_SUITE_P(, PropertyPagemenuInput, ::testing::ValuesIn(kInputs), [](const auto& i) {
    // The index keeps the names unique, as txtBorderSytleSel occurs twice and duplicate test names
    // are not allowed.
    return std::string(i.param.input) + "_" + std::to_string(i.index);
});

TEST(PropertyPagemenu, OnlyTheFirstSelectedControlIsWritten) {
    MenuPage p;
    QWidget* second = ComponentHost::createControl(QStringLiteral("Corvella.ucCorvella"), &p.host);
    // Different from the first control's 24, so the page shows which control it was loaded from,
    // and from the 26 entered later, so a write to this one would be noticed.
    component::setProperty(second, "ItemHeight", 30);
    p.select({p.control, second});
    EXPECT_EQ(QStringLiteral("24"), p.shown("txtItemHeight"));
    p.enter("txtItemHeight", QStringLiteral("26"));
    EXPECT_EQ(QString(), p.apply());
    EXPECT_EQ(26, component::property(p.control, "ItemHeight").toInt());
    EXPECT_EQ(30, component::property(second, "ItemHeight").toInt());
}

struct BadCase {
    const char* name;
    const char* input;
    const char* text;
    const char* fault;
};
class PropertyPagemenuRefusal : public ::testing::TestWithParam<BadCase> {};
TEST_P(PropertyPagemenuRefusal, ChangesNothing) {
    MenuPage p;
    p.select({p.control});
    // Taken before anything is entered; comparing the whole set of properties afterwards also
    // catches a change to one the test does not name.
    const QVariantMap before = component::saveProperties(p.control);
    p.enter("chkMenuBarJB", QStringLiteral("checked"));
    p.enter("txtColSytleSel", QStringLiteral("4 - 左右到中间渐变填充"));
    p.enter("txtItemHeight", QStringLiteral("30"));
    // Comes last, so it replaces the valid height when the case is about that input. The other
    // entries stay valid, and apply() must not write them either.
    p.enter(GetParam().input, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(QString::fromUtf8(GetParam().fault), p.apply());
    EXPECT_EQ(before, component::saveProperties(p.control));
}
// The messages name the property and say that it should be a number or is out of range. 40000 is a
// proper number but exceeds 32767, the largest signed 16-bit value.
const BadCase kBad[] = {
    {"letters_in_bitmap_width", "txtBitmapWidth", "abc", "BitmapWidth应该为数字"},
    {"empty_item_height", "txtItemHeight", "", "ItemHeight应该为数字"},
    {"past_16_bits", "txtBitmapWidth", "40000", "BitmapWidth超出范围"},
};
INSTANTIATE_TEST_SUITE_P(, PropertyPagemenuRefusal, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
