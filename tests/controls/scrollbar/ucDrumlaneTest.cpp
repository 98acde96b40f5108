// The scroll bar created by ProgID: properties, clamping, events, mouse input, auto-repeat, drag, drawing, bag.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QLibrary>
#include <QStyle>
#include <QTest>

#include "DrumlaneColor.h"
#include "ScrollBarGeometry.h"
#include "TestSupport.h"
#include "component/ComponentAbi.h"
#include "component/ComponentHost.h"

namespace {

using component::ComponentHost;
using drumlane::Rect;
using drumlane::ScrollBarGeometry;
using drumlane::ShiftColor;

const char kProgId[] = "Drumlane.ucDrumlane";
// Red in the low byte, equal to the default BGCOLOR of 255, so the shades expected below start
// from it unless a test sets bgColor.
constexpr int kRed = 0x0000FF;

// The registry file is set on each creation, so no test depends on another having run first. The
// result can be null, as for an unknown ProgID. A created bar belongs to its parent and is deleted
// with it.
QWidget* createBar(QWidget* parent) {
    ComponentHost::setRegistryFile(testsupport::registryFile());
    return ComponentHost::createControl(QString::fromLatin1(kProgId), parent);
}

int px(const QImage& img, QPoint p) {
    const QRgb c = img.pixel(p);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

// A failed ASSERT returns from this helper only. The calling test is marked as failed but goes on
// with its next statement.
void set(QObject* o, const char* name, const QVariant& v) {
    ASSERT_TRUE(component::setProperty(o, QString::fromLatin1(name), v)) << name;
}

// toInt yields 0 for a value that cannot be converted. Properties that are not plain integers are
// read with their own conversions elsewhere, as ShowButtons and hWnd are.
int get(QObject* o, const char* name) { return component::property(o, QString::fromLatin1(name)).toInt(); }

// The parts of a bar as its properties and size lay them out.
ScrollBarGeometry partsOf(QWidget* bar) {
    const bool vertical = get(bar, "Orientation") == drumlane::oVertical;
    // The button length comes from the widget's own style, not from a constant, so the tests find
    // the parts whatever extent the platform style reports. Without buttons it is 0 and the track
    // takes the full length.
    const int bs = component::property(bar, QStringLiteral("ShowButtons")).toBool()
                       ? bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar)
                       : 0;
    // Widened before the subtraction, because Max less a negative Min can exceed an int.
    const std::int64_t range = std::int64_t(get(bar, "Max")) - get(bar, "Min");
    ScrollBarGeometry g;
    g.LayoutButtons(bar->width(), bar->height(), vertical, bs);
    // The order matters: ThumbSize needs the track length that LayoutButtons found, ValueToPos
    // needs thumbLen for the free length, and LayoutTrack needs both thumb fields.
    g.thumbLen = g.ThumbSize(range, get(bar, "LargeChange"));
    g.thumbPos = g.ValueToPos(get(bar, "Value"), get(bar, "Min"), range);
    g.LayoutTrack();
    return g;
}

// Right and bottom are exclusive, yet the midpoint of a non-empty rectangle always lies inside it:
// 0..17 gives 8, and a part one pixel long, 16..17, gives 16.
QPoint centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(DrumlaneControl, CreatedByProgId) {
    QWidget parent;
    QWidget* b = createBar(&parent);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parentWidget(), &parent);
    EXPECT_EQ(nullptr, ComponentHost::createControl(QStringLiteral("Drumlane.Nothing"), &parent));
}

