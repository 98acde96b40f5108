// The menu-bar control created by ProgID: properties, bag, Convert and UnloadMenu on a real
// main window, checked on the pixels of the menu bar and an opened menu.
#include <gtest/gtest.h>

#include <QLibrary>
#include <QStyle>
#include <QStyleFactory>

#include "MenuHost.h"
#include "MenuPainter.h"
#include "TestSupport.h"
#include "component/ComponentAbi.h"
#include "component/ComponentHost.h"

namespace {

using component::ComponentHost;
using menutest::MenuHost;
using menutest::px;

const char kProgId[] = "Corvella.ucCorvella";

// The skin values all differ from each other, so the colour of one grabbed pixel tells which part
// was painted there.
constexpr int kLeft = 0x0000C0, kRight = 0xE0E0E0, kRightSel = 0xC0C000, kBorder = 0x800000;
constexpr int kBarA = 0xF0F0F0, kBarB = 0x909090, kLine = 0x00FFFF;

// The registry file is set before the lookup by ProgID, on each call, so a test can start with
// this helper. The parent passed in becomes the Qt parent of the control and deletes it, so the
// tests never delete it themselves.
QWidget* createControl(QWidget* parent) {
    ComponentHost::setRegistryFile(testsupport::registryFile());
    return ComponentHost::createControl(QString::fromLatin1(kProgId), parent);
}

// ASSERT_TRUE leaves only this helper. A property that cannot be set marks the test as failed and
// prints its name, but the calling test runs on.
void set(QObject* o, const char* name, const QVariant& v) {
    ASSERT_TRUE(component::setProperty(o, QString::fromLatin1(name), v)) << name;
}

// This only stores the colours in the control. Convert is what carries them to the menus, so skin
// has to come before convert. The sizes and the popup frame colours stay at their defaults, and
// the pixel tests count on that.
void skin(QObject* ctl) {
    set(ctl, "ColorLeft", kLeft);
    set(ctl, "ColorRight", kRight);
    set(ctl, "ColorRightSel", kRightSel);
    set(ctl, "BorderColor", kBorder);
    set(ctl, "MenuBarcolA", kBarA);
    set(ctl, "MenuBarcolB", kBarB);
    set(ctl, "MenuLineCol", kLine);
}

// False can mean that the call did not go through or that Convert itself answered false. A test
// that has to tell the two apart invokes Convert directly. With mainMenu false only the popups are
// restyled and the bar is left alone.
bool convert(QObject* ctl, QWidget* window, const QVariantList& images = {}, bool mainMenu = true) {
    QVariant result;
    const bool called = component::invoke(ctl, QStringLiteral("Convert"),
                                          {QVariant::fromValue<QObject*>(window), images, mainMenu}, &result);
    return called && result.toBool();
}

// The result is read only after a successful call. False also stands for "there was no engine to
// unload", which some tests expect.
bool unload(QObject* ctl) {
    QVariant result;
    return component::invoke(ctl, QStringLiteral("UnloadMenu"), {}, &result) && result.toBool();
}

// One pixel in the plain part of an item's text column (its top row carries no text).
int textBackground(QMenu* menu, QAction* a) {
    // A highlighted item has its border in the top row, so this reading gives the background only
    // while the item is not the active one.
    const QRect r = menu->actionGeometry(a);
    return px(menu->grab().toImage(), r.right() - 2, r.top());
}

TEST(CorvellaControl, CreatedByProgId) {
    QWidget parent;
    QWidget* c = createControl(&parent);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(&parent, c->parentWidget());
    EXPECT_EQ(QSize(61, 21), c->size());
}

// The name serves twice: as the property to read and as the suffix of the generated test name.
struct DefaultCase {
    const char* name;
    QVariant want;
};
class CorvellaDefaults : public ::testing::TestWithParam<DefaultCase> {};
TEST_P(CorvellaDefaults, ReadByName) {
    QWidget parent;
    QWidget* c = createControl(&parent);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(GetParam().want, component::property(c, QString::fromLatin1(GetParam().name)));
}
// A literal such as 0x8000000D does not fit a signed int and would be unsigned. The cast turns it
// into the int -2147483635, the form the property is compared in. The odd spellings are the names
// the lookup expects and must stay as they are.
const DefaultCase kDefaults[] = {
    {"BitmapWidth", 16},          {"ItemHeight", 24},           {"ColorLeft", int(0x8000000D)},
    {"ColorLeftSel", int(0x8000000F)}, {"ColorRight", int(0x8000000F)}, {"ColorRightSel", int(0x80000014)},
    {"ColorFore", 0},             {"ColorForeSel", 0x80},       {"BorderColor", 0xC08000},
    {"BorderSytleSel", 1},        {"ColSytleSel", 0},           {"ColorShadow", 0x808080},
    {"Colorjb", 0xFFFFFF},        {"SetFont", false},           {"MenuBarcolA", 0xFFFFFF},
    {"MenuBarcolB", 0x808080},    {"MenuFrameColA", 0x808080},  {"MenuFrameColB", 0xFFFFFF},
    {"MenuFlat", false},          {"MenuBarJB", false},         {"MenuLineCol", 0xFFFFFF},
};
// googletest needs each suffix to be unique and made of letters, digits or underscores, so a new
// row must not repeat a property name.
INSTANTIATE_TEST_SUITE_P(, CorvellaDefaults, ::testing::ValuesIn(kDefaults),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(CorvellaControl, BagSkipsDefaultsAndUsesTheBarKeys) {
    QWidget parent;
    QWidget* c = createControl(&parent);
    // A control whose properties are all at their defaults writes an empty bag.
    EXPECT_TRUE(component::saveProperties(c).isEmpty());
    QStringList notices;
    ASSERT_TRUE(component::connectEvent(c, QStringLiteral("propertyChanged"), &parent,
                                        [&](QVariantList& a) { notices << a.value(0).toString(); }));
    set(c, "MenuBarcolA", 0x123456);
    set(c, "ColorLeft", 0x654321);
    set(c, "SelIcon", menutest::solidPixmap(0xFF));
    // One notice comes per change, in the order of the calls. The property set as MenuBarcolA is
    // announced under its bag key, MenuBarColA, with a capital C.
    EXPECT_EQ((QStringList{"MenuBarColA", "ColorLeft", "SelIcon"}), notices);
    const QVariantMap bag = component::saveProperties(c);
    // QVariantMap returns its keys sorted, so ColorLeft comes first here although it was set
    // second.
    EXPECT_EQ((QStringList{"ColorLeft", "MenuBarColA", "SelIcon"}), QStringList(bag.keys()));
    EXPECT_EQ(0x123456, bag.value("MenuBarColA").toInt());

    QWidget* other = createControl(&parent);
    // Neither key is written in the case of its property, so this load passes only if the case of
    // the keys is ignored.
    component::loadProperties(other, {{"menubarcolb", 0x111111}, {"ITEMHEIGHT", 30}});
    EXPECT_EQ(0x111111, component::property(other, "MenuBarcolB").toInt());
    EXPECT_EQ(30, component::property(other, "ItemHeight").toInt());
    EXPECT_EQ(0xFFFFFF, component::property(other, "MenuBarcolA").toInt()) << "a missing key gives the default";
}

// Each test starts with a skinned control and an engine already installed on the window of h. The
// control is a child of that window and is deleted with it.
class Converted : public ::testing::Test {
protected:
    void SetUp() override {
        ctl = createControl(&h.win);
        ASSERT_NE(nullptr, ctl);
        ctl->hide();
        skin(ctl);
        // The host may pass its window as a QWidget*.
        QVariant result;
        ASSERT_TRUE(component::invoke(ctl, QStringLiteral("Convert"),
                                      {QVariant::fromValue<QWidget*>(&h.win), QVariantList(), true}, &result));
        ASSERT_TRUE(result.toBool());
    }
    // Tests may end with a popup still open, so the menus are closed before the engine that draws
    // them is unloaded.
    void TearDown() override {
        h.closeAll();
        unload(ctl);
    }
    MenuHost h;
    QWidget* ctl = nullptr;
};

TEST_F(Converted, MenuBarFillLineAndOpenedItem) {
    // grab() renders the widget into a pixmap, so the check does not depend on what else is on the
    // screen.
    const QImage bar = h.bar->grab().toImage();
    const QRect file = h.bar->actionGeometry(h.file->menuAction());
    // The default ItemHeight of 24 applies, since skin leaves it alone. The bar is then 25 rows
    // high, and its last row, y = 24, holds the line.
    EXPECT_EQ(24, file.height());
    EXPECT_EQ(file.height() + 1, h.bar->height()) << "one row for the line under the items";
    EXPECT_EQ(kLine, px(bar, 0, bar.height() - 1));
    EXPECT_EQ(kLine, px(bar, bar.width() - 1, bar.height() - 1));
    EXPECT_EQ(kBarA, px(bar, bar.width() - 5, 3)) << "the empty strip";
    EXPECT_EQ(kBarA, px(bar, file.left() + 1, file.top() + 3)) << "a plain bar item";

    h.openFile();
    ASSERT_TRUE(h.file->isVisible());
    // The first image shows the closed state, so the bar has to be grabbed again once File is
    // open.
    const QImage opened = h.bar->grab().toImage();
    EXPECT_EQ(kBarB, px(opened, file.left() + 2, file.top() + 3));
    EXPECT_EQ(kBarA, px(opened, file.left() + 2, file.top())) << "the opened fill starts one row down";
    EXPECT_NE(kBarB, px(opened, file.left(), file.top() + 5)) << "sunken edge on the left";
    EXPECT_NE(kBarB, px(opened, file.right(), file.top() + 5)) << "sunken edge on the right";
    EXPECT_EQ(kLine, px(opened, file.left() + 2, opened.height() - 1));
}

TEST_F(Converted, PopupColumnsHighlightAndGeometry) {
    h.openFile();
    ASSERT_TRUE(h.file->isVisible());
    const QRect item = h.file->actionGeometry(h.openItem);
    // The popup frame takes 3 pixels on the left. The width test counts the same 3 on both sides,
    // which gives its 6.
    EXPECT_EQ(3, item.left());
    EXPECT_EQ(24, item.height());
    EXPECT_EQ(10, h.file->actionGeometry(h.separator).height());

    QImage img = h.file->grab().toImage();
    // The icon column is 24 pixels wide: offsets 0 to 23 have the left colour, and offset 24 is
    // the first pixel of the text part.
    EXPECT_EQ(kLeft, px(img, item.left() + 1, item.top() + 1)) << "icon column";
    EXPECT_EQ(kLeft, px(img, item.left() + 23, item.bottom()));
    EXPECT_EQ(kRight, px(img, item.left() + 24, item.top())) << "text part";
    EXPECT_EQ(kRight, px(img, item.right(), item.top()));
    // The two frame colours equal the defaults of MenuFrameColA and MenuFrameColB, which skin does
    // not set.
    EXPECT_EQ(0x808080, px(img, 0, 0)) << "popup frame line";
    EXPECT_EQ(0xFFFFFF, px(img, 1, 1)) << "popup frame band";

    h.file->setActiveAction(h.openItem);
    img = h.file->grab().toImage();
    EXPECT_EQ(kBorder, px(img, item.left(), item.top()));
    EXPECT_EQ(kBorder, px(img, item.right(), item.bottom()));
    // Inside the one-pixel border the highlight colour fills the icon column as well, so kLeft is
    // gone from the active item.
    EXPECT_EQ(kRightSel, px(img, item.left() + 1, item.top() + 1));
    EXPECT_EQ(kRightSel, px(img, item.right() - 1, item.top() + 1));
    const QRect next = h.file->actionGeometry(h.optionsItem);
    EXPECT_EQ(kLeft, px(img, next.left() + 1, next.top() + 1)) << "the next item stays plain";
}

TEST_F(Converted, PopupWidthFollowsTheLongestText) {
    h.openFile();
    // Default settings are enough for measuring here, because skin changes colours and no sizes.
    corvella::MenuSettings s;
    const corvella::MenuPainter painter(s, h.file->palette(), h.file->font());
    int widest = 0;
    for (QAction* a : h.file->actions()) {
        if (a->isSeparator()) continue;
        QString text = a->text();
        // The shortcut counts towards the width. It is joined to the caption by a tab, the same
        // form the engine keeps in its item records.
        if (!a->shortcut().isEmpty()) text += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
        widest = qMax(widest, painter.geometry().popupItemExtent(painter.textWidth(text)));
    }
    // All items share the width of the widest one, so any item could be measured. The menu adds 3
    // frame pixels on each side.
    EXPECT_EQ(widest, h.file->actionGeometry(h.openItem).width());
    EXPECT_EQ(widest + 6, h.file->width());
}

TEST_F(Converted, DisabledHighlightedItemKeepsItsLook) {
    h.openFile();
    const QRect item = h.file->actionGeometry(h.disabledItem);
    // The picture has to be taken before the item is made active, as it is the reference for the
    // comparison.
    const QImage before = h.file->grab().toImage().copy(item);
    h.file->setActiveAction(h.disabledItem);
    EXPECT_EQ(before, h.file->grab().toImage().copy(item));
    // Two blank images would be equal too. This pixel proves that the reference really shows a
    // painted item.
    EXPECT_EQ(kLeft, px(before, 1, 1));
}

TEST_F(Converted, ColoursTakeEffectAtTheNextConvert) {
    set(ctl, "ColorRight", 0x00A0FF);
    set(ctl, "MenuLineCol", 0x0000FF);
    h.openFile();
    // The engine still paints with the values it got at the last Convert, although the control
    // already holds the new ones.
    EXPECT_EQ(kRight, textBackground(h.file, h.openItem));
    QImage bar = h.bar->grab().toImage();
    EXPECT_EQ(kLine, px(bar, 0, bar.height() - 1));
    h.closeAll();

    ASSERT_TRUE(unload(ctl));
    ASSERT_TRUE(convert(ctl, &h.win));
    h.openFile();
    EXPECT_EQ(0x00A0FF, textBackground(h.file, h.openItem));
    bar = h.bar->grab().toImage();
    EXPECT_EQ(0x0000FF, px(bar, 0, bar.height() - 1));
}

TEST(CorvellaControl, ConvertAgainWithoutUnloadReplacesTheEngine) {
    MenuHost h;
    QWidget* ctl = createControl(&h.win);
    ctl->hide();
    skin(ctl);
    // A style of the test's own gives the bar a known pointer that unloading must bring back.
    QStyle* hostStyle = QStyleFactory::create(QStringLiteral("Fusion"));
    h.bar->setStyle(hostStyle);
    ASSERT_TRUE(convert(ctl, &h.win));
    set(ctl, "MenuBarcolA", 0x00FF00);
    // There is no unload in between, so this call has to replace the running engine and pick up
    // the new bar colour.
    ASSERT_TRUE(convert(ctl, &h.win));
    const QImage bar = h.bar->grab().toImage();
    EXPECT_EQ(0x00FF00, px(bar, bar.width() - 5, 3));
    ASSERT_TRUE(unload(ctl));
    // This would fail if the second engine had taken the first engine's style for the host's own
    // and put that back.
    EXPECT_EQ(hostStyle, h.bar->style()) << "the first engine's style is not left behind";
    EXPECT_FALSE(unload(ctl)) << "no engine left";
    // QWidget::setStyle does not take ownership. The bar must let go of the style before it is
    // deleted.
    h.bar->setStyle(nullptr);
    delete hostStyle;
}

TEST(CorvellaControl, UnloadGivesBackStylesAndKeepsHostFilters) {
    MenuHost h;
    QWidget* ctl = createControl(&h.win);
    ctl->hide();
    skin(ctl);

    // Only QEvent::User is counted, so the events Qt sends by itself do not disturb the numbers.
    // Returning false lets each event go on to its receiver.
    struct Counter : QObject {
        int events = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            events += e->type() == QEvent::User;
            return false;
        }
    } hostFilter;
    h.win.installEventFilter(&hostFilter);
    h.bar->installEventFilter(&hostFilter);
    QStyle* hostStyle = QStyleFactory::create(QStringLiteral("Fusion"));
    h.bar->setStyle(hostStyle);
    // The popup has no style of its own at this point, so this is the style it falls back to.
    QStyle* appStyle = h.file->style();

    ASSERT_TRUE(convert(ctl, &h.win));
    // The popup gets its style when it is opened, so it must be opened before the styles are
    // compared.
    h.openFile();
    EXPECT_NE(hostStyle, h.bar->style());
    EXPECT_NE(appStyle, h.file->style());
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(h.bar, &user);
    EXPECT_EQ(1, hostFilter.events) << "the host's filter still sees the bar's events";
    h.closeAll();

    ASSERT_TRUE(unload(ctl));
    EXPECT_EQ(hostStyle, h.bar->style());
    EXPECT_EQ(appStyle, h.file->style());
    // Comparing pointers is not enough: the popup must have no style set on it at all, as before
    // Convert.
    EXPECT_FALSE(h.file->testAttribute(Qt::WA_SetStyle));
    QCoreApplication::sendEvent(h.bar, &user);
    QCoreApplication::sendEvent(&h.win, &user);
    // One event was counted before unloading. One to the bar and one to the window make three, so
    // both filters survived.
    EXPECT_EQ(3, hostFilter.events);

    // Plain drawing again: the bar's bottom row is no longer our line.
    const QImage bar = h.bar->grab().toImage();
    EXPECT_NE(kLine, px(bar, 0, bar.height() - 1));
    h.bar->setStyle(nullptr);
    delete hostStyle;
}

TEST(CorvellaControl, IconChosenByTagPrefixNeverOnTheBar) {
    MenuHost h;
    QWidget* ctl = createControl(&h.win);
    ctl->hide();
    skin(ctl);
    // "&Fi" comes last: the compared length only shrinks from one tag to the next.
    const QVariantList images = {
        QVariantMap{{"Tag", "&Open"}, {"Image", menutest::solidPixmap(0x00FF00)}},
        QVariantMap{{"Tag", "&New"}, {"Image", QIcon(menutest::solidPixmap(0xFF0000))}},
        QVariantMap{{"Tag", "&Fi"}, {"Image", menutest::solidPixmap(0x0000FF)}},
    };
    ASSERT_TRUE(convert(ctl, &h.win, images));
    const QImage bar = h.bar->grab().toImage();
    const QRect file = h.bar->actionGeometry(h.file->menuAction());
    // The tag "&Fi" does begin the caption "&File", so a match is possible and the bar must still
    // stay without an image.
    EXPECT_EQ(kBarA, px(bar, file.left() + 4, file.top() + 4)) << "bar items never get an image";
    h.openFile();
    const QImage img = h.file->grab().toImage();
    const QRect open = h.file->actionGeometry(h.openItem);
    // The 16-pixel image covers offsets 4 to 19 of the item. Offset 20 shows the column colour
    // again.
    EXPECT_EQ(0x00FF00, px(img, open.left() + 4, open.top() + 4));
    EXPECT_EQ(0x00FF00, px(img, open.left() + 19, open.top() + 19));
    EXPECT_EQ(kLeft, px(img, open.left() + 20, open.top() + 20));
    const QRect created = h.file->actionGeometry(h.newItem);
    // This image was handed over as a QIcon, the others as pixmaps, and both kinds are drawn.
    // Offset 12 lies well inside the image.
    EXPECT_EQ(0xFF0000, px(img, created.left() + 12, created.top() + 12));
    const QRect options = h.file->actionGeometry(h.optionsItem);
    EXPECT_EQ(kLeft, px(img, options.left() + 12, options.top() + 12)) << "no tag begins its caption";
    h.closeAll();
    unload(ctl);
}

TEST(CorvellaControl, WithoutMainMenuTheBarStaysPlain) {
    MenuHost h;
    QWidget* ctl = createControl(&h.win);
    ctl->hide();
    skin(ctl);
    QStyle* before = h.bar->style();
    ASSERT_TRUE(convert(ctl, &h.win, {}, false));
    EXPECT_EQ(before, h.bar->style());
    h.openFile();
    // The popup is still painted in the skin colours, so the engine is at work although the bar
    // kept its style.
    EXPECT_EQ(kRight, textBackground(h.file, h.openItem));
    h.closeAll();
    unload(ctl);
}

TEST(CorvellaControl, ConvertNeedsAWindowAndUnloadAnEngine) {
    QWidget parent;
    QWidget* ctl = createControl(&parent);
    EXPECT_FALSE(unload(ctl));
    QObject notAWindow;
    QVariant result;
    // The call itself must succeed and only its result be false. The convert helper would merge
    // the two, so it is not used here.
    ASSERT_TRUE(component::invoke(ctl, QStringLiteral("Convert"),
                                  {QVariant::fromValue<QObject*>(&notAWindow), QVariantList(), true}, &result));
    EXPECT_FALSE(result.toBool());
    EXPECT_TRUE(unload(ctl)) << "the engine made by the failed Convert stays until unloaded";
}

TEST(CorvellaControl, ClassObjectOnlyForItsClassId) {
    QLibrary lib(testsupport::programDir() + QStringLiteral("/libCorvella.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    // resolve() returns an untyped function pointer, so the cast has to match the signature the
    // library exports.
    auto get = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    ASSERT_NE(nullptr, get);
    void* factory = nullptr;
    EXPECT_EQ(component::CLASS_E_CLASSNOTAVAILABLE, get("{00000000-0000-0000-0000-000000000000}", &factory));
    // A refused class id leaves the out pointer null.
    EXPECT_EQ(nullptr, factory);
    EXPECT_EQ(component::S_OK, get("{3E9A61D4-7C25-4B8F-9D03-A6F1C2E84B57}", &factory));
    EXPECT_NE(nullptr, factory);
    // These entry points are only looked up and not called, so the test registers nothing.
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllCanUnloadNow"})
        EXPECT_NE(nullptr, lib.resolve(name)) << name;
}

}  // namespace
