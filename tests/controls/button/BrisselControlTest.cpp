// The push button created by ProgID: properties, events, mouse input, access keys, bag, drawing, tooltip.
#include <gtest/gtest.h>

#include <memory>

#include <QHelpEvent>
#include <QLibrary>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QToolTip>

#include "Brissel.h"
#include "ButtonToolTip.h"
#include "component/ComponentAbi.h"
#include "component/ComponentHost.h"
#include "TestSupport.h"

namespace {

using component::ComponentHost;

const char kProgId[] = "BrisselOCX.Brissel";

QWidget* createButton(QWidget* parent) {
    ComponentHost::setRegistryFile(testsupport::registryFile());
    return ComponentHost::createControl(QString::fromLatin1(kProgId), parent);
}

int px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

void set(QObject* o, const char* name, const QVariant& v) {
    ASSERT_TRUE(component::setProperty(o, QString::fromLatin1(name), v)) << name;
}

TEST(BrisselControl, CreatedByProgId) {
    QWidget parent;
    QWidget* b = createButton(&parent);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parentWidget(), &parent);
    EXPECT_EQ(nullptr, ComponentHost::createControl(QStringLiteral("BrisselOCX.Nothing"), &parent));
}

struct DefaultCase {
    const char* name;  // as a host may spell it
    QVariant want;
};
class BrisselDefaults : public ::testing::TestWithParam<DefaultCase> {};
TEST_P(BrisselDefaults, ReadByNameWithoutCase) {
    QWidget parent;
    QWidget* b = createButton(&parent);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetParam().want, component::property(b, QString::fromLatin1(GetParam().name)));
}
const DefaultCase kDefaults[] = {
    {"Persent", 35},           {"style", 0},               {"IMAGESIZE", 0},
    {"colorpnormal", 0xC08000}, {"ColorPmove", 0xC08000},   {"colorpdown", 0xC08000},
    {"COLORTNORMAL", 0xFFFFFF}, {"colortmove", 0xFFFFFF},   {"ColorTdown", 0xFFFFFF},
    {"BorderColor", 0},        {"shadowcolor", 0x808080},  {"colorfnormal", 0},
    {"colorfmove", 0},         {"colorfdown", 0},          {"caption", QString()},
    {"borderstyleout", 1},     {"BorderStyleMove", 2},     {"borderstyledown", 3},
    {"enabled", true},         {"keys", QString()},        {"tiptext", QString()},
    {"BColorJB", true},        {"stylejb", 1},             {"beginpointjb", 0},
    {"brndrect", true},        {"rndrectx", 6},            {"RNDRECTY", 6},
};
INSTANTIATE_TEST_SUITE_P(, BrisselDefaults, ::testing::ValuesIn(kDefaults),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BrisselControl, SettersStoreAndTellTheContainer) {
    QWidget parent;
    QWidget* b = createButton(&parent);
    QStringList notices;
    ASSERT_TRUE(component::connectEvent(b, QStringLiteral("propertyChanged"), &parent,
                                        [&](QVariantList& a) { notices << a.value(0).toString(); }));
    set(b, "colorpmove", 0x123456);
    set(b, "CAPTION", QStringLiteral("保存报告"));
    set(b, "tiptext", QStringLiteral("保存"));
    EXPECT_EQ(0x123456, component::property(b, QStringLiteral("ColorPmove")).toInt());
    EXPECT_EQ(QStringLiteral("保存报告"), component::property(b, QStringLiteral("Caption")).toString());
    EXPECT_EQ(QStringLiteral("保存"), component::property(b, QStringLiteral("TipText")).toString());
    EXPECT_EQ((QStringList{"ColorPmove", "Caption", QString()}), notices);
}