// Checks that the library reports itself as unloadable only while no control is alive. The test
// loads the library by itself but creates the bar through the host, so both have to reach the same
// object count.
TEST(DrumlaneControl, ClassObjectAndUnloading) {
    QLibrary lib(testsupport::programDir() + QStringLiteral("/libDrumlane.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    ASSERT_TRUE(canUnload && getClass && lib.resolve("DllRegisterServer") && lib.resolve("DllUnregisterServer"));
    // Starts as a non-null value, so that the null found afterwards shows the failed call cleared
    // the output pointer.
    void* f = reinterpret_cast<void*>(1);
    EXPECT_EQ(component::CLASS_E_CLASSNOTAVAILABLE, getClass("{00000000-0000-0000-0000-000000000000}", &f));
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(component::S_OK, canUnload());
    auto parent = std::make_unique<QWidget>();
    ASSERT_NE(createBar(parent.get()), nullptr);
    EXPECT_EQ(component::S_FALSE, canUnload());
    // Deleting the parent deletes the bar with it, and that must bring the library back to S_OK.
    parent.reset();
    EXPECT_EQ(component::S_OK, canUnload());
}

// The name serves twice: as the spelling passed to the property lookup and as the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct DefaultCase {
    const char* name;  // as a host may spell it
    QVariant want;
};
class DrumlaneDefaults : public ::testing::TestWithParam<DefaultCase> {};
TEST_P(DrumlaneDefaults, ReadByNameWithoutCase) {
    QWidget parent;
    QWidget* b = createBar(&parent);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetParam().want, component::property(b, QString::fromLatin1(GetParam().name)));
}
const DefaultCase kDefaults[] = {
    {"enabled", true},        {"MIN", 0},         {"max", 100},        {"Value", 0},
    {"smallchange", 1},       {"LARGECHANGE", 10}, {"changedelay", 500}, {"ChangeFrequency", 50},
    {"orientation", 0},       {"style", 0},       {"showbuttons", true}, {"BGCOLOR", 255},
};
INSTANTIATE_TEST_SUITE_P(, DrumlaneDefaults, ::testing::ValuesIn(kDefaults),
                         [](const auto& i) { return std::string(i.param.name); });

