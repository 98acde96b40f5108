// The grid skin "Grelmont.SkinForm" as hosts see it: created by ProgID, forms of real grids.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "SkinPainter.h"
#include "TestSupport.h"
#include "component/ComponentAbi.h"
#include "component/ComponentHost.h"
#include "component/ComponentRegistry.h"
#include "grid/FlexGrid.h"

namespace {

using component::ComponentHost;
using grid::FlexGrid;

constexpr char kProgId[] = "Grelmont.SkinForm";
// Colours as the skin takes them (0x00BBGGRR) and as they show.
constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
// The same four colours as QColor, for comparing with pixels. The skin's ints have red in the low
// byte, so kYellow is 0x00FFFF.
const QColor kRedC(255, 0, 0), kGreenC(0, 255, 0), kBlueC(0, 0, 255), kYellowC(255, 255, 0);

std::string name(const char* n) { return n; }

// A form with two grids, the second one inside a panel.
struct Form {
    // 300 twips make a header row 20 pixels high, at 15 twips to the pixel; the row numbers in the
    // painting tests rest on that.
    explicit Form(int headerTwips = 300) : widget(std::make_unique<QWidget>()) {
        widget->resize(700, 400);
        grids[0] = new FlexGrid(widget.get());
        grids[0]->setGeometry(10, 10, 320, 150);
        // The panel makes the second grid a grandchild of the form, so a skin that looked only at
        // direct children would miss it.
        auto* panel = new QWidget(widget.get());
        panel->setGeometry(340, 10, 340, 300);
        grids[1] = new FlexGrid(panel);
        grids[1]->setGeometry(0, 0, 320, 150);
        for (FlexGrid* g : grids) {
            g->setRows(12);
            g->setCols(3);
            g->setRowHeight(0, headerTwips);
            for (int c = 0; c < 3; ++c) g->setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
        }
    }
    std::unique_ptr<QWidget> widget;
    // The widget owns the grids. QPointer turns null when a grid or its whole form is deleted,
    // which lets the registry cases destroy either and still ask what is left.
    QPointer<FlexGrid> grids[2];
};

QObject* createSkin() {
    // The registry file must be set before create(), which looks the ProgID up in it. The caller
    // owns the object returned.
    ComponentHost::setRegistryFile(testsupport::registryFile());
    return ComponentHost::create(QString::fromLatin1(kProgId));
}

// An ASSERT inside a helper leaves only the helper. The test is marked as failed but carries on
// after a failed load.
void load(QObject* skin, QObject* form) { ASSERT_TRUE(component::invoke(skin, "LoadGrelmont", {QVariant::fromValue(form)})); }
void unload(QObject* skin, QObject* form) { ASSERT_TRUE(component::invoke(skin, "UnLoadGrelmont", {QVariant::fromValue(form)})); }

// The top colour goes to ColjbB and the bottom colour to ColjbA. The values are shared by all skin
// objects in the process, so they outlast a test, and one that checks pixels has to set them
// first.
void setColours(QObject* skin, int colF, int top, int bottom, bool sunken = false) {
    component::setProperty(skin, "ColF", colF);
    component::setProperty(skin, "ColjbB", top);
    component::setProperty(skin, "ColjbA", bottom);
    component::setProperty(skin, "Appearance", sunken);
}

// Whether the grid shows the skin: a ColF (red) border and a ColjbB (blue) header top line.
bool skinned(FlexGrid* g) {
    const QImage img = g->grab().toImage();
    const bool border = img.pixelColor(0, 80) == kRedC;
    const bool header = img.pixelColor(3, 1) == kBlueC;
    // A grid showing just one of the two marks is half skinned; that is reported here, since the
    // return value would pass it off as unskinned.
    EXPECT_EQ(border, header) << "border and header disagree";
    return border && header;
}

// sendEvent delivers the event at once, so the new top row can be read right after the call. The
// point (40, 60) lies below the 20 pixel header.
void wheel(QWidget* w, int delta) {
    const QPointF at(40, 60);
    QWheelEvent e(at, w->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Asks the library whether any of its objects or records still live. -1 stands for a missing
// registration or export and differs from both S_OK (0) and S_FALSE (1). QLibrary does not unload
// when it goes out of scope, so the state of the library survives this probe.
long canUnloadNow() {
    const auto reg = component::ComponentRegistry(testsupport::registryFile()).find(QString::fromLatin1(kProgId));
    if (!reg) return -1;
    QLibrary lib(reg->libraryPath);
    auto fn = reinterpret_cast<DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
    return fn ? fn() : -1;
}

// ---- creation ----

TEST(GridSkinCreate, ByProgIdWithSharedProperties) {
    std::unique_ptr<QObject> a(createSkin());
    std::unique_ptr<QObject> b(createSkin());
    ASSERT_TRUE(a && b);
    // Set through one object and read through the other: the values belong to the library, not to
    // the instance.
    setColours(a.get(), 0x123456, 0x00ABCDEF, 0x00010203, true);
    EXPECT_EQ(0x123456, component::property(b.get(), "ColF").toInt());
    EXPECT_EQ(0x00ABCDEF, component::property(b.get(), "ColjbB").toInt());
    EXPECT_EQ(0x00010203, component::property(b.get(), "ColjbA").toInt());
    EXPECT_TRUE(component::property(b.get(), "Appearance").toBool());
    EXPECT_EQ(component::S_FALSE, canUnloadNow());
}

TEST(GridSkinCreate, EntryPointsAnswerForTheirClassOnly) {
    const auto reg = component::ComponentRegistry(testsupport::registryFile()).find(QString::fromLatin1(kProgId));
    ASSERT_TRUE(reg.has_value());
    QLibrary lib(reg->libraryPath);
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    ASSERT_TRUE(lib.resolve("DllRegisterServer") && lib.resolve("DllUnregisterServer"));
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    ASSERT_TRUE(getClassObject);
    void* factory = nullptr;
    EXPECT_EQ(component::CLASS_E_CLASSNOTAVAILABLE, getClassObject("{00000000-0000-0000-0000-000000000000}", &factory));
    // A refused class must leave the out parameter alone or null; a caller testing only the
    // pointer would otherwise go on with a bad one.
    EXPECT_EQ(nullptr, factory);
    EXPECT_EQ(component::S_OK, getClassObject(reg->clsid.toLatin1().constData(), &factory));
    ASSERT_NE(nullptr, factory);
    // Created without a parent, so the unique_ptr is the sole owner and the reset below really
    // ends the object.
    std::unique_ptr<QObject> obj(static_cast<component::ComponentFactory*>(factory)->createInstance(nullptr));
    EXPECT_TRUE(obj->inherits("grelmont::SkinForm"));
    EXPECT_EQ(component::S_FALSE, canUnloadNow());
    obj.reset();
    // Only the created object held the library. The factory pointer handed out above does not
    // count.
    EXPECT_EQ(component::S_OK, canUnloadNow());
}

// Qt recognises a class by the address of its meta object. With a second FlexGrid meta object in
// the library, casts to FlexGrid there would reject the grids made by the host.
TEST(GridSkinCreate, LibraryHoldsNoCopyOfTheGrid) {
    const auto reg = component::ComponentRegistry(testsupport::registryFile()).find(QString::fromLatin1(kProgId));
    ASSERT_TRUE(reg.has_value());
    QLibrary lib(reg->libraryPath);
    ASSERT_TRUE(lib.load());
    EXPECT_EQ(nullptr, lib.resolve("_ZN4grid8FlexGrid16staticMetaObjectE"));
    EXPECT_EQ(nullptr, lib.resolve("_ZN4grid13twipsToPixelsEi"));
}

// ---- painting ----

class Painted : public ::testing::Test {
protected:
    void SetUp() override {
        skin.reset(createSkin());
        ASSERT_TRUE(skin);
        // Repeated before every test because the colours and Appearance are shared and keep what
        // the previous test left in them.
        setColours(skin.get(), kRed, kBlue, kGreen);
    }
    // Both forms are unloaded, including those a test never loaded, which the skin accepts without
    // effect. The null check is for the test that releases the skin itself.
    void TearDown() override {
        if (skin) {
            for (Form* f : {&a, &b}) unload(skin.get(), f->widget.get());
        }
    }
    std::unique_ptr<QObject> skin;
    Form a, b;
};

TEST_F(Painted, HeaderGradientFromColjbBToColjbAWithColFLines) {
    // Black to grey 200 makes the steps easy to work out: 200 / 19 is 10.53 on the second line and
    // shows as 11.
    setColours(skin.get(), kRed, 0x000000, 0xC8C8C8);  // black to grey 200
    load(skin.get(), a.widget.get());
    for (FlexGrid* g : a.grids) {
        const QImage img = g->grab().toImage();
        // The band is rows 1..20 of the grid (20 pixels); line w of h = 19 is 200 * w / 19.
        EXPECT_EQ(QColor(0, 0, 0), img.pixelColor(3, 1));
        EXPECT_EQ(QColor(11, 11, 11), img.pixelColor(3, 2));       // 10.53
        EXPECT_EQ(QColor(189, 189, 189), img.pixelColor(3, 19));   // 189.47
        EXPECT_EQ(kRedC, img.pixelColor(3, 20));                   // the bottom line is ColF
        EXPECT_EQ(g->BackColor(), img.pixelColor(g->cellRect(2, 1).center()));  // the body is the grid's
        // Column separators in ColF; the last one runs the full band height.
        const QRect c0 = g->cellRect(0, 0);
        EXPECT_EQ(kRedC, img.pixelColor(c0.right(), 10));
        // The separators of the inner columns begin below the top of the band, so row 2 is still
        // gradient here, while the last column is already red on that row.
        EXPECT_NE(kRedC, img.pixelColor(c0.right(), 2));
        const QRect c2 = g->cellRect(0, 2);
        EXPECT_EQ(kRedC, img.pixelColor(c2.right(), 2));
        // Right of the last column: the grid's BackColorBkg.
        EXPECT_EQ(g->BackColorBkg(), img.pixelColor(c2.right() + 20, 10));
        // Flat border in ColF.
        EXPECT_EQ(kRedC, img.pixelColor(0, 80));
        EXPECT_EQ(kRedC, img.pixelColor(g->width() - 1, 80));
        EXPECT_EQ(kRedC, img.pixelColor(100, g->height() - 1));
    }
}

TEST_F(Painted, NewColFShowsOnEveryFormsGridsAtTheirNextPaint) {
    load(skin.get(), a.widget.get());
    load(skin.get(), b.widget.get());
    for (Form* f : {&a, &b})
        for (FlexGrid* g : f->grids) EXPECT_TRUE(skinned(g));
    // This object has loaded no form. Its ColF still reaches the grids loaded through the first
    // one, and grab() supplies the paint at which it shows.
    std::unique_ptr<QObject> other(createSkin());
    component::setProperty(other.get(), "ColF", kYellow);
    for (Form* f : {&a, &b})
        for (FlexGrid* g : f->grids) {
            const QImage img = g->grab().toImage();
            EXPECT_EQ(kYellowC, img.pixelColor(0, 80));
            EXPECT_EQ(kYellowC, img.pixelColor(3, 20));
        }
}

TEST_F(Painted, AppearanceGivesSunkenBorder) {
    component::setProperty(skin.get(), "Appearance", true);
    load(skin.get(), a.widget.get());
    const QImage img = a.grids[0]->grab().toImage();
    // The samples sit in the middle of each side, away from the corners where light and dark meet.
    // Sunken means shadow at the top and left, highlight at the bottom and right.
    const int w = img.width(), h = img.height();
    EXPECT_EQ(grelmont::kEdgeShadow, img.pixelColor(0, h / 2));
    EXPECT_EQ(grelmont::kEdgeShadow, img.pixelColor(w / 2, 0));
    EXPECT_EQ(grelmont::kEdgeHighlight, img.pixelColor(w - 1, h / 2));
    EXPECT_EQ(grelmont::kEdgeHighlight, img.pixelColor(w / 2, h - 1));
}

TEST_F(Painted, HeaderFollowsScrolledColumnsWithFixedColumnInPlace) {
    FlexGrid* g = a.grids[0];
    g->setCols(8);
    // The constructor filled three header cells only, so the texts are set again for all eight
    // columns.
    for (int c = 0; c < 8; ++c) g->setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
    load(skin.get(), a.widget.get());
    g->setLeftCol(3);
    // The grid may limit how far it scrolls. Were column 3 not the leftmost scrolled one, the
    // pixels read below would belong to another column.
    ASSERT_EQ(3, g->LeftCol());
    const QImage img = g->grab().toImage();
    EXPECT_EQ(kRedC, img.pixelColor(g->cellRect(0, 0).right(), 10));  // fixed column stays
    EXPECT_EQ(kRedC, img.pixelColor(g->cellRect(0, 3).right(), 10));
    EXPECT_EQ(kBlueC, img.pixelColor(g->cellRect(0, 3).left() + 1, 1));
    // The band never paints over the vertical scroll bar.
    EXPECT_NE(kBlueC, img.pixelColor(g->clientRect().right() + 2, 1));
}

TEST_F(Painted, FormWithoutGridsChangesNothing) {
    QWidget empty;
    load(skin.get(), &empty);
    unload(skin.get(), &empty);
    // The skin goes first, so S_OK shows that a form without grids leaves no record behind.
    skin.reset();
    EXPECT_EQ(component::S_OK, canUnloadNow());
}

// ---- the registry keyed by form ----

struct RegistryCase {
    const char* name;
    // Runs after both forms have been loaded, a first and then b, so the names about first and
    // last loaded refer to that order.
    std::function<void(QObject* skin, Form& a, Form& b)> steps;
    bool wantA, wantB;  // grids still skinned (of forms still alive)
};
// Loading is not counted: two loads of a form are undone by one unload. Unloading a form that was
// never loaded changes nothing for the others. After one grid of a form is deleted, unloading must
// still restore the other grid.
const RegistryCase kRegistry[] = {
    {.name = "unloadAThenB",
     .steps = [](QObject* s, Form& a, Form& b) { unload(s, a.widget.get()); unload(s, b.widget.get()); },
     .wantA = false, .wantB = false},
    {.name = "unloadBThenA",
     .steps = [](QObject* s, Form& a, Form& b) { unload(s, b.widget.get()); unload(s, a.widget.get()); },
     .wantA = false, .wantB = false},
    {.name = "unloadFirstLoadedOnly",
     .steps = [](QObject* s, Form& a, Form&) { unload(s, a.widget.get()); },
     .wantA = false, .wantB = true},
    {.name = "unloadLastLoadedOnly",
     .steps = [](QObject* s, Form&, Form& b) { unload(s, b.widget.get()); },
     .wantA = true, .wantB = false},
    {.name = "destroyAWithoutUnload",
     .steps = [](QObject*, Form& a, Form&) { a.widget.reset(); },
     .wantA = false, .wantB = true},
    {.name = "destroyAThenUnloadB",
     .steps = [](QObject* s, Form& a, Form& b) { a.widget.reset(); unload(s, b.widget.get()); },
     .wantA = false, .wantB = false},
    {.name = "destroyAGridThenUnloadA",
     .steps = [](QObject* s, Form& a, Form&) { delete a.grids[0].data(); unload(s, a.widget.get()); },
     .wantA = false, .wantB = true},
    {.name = "loadTwiceUnloadOnce",
     .steps = [](QObject* s, Form& a, Form&) { load(s, a.widget.get()); unload(s, a.widget.get()); },
     .wantA = false, .wantB = true},
    {.name = "unloadUnknownForm",
     .steps = [](QObject* s, Form&, Form&) { QWidget other; unload(s, &other); },
     .wantA = true, .wantB = true},
    {.name = "reloadAfterUnload",
     .steps = [](QObject* s, Form& a, Form&) { unload(s, a.widget.get()); load(s, a.widget.get()); },
     .wantA = true, .wantB = true},
};
class Registry : public ::testing::TestWithParam<RegistryCase> {};
TEST_P(Registry, LeavesOnlyLoadedFormsSkinned) {
    const RegistryCase& k = GetParam();
    {
        std::unique_ptr<QObject> skin(createSkin());
        ASSERT_TRUE(skin);
        setColours(skin.get(), kRed, kBlue, kGreen);
        Form a, b;
        load(skin.get(), a.widget.get());
        load(skin.get(), b.widget.get());
        k.steps(skin.get(), a, b);
        for (const auto& [form, want] : {std::pair{&a, k.wantA}, std::pair{&b, k.wantB}})
            for (FlexGrid* g : form->grids) {
                // Grids that died with their form or were deleted are skipped, so the expectation
                // for a destroyed form is never compared.
                if (!g) continue;
                EXPECT_EQ(want, skinned(g)) << g;
                // A skinned grid scrolls one row per wheel step, its own handler three.
                g->setTopRow(1);
                wheel(g, -120);
                EXPECT_EQ(want ? 2 : 4, g->TopRow());
            }
        // Forms that a case has already unloaded are unloaded once more here, which must do no
        // harm.
        for (Form* f : {&a, &b})
            if (f->widget) unload(skin.get(), f->widget.get());
    }
    // Nothing of the registry is left once every form is gone and the object released.
    EXPECT_EQ(component::S_OK, canUnloadNow());
}
INSTANTIATE_TEST_SUITE_P(GridSkin, Registry, ::testing::ValuesIn(kRegistry), [](const auto& i) { return name(i.param.name); });

// The form is destroyed while the skin object is still alive and no unload is ever sent, so the
// record must go with the form itself.
TEST(GridSkinRegistry, FormDestroyedWhileLoadedIsForgotten) {
    std::unique_ptr<QObject> skin(createSkin());
    {
        Form a;
        load(skin.get(), a.widget.get());
    }
    skin.reset();
    EXPECT_EQ(component::S_OK, canUnloadNow());
}

// ---- wheel ----

struct WheelCase {
    const char* name;
    int rows, top, delta, wantTop;
};
// Only the sign of delta counts: -480 moves one row just as -120 does, and 0 takes the forward
// branch, from row 5 to 4. With two rows there is a header and a single row below it, so nothing
// can scroll.
const WheelCase kWheel[] = {
    {.name = "backwardOneRow", .rows = 30, .top = 1, .delta = -120, .wantTop = 2},
    {.name = "bigDeltaStillOneRow", .rows = 30, .top = 3, .delta = -480, .wantTop = 4},
    {.name = "forwardOneRow", .rows = 30, .top = 5, .delta = 120, .wantTop = 4},
    {.name = "forwardAtFirstRow", .rows = 30, .top = 1, .delta = 120, .wantTop = 1},
    {.name = "zeroCountsAsForward", .rows = 30, .top = 5, .delta = 0, .wantTop = 4},
    {.name = "twoRowsNeverScroll", .rows = 2, .top = 1, .delta = -120, .wantTop = 1},
    {.name = "stopsAtLastTopRow", .rows = 30, .top = 29, .delta = -120, .wantTop = 0},  // 0: the grid's maximum
};
class Wheel : public ::testing::TestWithParam<WheelCase> {};
TEST_P(Wheel, MovesTopRowByOne) {
    const WheelCase& k = GetParam();
    std::unique_ptr<QObject> skin(createSkin());
    Form f;
    FlexGrid* g = f.grids[0];
    g->setRows(k.rows);
    load(skin.get(), f.widget.get());
    g->setTopRow(k.top);
    // Read back after setTopRow() because the grid may stop short of the row asked for. With 30
    // rows and a top of 29 this is the furthest it goes, and one more notch must not change it.
    const int maxTop = g->TopRow();
    wheel(g, k.delta);
    EXPECT_EQ(k.wantTop == 0 ? maxTop : k.wantTop, g->TopRow());
    unload(skin.get(), f.widget.get());
}
INSTANTIATE_TEST_SUITE_P(GridSkin, Wheel, ::testing::ValuesIn(kWheel), [](const auto& i) { return name(i.param.name); });

// ---- colours ----

struct LineCase {
    const char* name;
    // w is the line and h the index of the last line, so a band of 20 pixels has h = 19.
    int top, bottom, w, h;
    QColor want;
};
// The last line is ColF whatever the gradient says. That also settles h = 0, where the only line
// is the last one and no division by h is needed. In the falling case 255 - 255 * 1 / 3 gives 170.
const LineCase kLines[] = {
    {.name = "topIsColjbB", .top = kBlue, .bottom = kGreen, .w = 0, .h = 10, .want = kBlueC},
    {.name = "lastIsColF", .top = kBlue, .bottom = kGreen, .w = 10, .h = 10, .want = kRedC},
    {.name = "flatBandIsColF", .top = kBlue, .bottom = kGreen, .w = 0, .h = 0, .want = kRedC},
    {.name = "halfRoundsToEvenUp", .top = 0, .bottom = 0xFF, .w = 1, .h = 2, .want = QColor(128, 0, 0)},   // 127.5
    {.name = "halfRoundsToEvenDown", .top = 0, .bottom = 0x05, .w = 1, .h = 2, .want = QColor(2, 0, 0)},   // 2.5
    {.name = "falling", .top = 0xFF, .bottom = 0, .w = 1, .h = 3, .want = QColor(170, 0, 0)},
};
class HeaderLine : public ::testing::TestWithParam<LineCase> {};
TEST_P(HeaderLine, Colour) {
    // Note the crossing: coljbA is the bottom colour and coljbB the top one, as in setColours().
    const grelmont::SkinValues v{.colF = kRed, .coljbA = GetParam().bottom, .coljbB = GetParam().top, .appearance = false};
    EXPECT_EQ(GetParam().want, grelmont::headerLineColor(v, GetParam().w, GetParam().h));
}
INSTANTIATE_TEST_SUITE_P(GridSkin, HeaderLine, ::testing::ValuesIn(kLines), [](const auto& i) { return name(i.param.name); });

// The low byte 0x0F gives red 15, but the set top bit makes the whole int negative and the sign
// stays in blue. Plain colours such as 0x00336699 split into bytes from the low end up.
TEST(GridSkinColour, SplitRGBOfSystemColourGivesNegativeBlue) {
    const grelmont::Rgb c = grelmont::SplitRGB(int(0x8000000F));
    EXPECT_EQ(15, c.red);
    EXPECT_EQ(0, c.green);
    EXPECT_LT(c.blue, 0);
    const grelmont::Rgb p = grelmont::SplitRGB(0x00336699);
    EXPECT_EQ(0x99, p.red);
    EXPECT_EQ(0x66, p.green);
    EXPECT_EQ(0x33, p.blue);
}

}  // namespace