TEST(BrisselControl, ImageSetsImageSize) {
    QWidget parent;
    QWidget* b = createButton(&parent);
    QImage img(48, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    set(b, "Image", QVariant::fromValue(QPixmap::fromImage(img)));
    EXPECT_EQ(48, component::property(b, QStringLiteral("ImageSize")).toInt());
    EXPECT_EQ(48, component::property(b, QStringLiteral("Image")).value<QPixmap>().width());
    // No picture object: the picture goes, the button stays usable.
    set(b, "Image", QVariant());
    EXPECT_EQ(48, component::property(b, QStringLiteral("ImageSize")).toInt());
    EXPECT_FALSE(component::property(b, QStringLiteral("Image")).isValid());
    EXPECT_FALSE(b->grab().isNull());
}

TEST(BrisselControl, PropertyBagRoundTrip) {
    QWidget parent;
    QWidget* a = createButton(&parent);
    EXPECT_TRUE(component::saveProperties(a).isEmpty());  // all defaults

    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::green);
    const QVariantMap values = {
        {"Persent", 70},          {"Style", 1},             {"Image", QVariant::fromValue(QPixmap::fromImage(img))},
        {"ImageSize", 32},        {"ColorPnormal", 0x010203}, {"ColorPmove", 0x040506}, {"ColorPdown", 0x070809},
        {"ColorTnormal", 0x0A0B0C}, {"ColorTmove", 0x0D0E0F}, {"ColorTdown", 0x101112}, {"bordercolor", 0x131415},
        {"ShadowColor", 0x161718}, {"ColorFnormal", 0x191A1B}, {"ColorFmove", 0x1C1D1E}, {"ColorFdown", 0x1F2021},
        {"Caption", QStringLiteral("新建报告")}, {"BorderStyleOut", 4}, {"BorderStyleMove", 5},
        {"BorderStyleDown", 0},   {"Keys", QStringLiteral("N")}, {"TipText", QStringLiteral("新建")},
        {"bcolorjb", false},      {"StyleJB", 2},           {"BeginPointJB", 3},      {"bRndRect", false},
        {"RndRectX", 9},          {"RndRectY", 11},
    };
    for (auto it = values.begin(); it != values.end(); ++it) set(a, it.key().toLatin1().constData(), it.value());
    QFont font(QStringLiteral("Noto Sans"), 15);
    set(a, "Font", font);
    a->setEnabled(false);
    const QVariantMap bag = component::saveProperties(a);
    EXPECT_TRUE(bag.contains(QStringLiteral("BorderColor")));

    // Stored forms hold the keys in lower case.
    QVariantMap lower;
    for (auto it = bag.begin(); it != bag.end(); ++it) lower.insert(it.key().toLower(), it.value());
    QWidget* b = createButton(&parent);
    component::loadProperties(b, lower);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant got = component::property(b, it.key());
        if (it.key() == "Image")
            EXPECT_EQ(img, got.value<QPixmap>().toImage().convertToFormat(QImage::Format_RGB32));
        else
            EXPECT_EQ(it.value(), got) << it.key().toStdString();
    }
    EXPECT_FALSE(component::property(b, QStringLiteral("Enabled")).toBool());
    EXPECT_EQ(15, b->font().pointSize());
    QVariantMap again = component::saveProperties(b);
    EXPECT_EQ(bag.keys(), again.keys());
    for (const QString& key : bag.keys())
        if (key != "Image") {
            EXPECT_EQ(bag.value(key), again.value(key)) << key.toStdString();
        }
}