// Holds an int even for boolean properties; ShowButtons and Enabled are switched off in the tables
// with 0.
struct Assign {
    const char* name;
    int value;
};
struct ClampCase {
    const char* name;
    std::vector<Assign> assigns;
    const char* prop;
    int want;
    int wantChanges;
};
class DrumlaneClamping : public ::testing::TestWithParam<ClampCase> {};
TEST_P(DrumlaneClamping, StoresWithinLimits) {
    const auto& c = GetParam();
    QWidget parent;
    QWidget* b = createBar(&parent);
    ASSERT_NE(b, nullptr);
    // The counter is connected before the first assignment, so each Change raised by the setters
    // is counted. Connecting as "change" also shows that event names are matched without regard to
    // case.
    int changes = 0;
    ASSERT_TRUE(component::connectEvent(b, QStringLiteral("change"), &parent, [&](QVariantList&) { ++changes; }));
    for (const Assign& a : c.assigns) set(b, a.name, a.value);
    EXPECT_EQ(c.want, get(b, c.prop));
    EXPECT_EQ(c.wantChanges, changes);
}
// Assignments run in order and the last one meets the limits left by those before it. Min 10 lifts
// Value to 10 without an event, and Max 5 is then stored as 10. Value 150 is stored as 100 with
// one event, while -5 becomes 0, the value already held, and raises none. Lowering Max to 50 moves
// Value from 80 to 50 quietly, so only the first assignment counts.
const ClampCase kClampCases[] = {
    {"max_below_min", {{"Min", 10}, {"Max", 5}}, "Max", 10, 0},
    {"min_above_max", {{"Max", 50}, {"Min", 60}}, "Min", 50, 0},
    {"max_equal_min", {{"Max", 0}}, "Max", 0, 0},
    {"value_above_max", {{"Value", 150}}, "Value", 100, 1},
    {"value_below_min_unchanged", {{"Value", -5}}, "Value", 0, 0},
    {"value_set_twice", {{"Value", 30}, {"Value", 30}}, "Value", 30, 1},
    {"max_lowered_moves_value_quietly", {{"Value", 80}, {"Max", 50}}, "Value", 50, 1},
    {"min_raised_moves_value_quietly", {{"Min", 20}}, "Value", 20, 0},
    {"small_change_zero", {{"SmallChange", 0}}, "SmallChange", 1, 0},
    {"small_change_negative", {{"SmallChange", -3}}, "SmallChange", 1, 0},
    {"large_change_zero", {{"LargeChange", 0}}, "LargeChange", 1, 0},
    {"change_delay_negative", {{"ChangeDelay", -5}}, "ChangeDelay", 0, 0},
    {"change_frequency_floor", {{"ChangeFrequency", 10}}, "ChangeFrequency", 25, 0},
    {"change_frequency_kept", {{"ChangeFrequency", 30}}, "ChangeFrequency", 30, 0},
    {"orientation_high", {{"Orientation", 5}}, "Orientation", 1, 0},
    {"orientation_low", {{"Orientation", -1}}, "Orientation", 0, 0},
    {"style_high", {{"Style", 7}}, "Style", 1, 0},
    {"style_low", {{"Style", -2}}, "Style", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, DrumlaneClamping, ::testing::ValuesIn(kClampCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DrumlaneControl, OnlyBgColorTellsTheContainer) {
    QWidget parent;
    QWidget* b = createBar(&parent);
    QStringList notices;
    ASSERT_TRUE(component::connectEvent(b, QStringLiteral("propertyChanged"), &parent,
                                        [&](QVariantList& a) { notices << a.value(0).toString(); }));
    set(b, "Max", 50);
    set(b, "Value", 3);
    set(b, "Style", 1);
    set(b, "bgcolor", 0x336699);
    // Max, Value and Style change here without a notice. The one for the colour carries the
    // declared spelling bgColor although it was set as "bgcolor".
    EXPECT_EQ(QStringList{"bgColor"}, notices);
    EXPECT_EQ(0x336699, get(b, "bgColor"));
}

TEST(DrumlaneControl, DeclaredEventsAndMethods) {
    QWidget parent;
    QWidget* b = createBar(&parent);
    for (const char* e : {"Change", "Scroll", "ThemeChanged", "OnPaint"})
        EXPECT_TRUE(component::connectEvent(b, QString::fromLatin1(e), &parent, [](QVariantList&) {})) << e;
    EXPECT_TRUE(component::invoke(b, QStringLiteral("refresh")));
    // Read as a 64-bit number, because a window handle can be wider than the int that get returns.
    EXPECT_NE(0, component::property(b, QStringLiteral("hWnd")).toLongLong());
}

// --- a form with one bar at (300, 50), 17 x 200 (200 x 17 when horizontal) ---

enum Anchor { TLButton, BRButton, TLTrack, BRTrack, Thumb };

// Drives a real bar inside a shown form. The form leaves room around the bar for drags past its
// limit: x = -251 on the bar is 300 - 251 = 49 on the form, x = 267 is 567 of 600, and y = 230 is
// 280 of 300. A smaller form or another position would push those points out of the window.
class DrumlaneOnForm : public ::testing::Test {
protected:
    void SetUp() override {
        form_.resize(600, 300);
        bar_ = createBar(&form_);
        ASSERT_NE(bar_, nullptr);
        place();
    }
    // Sizes the bar to suit its current orientation, so it has to be called again after a test has
    // changed Orientation.
    void place() {
        if (get(bar_, "Orientation") == drumlane::oVertical)
            bar_->setGeometry(300, 50, 17, 200);
        else
            bar_->setGeometry(300, 50, 200, 17);
    }
    // Shows the form and starts counting events.
    void showAndListen() {
        // The counters are connected only here. Properties set before this call, such as a
        // starting Value, therefore leave both counts at 0.
        component::connectEvent(bar_, QStringLiteral("Change"), &form_, [this](QVariantList&) { ++changes_; });
        component::connectEvent(bar_, QStringLiteral("Scroll"), &form_, [this](QVariantList&) { ++scrolls_; });
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
        // Parks the cursor away from the bar, so that no part starts out with the hot look.
        QTest::mouseMove(form_.windowHandle(), kParking);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave the simulated button down. Releasing it
        // here keeps that state from reaching the next test.
        if (held_) QTest::mouseRelease(form_.windowHandle(), Qt::LeftButton, {}, kParking);
    }
    QPoint at(Anchor a) const {
        // The parts are laid out afresh on each call, so an anchor follows the bar's present
        // value, size and orientation.
        const ScrollBarGeometry g = partsOf(bar_);
        switch (a) {
        case TLButton: return centre(g.tlButton);
        case BRButton: return centre(g.brButton);
        case TLTrack: return centre(g.tlTrack);
        case BRTrack: return centre(g.brTrack);
        case Thumb: return centre(g.thumb);
        }
        return {};
    }
    QPoint onForm(QPoint p) const { return bar_->mapTo(&form_, p); }
    // Events are sent to the form's window and not to the bar, so Qt picks the receiver itself. A
    // held press thus keeps its moves going to the bar even outside its edges.
    void move(QPoint p) { QTest::mouseMove(form_.windowHandle(), onForm(p)); }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        // Only the left button is tracked; a right press leaves an earlier left press recorded.
        held_ = held_ || b == Qt::LeftButton;
        QTest::mousePress(form_.windowHandle(), b, {}, onForm(p));
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        if (b == Qt::LeftButton) held_ = false;
        QTest::mouseRelease(form_.windowHandle(), b, {}, onForm(p));
    }
    // Renders the bar anew on each call, so the colour shows its present state and not what was
    // last painted on the screen.
    int colourAt(QPoint p) const { return px(bar_->grab().toImage(), p); }
    int value() const { return get(bar_, "Value"); }

    static constexpr QPoint kParking{10, 290};
    QWidget form_;
    QWidget* bar_ = nullptr;
    int changes_ = 0;
    int scrolls_ = 0;
    bool held_ = false;
};

// One mouse action at the centre of a named part, worked out when the step runs.
struct Step {
    enum Op { Press, Release, DoubleClick, RightPress, RightRelease } op;
    Anchor at;
};
struct MouseCase {
    const char* name;
    std::vector<Assign> assigns;
    std::vector<Step> steps;
    int wantValue;
    int wantChanges;
};
class DrumlaneClicks : public DrumlaneOnForm, public ::testing::WithParamInterface<MouseCase> {};
TEST_P(DrumlaneClicks, StepAndReportChange) {
    const auto& c = GetParam();
    set(bar_, "ChangeDelay", 60000);  // no repeat within a click
    // Applied after the long ChangeDelay and before the counters are connected, so a starting
    // Value adds no Change to the expected count.
    for (const Assign& a : c.assigns) set(bar_, a.name, a.value);
    // The assignments may have switched Orientation, and the bar needs the matching size before it
    // is shown.
    place();
    showAndListen();
    for (const Step& s : c.steps) {
        // Computed for each step: after a track press has moved the thumb, the release goes to the
        // new centre of that track, not to the point of the press.
        const QPoint p = at(s.at);
        switch (s.op) {
        case Step::Press: press(p); break;
        case Step::Release: release(p); break;
        // Sends two full clicks and ends with the button up, so held_ needs no update.
        case Step::DoubleClick: QTest::mouseDClick(form_.windowHandle(), Qt::LeftButton, {}, onForm(p)); break;
        case Step::RightPress: press(p, Qt::RightButton); break;
        case Step::RightRelease: release(p, Qt::RightButton); break;
        }
    }
    EXPECT_EQ(c.wantValue, value());
    EXPECT_EQ(c.wantChanges, changes_);
    // Steps and pages report through Change alone; Scroll belongs to dragging.
    EXPECT_EQ(0, scrolls_);
}
using S = Step;
// An arrow moves by SmallChange and a track by LargeChange, held within Min and Max: 95 + 10 stops
// at 100. A press that cannot move the value, such as the top arrow at 0, raises no Change.
// Pressing and releasing the thumb without a move also leaves the value and the count alone.
const MouseCase kClickCases[] = {
    {"br_button", {}, {{S::Press, BRButton}, {S::Release, BRButton}}, 1, 1},
    {"tl_button_at_min", {}, {{S::Press, TLButton}, {S::Release, TLButton}}, 0, 0},
    {"tl_button", {{"Value", 5}}, {{S::Press, TLButton}, {S::Release, TLButton}}, 4, 1},
    {"small_change", {{"SmallChange", 7}}, {{S::Press, BRButton}, {S::Release, BRButton}}, 7, 1},
    {"br_track", {}, {{S::Press, BRTrack}, {S::Release, BRTrack}}, 10, 1},
    {"tl_track", {{"Value", 50}}, {{S::Press, TLTrack}, {S::Release, TLTrack}}, 40, 1},
    {"page_stops_at_max", {{"Value", 95}}, {{S::Press, BRTrack}, {S::Release, BRTrack}}, 100, 1},
    {"double_click_steps_twice", {}, {{S::DoubleClick, BRButton}}, 2, 2},
    {"thumb_click", {{"Value", 30}}, {{S::Press, Thumb}, {S::Release, Thumb}}, 30, 0},
    {"right_button_ignored", {}, {{S::RightPress, BRButton}, {S::RightRelease, BRButton}}, 0, 0},
    {"horizontal_right_arrow", {{"Orientation", 1}}, {{S::Press, BRButton}, {S::Release, BRButton}}, 1, 1},
    {"horizontal_left_track", {{"Orientation", 1}, {"Value", 50}}, {{S::Press, TLTrack}, {S::Release, TLTrack}}, 40, 1},
    {"no_buttons_track", {{"ShowButtons", 0}}, {{S::Press, BRTrack}, {S::Release, BRTrack}}, 10, 1},
    {"disabled", {{"Enabled", 0}}, {{S::Press, BRButton}, {S::Release, BRButton}}, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, DrumlaneClicks, ::testing::ValuesIn(kClickCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DrumlaneOnForm, ButtonAtMinLooksPressedWithoutStepping) {
    showAndListen();
    // Five pixels up and left of the centre lies on the face beside the arrow. For a 17 x 16
    // button that is (3, 3), while the arrow's widest line is row 10, columns 4 to 11.
    const QPoint face = at(TLButton) - QPoint(5, 5);
    EXPECT_EQ(kRed, colourAt(face));
    press(at(TLButton));
    EXPECT_EQ(ShiftColor(kRed, 50), colourAt(face));
    // Leaving the button while held shows it raised; coming back shows it pressed again.
    move(at(BRTrack));
    EXPECT_EQ(kRed, colourAt(face));
    move(at(TLButton));
    // Coming back with the button held must give the pressed shade, +50, and not the hot one,
    // +100.
    EXPECT_EQ(ShiftColor(kRed, 50), colourAt(face));
    release(at(TLButton));
    // The cursor is still over the button here, yet the release alone does not give it the hot
    // look.
    EXPECT_EQ(kRed, colourAt(face));
    EXPECT_EQ(0, value());
    EXPECT_EQ(0, changes_);
}

TEST_F(DrumlaneOnForm, HeldArrowRepeatsAndStopsAtRelease) {
    set(bar_, "ChangeDelay", 0);
    set(bar_, "ChangeFrequency", 25);
    showAndListen();
    press(at(BRButton));
    // The first step belongs to the press itself; the timer adds only those that follow.
    EXPECT_EQ(1, value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return value() >= 3; }, 5000));
    release(at(BRButton));
    const int stopped = value();
    // Each repeated step raises exactly one Change, so starting from 0 with steps of 1 the count
    // equals the value.
    EXPECT_EQ(stopped, changes_);
    // 100 ms is four periods of 25 ms, long enough for a timer that still ran to show up in the
    // value.
    QTest::qWait(100);
    EXPECT_EQ(stopped, value());
}

TEST_F(DrumlaneOnForm, DisablingEndsAHeldPress) {
    set(bar_, "ChangeDelay", 0);
    set(bar_, "ChangeFrequency", 25);
    showAndListen();
    // The arrow of this button is widest towards the top, so its face is probed below and to the
    // left of the centre.
    const QPoint face = at(BRButton) + QPoint(-5, 5);
    press(at(BRButton));
    EXPECT_EQ(ShiftColor(kRed, 50), colourAt(face));
    set(bar_, "Enabled", false);
    // Read after disabling, so that a repeat that came between the press and this point is not
    // taken for a later step.
    const int stopped = value();
    EXPECT_EQ(kRed, colourAt(face));  // raised again, and the bar looks the same disabled
    QTest::qWait(100);
    EXPECT_EQ(stopped, value());
    release(at(BRButton));
}

TEST_F(DrumlaneOnForm, HeldArrowStopsAtMin) {
    set(bar_, "Value", 3);
    set(bar_, "ChangeDelay", 0);
    set(bar_, "ChangeFrequency", 25);
    showAndListen();
    press(at(TLButton));
    EXPECT_TRUE(QTest::qWaitFor([&] { return value() == 0; }, 5000));
    // The button stays down for several more periods at Min. They must neither move the value nor
    // raise a Change, which the count of 3 for the steps from 3 to 0 confirms.
    QTest::qWait(100);
    release(at(TLButton));
    EXPECT_EQ(0, value());
    EXPECT_EQ(3, changes_);
}

TEST_F(DrumlaneOnForm, HeldTrackPagesUntilTheThumbReachesTheCursor) {
    set(bar_, "ChangeDelay", 0);
    set(bar_, "ChangeFrequency", 25);
    showAndListen();
    // Laid out at value 0, but good for other values too, because ValueToPos needs only the track
    // and the thumb length, and these stay the same while paging.
    const ScrollBarGeometry g = partsOf(bar_);
    const QPoint cursor(8, g.trackStart() + g.trackLength() * 6 / 10);
    // Paging goes on while the thumb's end lies before the cursor.
    int want = 0;
    while (g.ValueToPos(want, 0, 100) + g.thumbLen < cursor.y()) want += 10;
    ASSERT_GT(want, 10);
    ASSERT_LT(want, 100);
    press(cursor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return value() == want; }, 5000));
    // The next tick finds the thumb at the cursor: the track below it looks raised again.
    const QPoint below(8, centre(partsOf(bar_).brTrack).y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(below) == ShiftColor(kRed, 200); }, 5000));
    EXPECT_EQ(want, value());
    release(cursor);
    // One Change for each page of 10, the one made by the press included.
    EXPECT_EQ(want / 10, changes_);
}

