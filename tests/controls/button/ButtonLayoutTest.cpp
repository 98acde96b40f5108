// Layout of the two parts, hit test and the mouse state machine, without a window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ButtonLayout.h"
#include "ButtonStateMachine.h"

using namespace brissel;

namespace {

// The QVariant carries a QPixmap, not the QImage, because fromVariant is fed the same kind of
// value a picture property would hold. RGB32 has no alpha, so the whole bitmap is opaque.
QVariant bitmap(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return QVariant::fromValue(QPixmap::fromImage(img));
}

// Same route as bitmap(), but wrapped in a QIcon. The type inside the QVariant is the only thing
// that separates the two kinds of picture in the cases below.
QVariant icon(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    return QVariant::fromValue(QIcon(QPixmap::fromImage(img)));
}

// The picture of a case, made when the case runs (pixmaps need the application).
struct Pic {
    // NoObject and Empty are different inputs: the first yields an invalid QVariant, the second a
    // valid one holding a null pixmap.
    enum Kind { NoObject, Empty, Bitmap, Icon } kind = NoObject;
    int w = 0, h = 0;
    QVariant make() const {
        switch (kind) {
        case Empty: return QVariant::fromValue(QPixmap());
        case Bitmap: return bitmap(w, h);
        case Icon: return icon(w, h);
        case NoObject: break;
        }
        return {};
    }
};

// The PartRect values are left, top, right, bottom, with right and bottom one past the last pixel.
// In the first case 35 percent of 79 is 27.65, so the picture part is {0, 0, 28, 25} and the
// caption part takes over at 28.
struct LayoutCase {
    const char* name;
    // Only style 1 stacks the parts. Style 7 in the table is laid out side by side like style 0.
    // The percentage applies to the width side by side and to the height when stacked.
    int w, h, style, persent;
    Pic picture;
    // Edge of the square a bitmap is stretched into. An icon keeps its own size: with 99 here a 16
    // x 16 icon still lands on {12, 12, 28, 28}.
    int imageSize;
    // An image of {} expects the rectangle of a fresh ButtonLayout, since run() places nothing
    // when there is no usable picture.
    PartRect picturePart, captionPart, image;
};

class BrisselLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BrisselLayout, PlacesPartsAndPicture) {
    const auto& c = GetParam();
    // A new layout for each case matters, because the image rectangle survives a run() that has no
    // picture to place.
    ButtonLayout l;
    l.run(c.w, c.h, c.style, c.persent, ButtonPicture::fromVariant(c.picture.make()), c.imageSize);
    EXPECT_EQ(l.button, (PartRect{0, 0, c.w, c.h}));
    EXPECT_EQ(l.picture, c.picturePart);
    EXPECT_EQ(l.caption, c.captionPart);
    EXPECT_EQ(l.image, c.image);
}

// Halves round to even: 50 percent of 25 is 12.5 and gives 12. The image may overhang its part: a
// 32 square in a 28 x 25 part starts at (28 - 32) / 2 = -2 and at -3.5, which becomes -4. A
// percentage above 100 is not clamped either; 150 of 80 makes the picture part 120 wide and leaves
// the caption part with its left edge beyond its right.
const LayoutCase kLayoutCases[] = {
    {"defaults_side_by_side", 79, 25, 0, 35, {}, 0, {0, 0, 28, 25}, {28, 0, 79, 25}, {}},
    {"stacked_70", 60, 50, 1, 70, {}, 0, {0, 0, 60, 35}, {0, 35, 60, 50}, {}},
    {"stacked_half_to_even", 60, 25, 1, 50, {}, 0, {0, 0, 60, 12}, {0, 12, 60, 25}, {}},
    {"other_style_is_side_by_side", 100, 20, 7, 30, {}, 0, {0, 0, 30, 20}, {30, 0, 100, 20}, {}},
    {"persent_0", 80, 20, 0, 0, {}, 0, {0, 0, 0, 20}, {0, 0, 80, 20}, {}},
    {"persent_100", 80, 20, 0, 100, {}, 0, {0, 0, 80, 20}, {80, 0, 80, 20}, {}},
    {"persent_150_wider_than_button", 80, 20, 0, 150, {}, 0, {0, 0, 120, 20}, {120, 0, 80, 20}, {}},
    {"bitmap_stretched_negative_offset", 79, 25, 0, 35, {Pic::Bitmap, 40, 20}, 32, {0, 0, 28, 25}, {28, 0, 79, 25},
     {-2, -4, 30, 28}},
    {"bitmap_centred", 100, 40, 0, 40, {Pic::Bitmap, 10, 10}, 16, {0, 0, 40, 40}, {40, 0, 100, 40}, {12, 12, 28, 28}},
    {"icon_ignores_image_size", 100, 40, 0, 40, {Pic::Icon, 16, 16}, 99, {0, 0, 40, 40}, {40, 0, 100, 40},
     {12, 12, 28, 28}},
    {"empty_picture_keeps_image_rect", 79, 25, 0, 35, {Pic::Empty}, 32, {0, 0, 28, 25},
     {28, 0, 79, 25}, {}},
};
INSTANTIATE_TEST_SUITE_P(, BrisselLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BrisselLayoutImage, ImageRectStaysWhenPictureCannotBePlaced) {
    ButtonLayout l;
    l.run(100, 40, 0, 40, ButtonPicture::fromVariant(bitmap(10, 10)), 16);
    // A QVariant holding a string gives no picture to place. The second run therefore has to leave
    // the rectangle of the first, where a 16 square centred in 40 x 40 starts at (40 - 16) / 2 =
    // 12.
    l.run(100, 40, 0, 40, ButtonPicture::fromVariant(QVariant::fromValue(QString("metafile"))), 16);
    EXPECT_EQ(l.image, (PartRect{12, 12, 28, 28}));
}