TEST(BrisselControl, ClassObjectAndUnloading) {
    QLibrary lib(testsupport::programDir() + QStringLiteral("/libBrissel.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    ASSERT_TRUE(canUnload && getClass);
    void* f = reinterpret_cast<void*>(1);
    EXPECT_EQ(component::CLASS_E_CLASSNOTAVAILABLE, getClass("{00000000-0000-0000-0000-000000000000}", &f));
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(component::S_OK, canUnload());
    auto parent = std::make_unique<QWidget>();
    QWidget* b = createButton(parent.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(component::S_FALSE, canUnload());
    parent.reset();
    EXPECT_EQ(component::S_OK, canUnload());
}

// A form with one button at (10, 10), 80 x 30, parts flat, caption part colour per state.
class BrisselOnForm : public ::testing::Test {
protected:
    void SetUp() override {
        form_.resize(200, 100);
        button_ = createButton(&form_);
        ASSERT_NE(button_, nullptr);
        button_->setGeometry(10, 10, 80, 30);
        set(button_, "bcolorjb", false);
        set(button_, "bRndRect", false);
        set(button_, "ColorTnormal", kNormal);
        set(button_, "ColorTmove", kMove);
        set(button_, "ColorTdown", kDown);
        set(button_, "ColorPnormal", 0x202020);
        set(button_, "ColorPmove", 0x303030);
        set(button_, "ColorPdown", 0x404040);
        set(button_, "bordercolor", 0x00FFFF);
        component::connectEvent(button_, QStringLiteral("Click"), &form_, [this](QVariantList&) { ++clicks_; });
        component::connectEvent(button_, QStringLiteral("MouseDown"), &form_, [this](QVariantList& a) {
            downs_ << QStringLiteral("%1/%2").arg(a.value(0).toInt()).arg(a.value(1).toInt());
        });
        component::connectEvent(button_, QStringLiteral("MouseUp"), &form_, [this](QVariantList&) { ++ups_; });
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
        QTest::mouseMove(form_.windowHandle(), kParking);  // start away from the button
    }
    void TearDown() override {
        // The test tool keeps pressed buttons between tests; let go of them.
        for (Qt::MouseButton b : held_) QTest::mouseRelease(form_.windowHandle(), b, {}, kParking);
    }
    int captionColour() const { return px(button_->grab().toImage(), 60, 15); }
    // Mouse input goes through the form's window, as the platform delivers it.
    QPoint onForm(QPoint p) const { return button_->mapTo(&form_, p); }
    void move(QPoint p) { QTest::mouseMove(form_.windowHandle(), onForm(p)); }
    void press(Qt::MouseButton b, QPoint p, Qt::KeyboardModifiers m = {}) {
        held_.insert(b);
        QTest::mousePress(form_.windowHandle(), b, m, onForm(p));
    }
    void release(Qt::MouseButton b, QPoint p) {
        held_.remove(b);
        QTest::mouseRelease(form_.windowHandle(), b, {}, onForm(p));
    }

    static constexpr QPoint kParking{199, 99};
    static constexpr int kNormal = 0x0000FF;
    static constexpr int kMove = 0x00FF00;
    static constexpr int kDown = 0xFF0000;
    QWidget form_;
    QWidget* button_ = nullptr;
    int clicks_ = 0;
    int ups_ = 0;
    QStringList downs_;
    QSet<Qt::MouseButton> held_;
};

struct MouseStep {
    enum Op { Move, Press, Release } op;
    Qt::MouseButton button;
    QPoint pos;  // in button coordinates
};

struct MouseCase {
    const char* name;
    std::vector<MouseStep> steps;
    bool disabled;
    int wantColour;
    int wantClicks;
    int wantDowns;
    int wantUps;
};

class BrisselMouseTable : public BrisselOnForm, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(BrisselMouseTable, StatesAndClicks) {
    const auto& c = GetParam();
    if (c.disabled) set(button_, "Enabled", false);
    for (const MouseStep& s : c.steps) {
        switch (s.op) {
        case MouseStep::Move: move(s.pos); break;
        case MouseStep::Press: press(s.button, s.pos); break;
        case MouseStep::Release: release(s.button, s.pos); break;
        }
    }
    EXPECT_EQ(c.wantColour, captionColour());
    EXPECT_EQ(c.wantClicks, clicks_);
    EXPECT_EQ(c.wantDowns, downs_.size());
    EXPECT_EQ(c.wantUps, ups_);
}

constexpr QPoint kIn(40, 15);
constexpr QPoint kIn2(50, 20);
constexpr QPoint kOut(150, 60);
using S = MouseStep;
const MouseCase kMouseCases[] = {
    {"rest", {}, false, 0x0000FF, 0, 0, 0},
    {"hover", {{S::Move, Qt::NoButton, kIn}}, false, 0x00FF00, 0, 0, 0},
    {"hover_then_leave", {{S::Move, Qt::NoButton, kIn}, {S::Move, Qt::NoButton, kOut}}, false, 0x0000FF, 0, 0, 0},
    {"pressed", {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::LeftButton, kIn}}, false, 0xFF0000, 0, 1, 0},
    {"click",
     {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::LeftButton, kIn}, {S::Release, Qt::LeftButton, kIn}},
     false, 0x00FF00, 1, 1, 1},
    {"drag_out_release_outside",
     {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::LeftButton, kIn}, {S::Move, Qt::LeftButton, kOut},
      {S::Release, Qt::LeftButton, kOut}},
     false, 0x0000FF, 0, 1, 0},
    // x = W counts as inside; the pointer then rests off the button's pixels, which draws it normal.
    {"release_on_right_edge",
     {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::LeftButton, kIn}, {S::Release, Qt::LeftButton, QPoint(80, 15)}},
     false, 0x0000FF, 1, 1, 1},
    {"right_button",
     {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::RightButton, kIn}, {S::Release, Qt::RightButton, kIn}},
     false, 0x00FF00, 0, 1, 1},
    {"disabled_ignores_input",
     {{S::Move, Qt::NoButton, kIn}, {S::Press, Qt::LeftButton, kIn}, {S::Release, Qt::LeftButton, kIn2}},
     true, 0x0000FF, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, BrisselMouseTable, ::testing::ValuesIn(kMouseCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(BrisselOnForm, MouseDownReportsButtonAndShift) {
    move(kIn);
    press(Qt::RightButton, kIn, Qt::ShiftModifier | Qt::ControlModifier);
    release(Qt::RightButton, kIn);
    EXPECT_EQ(QStringList{"2/3"}, downs_);
}

TEST_F(BrisselOnForm, DisabledDrawsStateThreeWithGreyFrame) {
    set(button_, "Enabled", false);
    const QImage img = button_->grab().toImage();
    EXPECT_EQ(0x808080, px(img, 40, 0));
    EXPECT_EQ(kNormal, px(img, 60, 15));
    EXPECT_EQ(0x202020, px(img, 10, 15));
    set(button_, "Enabled", true);
    EXPECT_EQ(0x00FFFF, px(button_->grab().toImage(), 40, 0));
}

TEST_F(BrisselOnForm, MoveColourChangedWhileHotShowsAtNextMoveLook) {
    move(kIn);
    set(button_, "ColorTmove", 0x00FFFF);
    EXPECT_EQ(kMove, captionColour());
    move(kOut);
    move(kIn);
    EXPECT_EQ(0x00FFFF, captionColour());
}

struct DrawCase {
    const char* name;
    int state;
    int border;
    int picture, caption, top, bottom;
};
class BrisselDrawTable : public BrisselOnForm, public ::testing::WithParamInterface<DrawCase> {};
TEST_P(BrisselDrawTable, Grab) {
    const auto& c = GetParam();
    ASSERT_TRUE(component::invoke(button_, QStringLiteral("DrawBotton"), {c.state, c.border}));
    const QImage img = button_->grab().toImage();
    EXPECT_EQ(c.picture, px(img, 10, 15));
    EXPECT_EQ(c.caption, px(img, 60, 15));
    EXPECT_EQ(c.top, px(img, 40, 0));
    EXPECT_EQ(c.bottom, px(img, 40, 29));
}
const DrawCase kDrawCases[] = {
    {"normal_flat", 0, 1, 0x202020, 0x0000FF, 0x00FFFF, 0x00FFFF},
    {"move_raised", 1, 2, 0x303030, 0x00FF00, 0xFFFFFF, 0x696969},
    {"down_sunken", 2, 3, 0x404040, 0xFF0000, 0x696969, 0xFFFFFF},
    {"disabled", 3, 1, 0x202020, 0x0000FF, 0x808080, 0x808080},
};
INSTANTIATE_TEST_SUITE_P(, BrisselDrawTable, ::testing::ValuesIn(kDrawCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BrisselControl, NoRegionWhenShownSquare) {
    QWidget form;
    QWidget* b = createButton(&form);
    b->setGeometry(0, 0, 80, 30);
    set(b, "Caption", QStringLiteral("x"));
    set(b, "bRndRect", false);
    form.show();
    EXPECT_TRUE(b->mask().isEmpty());
}

TEST_F(BrisselOnForm, RoundedRegionStaysWhenSwitchedOff) {
    EXPECT_TRUE(button_->mask().isEmpty());
    set(button_, "bRndRect", true);
    set(button_, "Caption", QStringLiteral("x"));  // repaints
    EXPECT_FALSE(button_->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button_->mask().contains(QPoint(40, 15)));
    set(button_, "bRndRect", false);
    set(button_, "Caption", QStringLiteral("y"));
    EXPECT_FALSE(button_->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button_->mask().contains(QPoint(40, 15)));
}

struct KeyCase {
    const char* name;
    const char* keys;
    Qt::Key key;
    bool enabled;
    int wantClicks;
};
class BrisselAccessKey : public BrisselOnForm, public ::testing::WithParamInterface<KeyCase> {};
TEST_P(BrisselAccessKey, RaisesClick) {
    const auto& c = GetParam();
    set(button_, "Keys", QString::fromLatin1(c.keys));
    set(button_, "Enabled", c.enabled);
    form_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    QTest::keyClick(&form_, c.key, Qt::AltModifier);
    EXPECT_EQ(c.wantClicks, clicks_);
    // No drawing: the button keeps its resting look.
    EXPECT_EQ(kNormal, captionColour());
}
const KeyCase kKeyCases[] = {
    {"letter", "S", Qt::Key_S, true, 1},
    {"lower_case_letter", "s", Qt::Key_S, true, 1},
    {"second_letter", "AB", Qt::Key_B, true, 1},
    {"other_letter", "S", Qt::Key_T, true, 0},
    {"disabled", "S", Qt::Key_S, false, 0},
};
INSTANTIATE_TEST_SUITE_P(, BrisselAccessKey, ::testing::ValuesIn(kKeyCases),
                         [](const auto& i) { return std::string(i.param.name); });

// --- tooltip ---

void requestTip(QWidget* w) {
    QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &e);
}

TEST_F(BrisselOnForm, TipTextIsReadAtEachRequest) {
    requestTip(button_);  // an empty text shows no tip
    EXPECT_FALSE(QToolTip::isVisible());
    set(button_, "TipText", QStringLiteral("保存报告"));
    requestTip(button_);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QStringLiteral("保存报告"), QToolTip::text());
    set(button_, "TipText", QStringLiteral("打印报告"));
    requestTip(button_);
    EXPECT_EQ(QStringLiteral("打印报告"), QToolTip::text());
}

TEST(BrisselSharedToolTip, OneForAllButtonsGoesWithTheLast) {
    using brissel::SharedToolTip;
    ASSERT_EQ(nullptr, SharedToolTip::current());
    auto a = std::make_unique<Brissel>();
    auto b = std::make_unique<Brissel>();
    EXPECT_EQ(2, SharedToolTip::users());
    SharedToolTip* first = SharedToolTip::current();
    ASSERT_NE(nullptr, first);
    b->ReadProperties({{"TipText", "b"}});  // registering again counts once
    EXPECT_EQ(2, SharedToolTip::users());
    a.reset();
    EXPECT_EQ(first, SharedToolTip::current());
    b->setTipText(QStringLiteral("second"));
    b->show();
    requestTip(b.get());
    EXPECT_EQ(QStringLiteral("second"), QToolTip::text());
    b.reset();
    EXPECT_EQ(0, SharedToolTip::users());
    EXPECT_EQ(nullptr, SharedToolTip::current());
    Brissel c;
    EXPECT_EQ(1, SharedToolTip::users());
    EXPECT_NE(nullptr, SharedToolTip::current());
}

}  // namespace