TEST_F(DrumlaneOnForm, HotButtonLooksLighterUntilTheCursorLeaves) {
    showAndListen();
    const QPoint face = at(BRButton) + QPoint(-5, 5);
    move(at(BRButton));
    EXPECT_EQ(ShiftColor(kRed, 100), colourAt(face));
    move(at(BRTrack));
    // Waits, because the hot look need not be gone by the time the move returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(face) == kRed; }, 5000));
    // A press clears the hot look first.
    move(at(BRButton));
    EXPECT_EQ(ShiftColor(kRed, 100), colourAt(face));
    press(at(BRButton));
    // The painter lets hot win over pressed when both are set, so this shade can appear only if
    // the press has dropped the hot state.
    EXPECT_EQ(ShiftColor(kRed, 50), colourAt(face));
    release(at(BRButton));
}

// Dragging on a bar 200 long without buttons: thumb 200 \ 11 = 18, free length 182.
struct DragCase {
    const char* name;
    int max;
    std::vector<QPoint> moves;  // the press is at (8, 5)
    int wantValue;
    int wantScrolls;
    int wantChanges;
};
class DrumlaneDrag : public DrumlaneOnForm, public ::testing::WithParamInterface<DragCase> {};
TEST_P(DrumlaneDrag, ScrollWhileDraggingChangeAtRelease) {
    const auto& c = GetParam();
    set(bar_, "ShowButtons", false);
    set(bar_, "Max", c.max);
    showAndListen();
    // The thumb covers 0..18 at value 0, so the press at 5 takes hold of it 5 pixels from its
    // start. That offset is kept while dragging.
    press(QPoint(8, 5));
    int lastValue = value();
    for (const QPoint& p : c.moves) {
        move(p);
        // Taken before the release, so that the checks below show the release leaves the value
        // where the last move put it.
        lastValue = value();
    }
    EXPECT_EQ(0, changes_);  // never while dragging
    release(c.moves.empty() ? QPoint(8, 5) : c.moves.back());
    EXPECT_EQ(c.wantValue, lastValue);
    EXPECT_EQ(c.wantValue, value());
    EXPECT_EQ(c.wantScrolls, scrolls_);
    EXPECT_EQ(c.wantChanges, changes_);
}
// A move to 96 puts the thumb at 96 - 5 = 91, and 91 * 100 / 182 = 50. Moving to 220 asks for 215,
// is held at 182 and gives 100. The drag limit is -250..267 across and -25..225 along, with the
// far edges excluded: 266 still drags, while 267 or 230 returns the value to the one at the press.
// Scroll is raised only when the value changes, and Change at release only if it differs from the
// value at the press.
const DragCase kDragCases[] = {
    {"half_way", 100, {{8, 96}}, 50, 1, 1},
    {"to_the_end_within_limit", 100, {{8, 220}}, 100, 1, 1},
    {"beyond_limit_along_snaps_back", 100, {{8, 96}, {8, 230}}, 0, 2, 0},
    {"sideways_within_limit", 100, {{8, 96}, {266, 96}}, 50, 1, 1},
    {"sideways_beyond_and_back", 100, {{8, 96}, {267, 96}, {8, 96}}, 50, 3, 1},
    {"left_edge_of_limit", 100, {{8, 96}, {-250, 96}}, 50, 1, 1},
    {"left_beyond_limit", 100, {{8, 96}, {-251, 96}}, 0, 2, 0},
    {"back_to_start", 100, {{8, 96}, {8, 5}}, 0, 2, 0},
    {"range_zero_keeps_min", 0, {{8, 96}, {8, 150}}, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, DrumlaneDrag, ::testing::ValuesIn(kDragCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DrumlaneOnForm, RangeZeroThumbFillsTheTrack) {
    set(bar_, "Max", 0);
    showAndListen();
    const ScrollBarGeometry g = partsOf(bar_);
    const QImage img = bar_->grab().toImage();
    // A highlight on the track's first row and a dark edge on its last show that the thumb spans
    // the whole track. The middle row has the plain face colour.
    EXPECT_EQ(drumlane::kBtnHighlight, px(img, QPoint(8, g.trackStart())));
    EXPECT_EQ(drumlane::k3DDkShadow, px(img, QPoint(8, g.trackEnd() - 1)));
    EXPECT_EQ(kRed, px(img, QPoint(8, (g.trackStart() + g.trackEnd()) / 2)));
}

// The four colours expected for one base colour and style. A bgColor of -1 means the property is
// not set, which tests the default.
struct LookCase {
    const char* name;
    int bgColor;
    int style;
    int buttonFace, trackBelow, thumbFace, thumbTop;
};
class DrumlaneLook : public DrumlaneOnForm, public ::testing::WithParamInterface<LookCase> {};
TEST_P(DrumlaneLook, ShadesOfBgColor) {
    const auto& c = GetParam();
    if (c.bgColor >= 0) set(bar_, "bgColor", c.bgColor);
    set(bar_, "Style", c.style);
    showAndListen();
    const ScrollBarGeometry g = partsOf(bar_);
    const QImage img = bar_->grab().toImage();
    EXPECT_EQ(c.buttonFace, px(img, QPoint(3, 3)));
    EXPECT_EQ(c.trackBelow, px(img, centre(g.brTrack)));
    EXPECT_EQ(c.thumbFace, px(img, centre(g.thumb)));
    // The thumb's first row is its edge: the fixed highlight in the classic style, a shade of
    // bgColor in the flat one.
    EXPECT_EQ(c.thumbTop, px(img, QPoint(8, g.thumb.top)));
}
// Tracks are the base +200 per channel: 0x302010 gives 0xF8E8D8, while 0x80 + 200 passes 255 and
// stays at 0xFF. The flat thumb frame is the base -100: 0x90C0F0 gives 0x2C5C8C, and white gives
// 0x9B9B9B.
const LookCase kLookCases[] = {
    {"default_red", -1, 0, 0x0000FF, 0xC8C8FF, 0x0000FF, drumlane::kBtnHighlight},
    {"grey_classic", 0x808080, 0, 0x808080, 0xFFFFFF, 0x808080, drumlane::kBtnHighlight},
    {"palette_classic", 0x302010, 0, 0x302010, 0xF8E8D8, 0x302010, drumlane::kBtnHighlight},
    {"palette_flat", 0x90C0F0, 1, 0x90C0F0, 0xFFFFFF, 0x90C0F0, 0x2C5C8C},
    {"white_flat", 0xFFFFFF, 1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x9B9B9B},
};
INSTANTIATE_TEST_SUITE_P(, DrumlaneLook, ::testing::ValuesIn(kLookCases),
                         [](const auto& i) { return std::string(i.param.name); });

// --- property bag ---

TEST(DrumlaneBag, RoundTripWithKeysInAnyCase) {
    QWidget parent;
    QWidget* a = createBar(&parent);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(component::saveProperties(a).isEmpty());  // all defaults

    // Each value differs from its default, since defaults are left out of the bag, and lies within
    // the setter's limits, so it is stored as given.
    const std::vector<Assign> values = {
        {"Min", -10},          {"Max", 200},          {"Value", 33},      {"SmallChange", 2},
        {"LargeChange", 20},   {"ChangeDelay", 300},  {"ChangeFrequency", 40}, {"Orientation", 1},
        {"Style", 1},          {"bgColor", 0x336699},
    };
    for (const Assign& v : values) set(a, v.name, v.value);
    set(a, "ShowButtons", false);
    set(a, "Enabled", false);
    const QVariantMap bag = component::saveProperties(a);
    // QVariantMap sorts its keys by character code, which puts the lower-case bgColor after the
    // capitalised names.
    EXPECT_EQ((QStringList{"ChangeDelay", "ChangeFrequency", "Enabled", "LargeChange", "Max", "Min", "Orientation",
                           "ShowButtons", "SmallChange", "Style", "Value", "bgColor"}),
              bag.keys());

    QVariantMap lower;
    for (auto it = bag.begin(); it != bag.end(); ++it) lower.insert(it.key().toLower(), it.value());
    QWidget* b = createBar(&parent);
    int changes = 0;
    // Connected before loading, so the final count of 0 shows that taking over a stored Value
    // raises no Change.
    component::connectEvent(b, QStringLiteral("Change"), &parent, [&](QVariantList&) { ++changes; });
    component::loadProperties(b, lower);
    for (const Assign& v : values) EXPECT_EQ(v.value, get(b, v.name)) << v.name;
    EXPECT_FALSE(component::property(b, QStringLiteral("ShowButtons")).toBool());
    EXPECT_FALSE(component::property(b, QStringLiteral("Enabled")).toBool());
    EXPECT_EQ(0, changes);
    // The second bar was loaded from lower-case keys, so equal bags also show that saving writes
    // the declared spelling again.
    EXPECT_EQ(bag, component::saveProperties(b));
}

TEST(DrumlaneBag, StoredValuesAreTakenWithoutClamping) {
    QWidget form;
    form.resize(100, 300);
    QWidget* b = createBar(&form);
    // The size must be set before the parts are worked out, because partsOf reads the bar's width
    // and height.
    b->setGeometry(10, 10, 17, 200);
    // The setters would turn these into 25, 1, 1 and 100. Loading keeps them as they are, so
    // painting and layout have to cope with a page of 0 and a value past Max.
    component::loadProperties(b, {{"changefrequency", 10}, {"smallchange", 0}, {"largechange", 0}, {"value", 500}});
    EXPECT_EQ(10, get(b, "ChangeFrequency"));
    EXPECT_EQ(0, get(b, "SmallChange"));
    EXPECT_EQ(0, get(b, "LargeChange"));
    EXPECT_EQ(500, get(b, "Value"));
    // A page of 0 gives the smallest thumb, and a value past Max keeps it at the track's end.
    const ScrollBarGeometry g = partsOf(b);
    const QImage img = b->grab().toImage();
    EXPECT_EQ(drumlane::k3DDkShadow, px(img, QPoint(8, g.trackEnd() - 1)));
    // The thumb is 8 long and ends with the track, so its highlighted first row is 8 before the
    // end. The row before that already shows the track's +200 shade.
    EXPECT_EQ(drumlane::kBtnHighlight, px(img, QPoint(8, g.trackEnd() - 8)));
    EXPECT_EQ(ShiftColor(kRed, 200), px(img, QPoint(8, g.trackEnd() - 9)));
}

}  // namespace