struct HitCase {
    const char* name;
    // Fractional on purpose: 80.5 and -0.5 are outside by less than a pixel, so a hit test that
    // truncated to int first would fail these cases.
    double x, y;
    bool inside;
};
class BrisselHitTest : public ::testing::TestWithParam<HitCase> {};
TEST_P(BrisselHitTest, BoundsIncluded) {
    // All four bounds count as inside, so x = 80 hits a button 80 wide although its last pixel
    // column is 79. The state machine cases that release on an edge depend on this.
    EXPECT_EQ(GetParam().inside, ButtonLayout::hitTest(80, 30, GetParam().x, GetParam().y));
}
const HitCase kHitCases[] = {
    {"origin", 0, 0, true},          {"centre", 40, 15, true},     {"right_edge", 80, 15, true},
    {"bottom_edge", 40, 30, true},   {"past_right", 80.5, 15, false}, {"left_of", -1, 15, false},
    {"below", 40, 31, false},        {"above", 40, -0.5, false},
};
INSTANTIATE_TEST_SUITE_P(, BrisselHitTest, ::testing::ValuesIn(kHitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// --- state machine ---

using Kind = MouseInput::Kind;
using Look = Reaction::Look;

// The two enabled flags belong to the step, not to the whole case, so a sequence can disable the
// host between a press and its release.
struct Step {
    MouseInput in;
    bool hostEnabled = true;
    bool surfaceEnabled = true;
};

struct MachineCase {
    const char* name;
    std::vector<Step> steps;
    // std::nullopt means that no step asked for drawing at all, which is a stronger claim than
    // ending in the normal look.
    std::optional<Look> lastDraw;  // the look drawn last over the whole sequence
    std::vector<ButtonEvent> events;
    // Hot and captured are checked separately because they can differ. A press without an earlier
    // move captures the mouse but leaves hot false, and a move while the host is disabled drops
    // the capture but keeps hot.
    bool hot;
    bool captured;
};

class BrisselStateMachine : public ::testing::TestWithParam<MachineCase> {};

TEST_P(BrisselStateMachine, Sequence) {
    const auto& c = GetParam();
    ButtonStateMachine m;
    std::optional<Look> last;
    std::vector<ButtonEvent> events;
    for (const Step& s : c.steps) {
        // The context takes the surface flag before the host flag, the reverse of their order in
        // Step. Both are bool, so a swap would compile and only show up as failing disabled cases.
        const Reaction r = m.handle(s.in, {s.surfaceEnabled, s.hostEnabled, 80, 30});
        // A step without a draw keeps the earlier look, so a second move inside still ends the
        // case with kMove.
        if (r.draw) last = r.draw;
        // Events are appended in the order they arrive, which makes the comparison below check
        // order too: a left click has to give MouseDown, Click, MouseUp.
        events.insert(events.end(), r.events.begin(), r.events.end());
    }
    EXPECT_EQ(last, c.lastDraw);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(m.hot(), c.hot);
    EXPECT_EQ(m.captured(), c.captured);
}

constexpr MouseInput mv(double x, double y) { return {Kind::Move, 0, x, y}; }
constexpr MouseInput press(int b, double x, double y) { return {Kind::Press, b, x, y}; }
constexpr MouseInput release(int b, double x, double y) { return {Kind::Release, b, x, y}; }
// Each look pairs a state with a border choice, and the two are compared together; the right state
// with the wrong border fails.
constexpr Look kNormal{StateNormal, BorderChoice::Out};
constexpr Look kMove{StateMove, BorderChoice::Move};
constexpr Look kDown{StateDown, BorderChoice::Down};
using E = ButtonEvent;

// A few sequences need care. Releasing outside after a drag gives neither Click nor MouseUp. A
// release on the edge, at x = 80 or y = 30, still clicks. After a move with the host disabled, hot
// stays true, so the next move inside at 15 counts as no entry and draws nothing; only a move to
// 90 clears hot, and then entering again draws kMove.
const MachineCase kMachineCases[] = {
    {"enter_draws_move", {{mv(10, 10)}}, kMove, {}, true, true},
    {"second_move_inside_draws_nothing", {{mv(10, 10)}, {mv(20, 10)}}, kMove, {}, true, true},
    {"leave_draws_normal", {{mv(10, 10)}, {mv(90, 10)}}, kNormal, {}, false, false},
    {"left_click", {{mv(10, 10)}, {press(LeftButton, 10, 10)}, {release(LeftButton, 10, 10)}}, kMove,
     {E::MouseDown, E::Click, E::MouseUp}, true, true},
    {"press_draws_down", {{mv(10, 10)}, {press(LeftButton, 10, 10)}}, kDown, {E::MouseDown}, true, true},
    {"drag_out_and_release_no_click",
     {{mv(10, 10)}, {press(LeftButton, 10, 10)}, {mv(100, 10)}, {release(LeftButton, 100, 10)}}, kNormal,
     {E::MouseDown}, false, false},
    {"drag_out_and_back_clicks",
     {{mv(10, 10)}, {press(LeftButton, 10, 10)}, {mv(100, 10)}, {mv(10, 10)}, {release(LeftButton, 10, 10)}},
     kMove, {E::MouseDown, E::Click, E::MouseUp}, true, true},
    {"release_on_right_edge_clicks", {{press(LeftButton, 10, 10)}, {release(LeftButton, 80, 10)}}, kMove,
     {E::MouseDown, E::Click, E::MouseUp}, false, true},
    {"release_on_bottom_edge_clicks", {{press(LeftButton, 10, 10)}, {release(LeftButton, 10, 30)}}, kMove,
     {E::MouseDown, E::Click, E::MouseUp}, false, true},
    {"right_button_no_click_no_drawing",
     {{mv(10, 10)}, {press(RightButton, 10, 10)}, {release(RightButton, 10, 10)}}, kMove,
     {E::MouseDown, E::MouseUp}, true, true},
    {"middle_button", {{press(MiddleButton, 10, 10)}, {release(MiddleButton, 10, 10)}}, std::nullopt,
     {E::MouseDown, E::MouseUp}, false, true},
    {"press_outside_draws_normal_keeps_capture", {{mv(10, 10)}, {press(LeftButton, 90, 10)}}, kNormal, {}, true,
     true},
    {"surface_disabled_ignores_all",
     {{mv(10, 10), true, false}, {press(LeftButton, 10, 10), true, false}, {release(LeftButton, 10, 10), true, false}},
     std::nullopt, {}, false, false},
    {"host_disabled_draws_normal_keeps_hot", {{mv(10, 10)}, {mv(20, 10), false}}, kNormal, {}, true, false},
    {"host_disabled_release_no_click", {{press(LeftButton, 10, 10)}, {release(LeftButton, 10, 10), false}},
     kNormal, {E::MouseDown}, false, false},
    {"hot_after_host_disabled_needs_a_leave", {{mv(10, 10)}, {mv(20, 10), false}, {mv(15, 10)}}, kNormal, {}, true,
     true},
    {"move_look_returns_after_leave", {{mv(10, 10)}, {mv(20, 10), false}, {mv(90, 10)}, {mv(15, 10)}}, kMove, {},
     true, true},
};
INSTANTIATE_TEST_SUITE_P(, BrisselStateMachine, ::testing::ValuesIn(kMachineCases),
                         [](const auto& i) { return std::string(i.param.name); });

// An access key gives a bare Click: no MouseDown or MouseUp around it and no redraw. Clearing the
// first flag alone is enough to suppress the click.
TEST(BrisselAccessKeyReaction, AccessKeyClicksOnlyWhenEnabled) {
    ButtonStateMachine m;
    const Reaction on = m.accessKey({true, true, 80, 30});
    EXPECT_FALSE(on.draw.has_value());
    EXPECT_EQ(on.events, std::vector<ButtonEvent>{ButtonEvent::Click});
    EXPECT_TRUE(m.accessKey({false, true, 80, 30}).events.empty());
}

}  // namespace
