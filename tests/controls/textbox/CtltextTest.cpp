// The text box "QZtextS.Ctltext" as hosts see it: created by ProgID, driven by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLibrary>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "component/ComponentAbi.h"
#include "component/ComponentHost.h"
#include "component/ComponentRegistry.h"
#include "CtltextFrame.h"
#include "OleColor.h"
#include "TestSupport.h"

namespace {

using component::ComponentHost;

// The widget tests and the entry-point test both start from this one ProgID, so they exercise the
// same registered class.
constexpr char kProgId[] = "QZtextS.Ctltext";

// A host window with one text box in it.
class Hosted {
public:
    // The registry file is set before the control is looked up by ProgID, and the window is made
    // first because it is passed in as the parent. When creation fails the two raw pointers stay
    // null instead of the constructor failing, so a test asserts box() before it uses the fixture.
    Hosted() {
        ComponentHost::setRegistryFile(testsupport::registryFile());
        window_ = std::make_unique<QWidget>();
        window_->resize(200, 100);
        box_ = ComponentHost::createControl(QString::fromLatin1(kProgId), window_.get());
        if (box_) {
            // 127 by 41 leaves 125 by 39 for the inner box once a one-pixel ring is taken off each
            // side; the first test relies on these numbers.
            box_->setGeometry(10, 10, 127, 41);
            // The inner box is found by its object name, so renaming "Text1" in the control makes
            // this null even though the control itself was created.
            text1_ = box_->findChild<QLineEdit*>(QStringLiteral("Text1"));
        }
    }
    QWidget* window() const { return window_.get(); }
    QWidget* box() const { return box_; }
    QLineEdit* text1() const { return text1_; }

private:
    // Owns the whole tree: the box is a child of this window and the inner box a child of the box,
    // so both go with it. The two pointers below only observe and must not be deleted.
    std::unique_ptr<QWidget> window_;
    QWidget* box_ = nullptr;
    QLineEdit* text1_ = nullptr;
};

// ---- creation and the library's entry points ----

TEST(CtltextCreate, ByProgIdWithInnerBoxInsideOnePixelRing) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    ASSERT_NE(nullptr, h.text1());
    EXPECT_EQ(h.window(), h.box()->parentWidget());
    // Qt holds back the resize event of a widget that is not yet visible, so the window is shown
    // before the inner geometry is read. The later resize to 60 by 23 takes effect at once and
    // gives 58 by 21.
    h.window()->show();
    EXPECT_EQ(QRect(1, 1, 125, 39), h.text1()->geometry());
    h.box()->resize(60, 23);
    EXPECT_EQ(QRect(1, 1, 58, 21), h.text1()->geometry());
}

// Loads the library directly rather than through the host and walks the class-factory protocol:
// ask for a class, create an object, and see how the unload answer follows the object's lifetime.
// It makes no Hosted, because a live box would already turn that answer to S_FALSE.
TEST(CtltextCreate, EntryPointsAnswerForTheirClassOnly) {
    // One lookup supplies both things the test needs: the path of the library to load and the
    // class id to ask it for.
    const auto reg = component::ComponentRegistry(testsupport::registryFile()).find(QString::fromLatin1(kProgId));
    ASSERT_TRUE(reg.has_value());
    QLibrary lib(reg->libraryPath);
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject && canUnload);
    ASSERT_TRUE(lib.resolve("DllRegisterServer") && lib.resolve("DllUnregisterServer"));

    // Starts as a non-null dummy so that the null check after the refused call proves the library
    // wrote null itself. With a null start, an untouched output would pass as well.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(component::CLASS_E_CLASSNOTAVAILABLE,
              getClassObject("{00000000-0000-0000-0000-000000000000}", &factory));
    EXPECT_EQ(nullptr, factory);

    const QByteArray clsid = reg->clsid.toUtf8();
    ASSERT_EQ(component::S_OK, getClassObject(clsid.constData(), &factory));
    ASSERT_NE(nullptr, factory);
    // Holding a factory does not keep the library in use. Only the created object does: S_OK here,
    // S_FALSE while obj lives, S_OK again after the delete.
    EXPECT_EQ(component::S_OK, canUnload());
    // A static_cast from void* adjusts nothing, so the library must hand out exactly a
    // ComponentFactory pointer. With no parent given, the test owns the object and deletes it
    // itself.
    QObject* obj = static_cast<component::ComponentFactory*>(factory)->createInstance(nullptr);
    ASSERT_NE(nullptr, obj);
    EXPECT_EQ(component::S_FALSE, canUnload());
    delete obj;
    EXPECT_EQ(component::S_OK, canUnload());
}

TEST(CtltextCreate, HostSetFocusPutsFocusIntoInnerBox) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    h.window()->show();
    ASSERT_TRUE(component::invoke(h.box(), QStringLiteral("SetFocus")));
    // focusWidget() reports the child of this window that last took focus even when the window is
    // not the active one, so the check does not depend on a window manager activating it.
    EXPECT_EQ(h.text1(), h.window()->focusWidget());
}

// The wanted size is the control's size less two in each direction, with zero as the floor: 127x41
// gives 125x39, and 1x0 would give -1x-2 but must give 0x0. The position stays at (1, 1) in every
// row.
struct InnerRectCase {
    const char* name;
    QSize control;
    QRect want;
};
const InnerRectCase kInnerRects[] = {
    {.name = "login_box", .control = {127, 41}, .want = {1, 1, 125, 39}},
    {.name = "two_by_two", .control = {2, 2}, .want = {1, 1, 0, 0}},
    {.name = "too_small", .control = {1, 0}, .want = {1, 1, 0, 0}},
};
class CtltextInnerRect : public ::testing::TestWithParam<InnerRectCase> {};
// innerRect is a static function of the size alone, so the arithmetic is checked without creating
// a control.
TEST_P(CtltextInnerRect, IsOnePixelInNeverNegative) {
    EXPECT_EQ(GetParam().want, tessarin::CtltextFrame::innerRect(GetParam().control));
}
// The prefix is empty and the row's name becomes the last part of the test name. GoogleTest
// accepts only letters, digits and underscores there and needs the names to be unique within a
// table.
INSTANTIATE_TEST_SUITE_P(, CtltextInnerRect, ::testing::ValuesIn(kInnerRects),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- properties by name ----

struct PropertyCase {
    const char* name;
    const char* setAs;  // the name the host writes
    const char* getAs;  // the name the host reads
    // Its type matters as well as its value: what is read back is converted to this type before
    // the two are compared.
    QVariant value;
    std::function<bool(const QLineEdit*)> inner;  // the effect on the inner box
};
// In every row the written and the read name differ in letter case, so each row also proves that
// lookup ignores case. Colour codes keep red in the low byte (0x0000FF is red), while codes with
// the top bit set name a palette entry; they are cast to int because the bare literal is unsigned.
// The two border rows accept any inner box, since the frame is drawn outside it, and check only
// the round trip: style 7 must come back as 7.
const PropertyCase kProperties[] = {
    {"text", "text", "TEXT", QStringLiteral("张三 abc"),
     [](const QLineEdit* e) { return e->text() == QStringLiteral("张三 abc"); }},
    {"locked", "LOCKED", "Locked", true, [](const QLineEdit* e) { return e->isReadOnly(); }},
    {"alignment_right", "alignment", "Alignment", 1,
     [](const QLineEdit* e) { return bool(e->alignment() & Qt::AlignRight); }},
    {"alignment_centre", "Alignment", "alignment", 2,
     [](const QLineEdit* e) { return bool(e->alignment() & Qt::AlignHCenter); }},
    {"password_char", "passwordchar", "PasswordChar", QStringLiteral("*"),
     [](const QLineEdit* e) { return e->echoMode() == QLineEdit::Password; }},
    {"font_bold", "fontbold", "FontBold", true, [](const QLineEdit* e) { return e->font().bold(); }},
    {"font_size", "FONTSIZE", "fontsize", 10.5f, [](const QLineEdit* e) { return e->font().pointSizeF() == 10.5; }},
    {"font_name", "fontname", "FontName", QStringLiteral("宋体"),
     [](const QLineEdit* e) { return e->font().family() == QStringLiteral("宋体"); }},
    {"font_italic", "FontItalic", "fontitalic", true, [](const QLineEdit* e) { return e->font().italic(); }},
    {"font_underline", "fontunderline", "FontUnderline", true, [](const QLineEdit* e) { return e->font().underline(); }},
    {"font_strikethru", "fontstrikethru", "FontStrikethru", true, [](const QLineEdit* e) { return e->font().strikeOut(); }},
    {"enabled_off", "ENABLED", "enabled", false, [](const QLineEdit* e) { return !e->isEnabled(); }},
    {"right_to_left", "righttoleft", "RightToLeft", true,
     [](const QLineEdit* e) { return e->layoutDirection() == Qt::RightToLeft; }},
    {"back_color_red", "backcolor", "BackColor", 0x0000FF,
     [](const QLineEdit* e) { return e->palette().color(QPalette::Base) == QColor(255, 0, 0); }},
    {"fore_color_green", "forecolor", "ForeColor", 0x00FF00,
     [](const QLineEdit* e) { return e->palette().color(QPalette::Text) == QColor(0, 255, 0); }},
    {"back_color_button_face", "BackColor", "backcolor", int(0x8000000F),
     [](const QLineEdit* e) { return e->palette().color(QPalette::Base) == e->palette().color(QPalette::Button); }},
    {"fore_color_highlight", "ForeColor", "FORECOLOR", int(0x8000000D),
     [](const QLineEdit* e) { return e->palette().color(QPalette::Text) == e->palette().color(QPalette::Highlight); }},
    {"border_color", "bordercolor", "BorderColor", 0x123456, [](const QLineEdit*) { return true; }},
    {"border_style", "borderstyle", "BORDERSTYLE", 7, [](const QLineEdit*) { return true; }},
};
class CtltextProperty : public ::testing::TestWithParam<PropertyCase> {};
// Checks each property from two sides: the value read back by name, and the state of the QLineEdit
// itself. A property that was merely stored and not passed on would satisfy the first check but
// fail the second.
TEST_P(CtltextProperty, SetByNameReachesInnerBoxAndReadsBack) {
    const auto& c = GetParam();
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    ASSERT_TRUE(component::setProperty(h.box(), QString::fromLatin1(c.setAs), c.value));
    QVariant got = component::property(h.box(), QString::fromLatin1(c.getAs));
    // convert() changes the variant in place, so a getter may return a different numeric type from
    // the one written. The size 10.5 is exact in both float and double and can be compared
    // directly.
    ASSERT_TRUE(got.convert(c.value.metaType()));
    EXPECT_EQ(c.value, got);
    EXPECT_TRUE(c.inner(h.text1()));
}
INSTANTIATE_TEST_SUITE_P(, CtltextProperty, ::testing::ValuesIn(kProperties),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(CtltextProperties, DefaultsAreSystemWindowColoursAndNoFrameColour) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    // The default colours are palette codes, not fixed RGB values: 0x80000005 resolves to the Base
    // role and 0x80000008 to Text, as the colour table at the end of the tests shows.
    EXPECT_EQ(int(0x80000005), component::property(h.box(), QStringLiteral("BackColor")).toInt());
    EXPECT_EQ(int(0x80000008), component::property(h.box(), QStringLiteral("ForeColor")).toInt());
    EXPECT_EQ(0, component::property(h.box(), QStringLiteral("BorderColor")).toInt());
    EXPECT_EQ(0, component::property(h.box(), QStringLiteral("BorderStyle")).toInt());
    EXPECT_FALSE(component::property(h.box(), QStringLiteral("MultiLine")).toBool());
    // MultiLine can be read by name but not written: the property answers false and an attempt to
    // set it is reported as refused.
    EXPECT_FALSE(component::setProperty(h.box(), QStringLiteral("MultiLine"), true));
    // Follows from the default back colour: resolved through the palette, it must match the Base
    // colour of the host window.
    EXPECT_EQ(h.text1()->palette().color(QPalette::Base), h.window()->palette().color(QPalette::Base));
}

// The results of the set calls are ignored on purpose; what counts is the value left behind. Each
// refused write comes after an accepted one, so the check can see that the earlier value survived.
TEST(CtltextProperties, RefusedValuesChangeNothing) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    component::setProperty(h.box(), QStringLiteral("Alignment"), 2);
    component::setProperty(h.box(), QStringLiteral("Alignment"), 3);
    EXPECT_EQ(2, component::property(h.box(), QStringLiteral("Alignment")).toInt());
    component::setProperty(h.box(), QStringLiteral("PasswordChar"), QStringLiteral("#"));
    // A password character is at most one character long, so "**" is refused and "#" stays.
    component::setProperty(h.box(), QStringLiteral("PasswordChar"), QStringLiteral("**"));
    EXPECT_EQ(QStringLiteral("#"), component::property(h.box(), QStringLiteral("PasswordChar")).toString());
    // An empty value, unlike a too long one, is accepted: it switches masking off and puts the
    // inner box back to normal echo.
    component::setProperty(h.box(), QStringLiteral("PasswordChar"), QString());
    EXPECT_EQ(QLineEdit::Normal, h.text1()->echoMode());
}

TEST(CtltextProperties, HostFontReachesInnerBox) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    QFont f(QStringLiteral("Noto Sans"));
    f.setPointSizeF(14);
    f.setBold(true);
    // The host hands over one whole QFont. It must reach the inner box and also show through the
    // separate FontBold and FontSize properties, which therefore describe the same font.
    ASSERT_TRUE(component::setProperty(h.box(), QStringLiteral("Font"), f));
    EXPECT_EQ(14.0, h.text1()->font().pointSizeF());
    EXPECT_TRUE(component::property(h.box(), QStringLiteral("FontBold")).toBool());
    EXPECT_EQ(14.0f, component::property(h.box(), QStringLiteral("fontsize")).toFloat());
}

TEST(CtltextProperties, SettersNotifyButReadingDoesNot) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    // The box is known here only as a QWidget, so the signal is named by its text signature and
    // looked up at run time. A changed signature would still compile and show up as a count of
    // zero.
    QSignalSpy spy(h.box(), SIGNAL(propertyChanged(QString)));
    component::setProperty(h.box(), QStringLiteral("Text"), QStringLiteral("x"));
    component::setProperty(h.box(), QStringLiteral("BorderStyle"), 1);
    component::setProperty(h.box(), QStringLiteral("FontBold"), true);
    // An ASSERT because the lines below index the first three entries. One notice per write is
    // expected, and a font part reports its own name, "FontBold", rather than "Font".
    ASSERT_EQ(3, spy.count());
    EXPECT_EQ(QStringLiteral("Text"), spy.at(0).at(0).toString());
    EXPECT_EQ(QStringLiteral("BorderStyle"), spy.at(1).at(0).toString());
    EXPECT_EQ(QStringLiteral("FontBold"), spy.at(2).at(0).toString());
    // Drops the three notices from the setters, so the zero below speaks for loadProperties alone.
    spy.clear();
    component::loadProperties(h.box(), {{QStringLiteral("Text"), QStringLiteral("y")}, {QStringLiteral("FontBold"), true}});
    EXPECT_EQ(0, spy.count());
}

// ---- events ----

// Records every event of a box as text, and lets a test change KeyAscii or KeyCode.
class EventLog {
public:
    // Connects the log to eight events and writes each as one line: the name alone for clicks,
    // name and code for KeyPress, name, code and shift state for KeyDown and KeyUp, and name,
    // button, shift state, x and y for the mouse. The handlers hold this, so the log must stay in
    // place and alive while the box raises events.
    explicit EventLog(QWidget* box) {
        // The handlers keep the bare name pointer after the loop ends, which works because these
        // are string literals and live as long as the program.
        for (const char* name : {"Click", "DblClick"})
            on(box, name, [this, name](QVariantList&) { lines.push_back(name); });
        for (const char* name : {"KeyDown", "KeyUp"})
            on(box, name, [this, name](QVariantList& a) {
                // The line is written before the test's callback runs, so the log shows the code
                // that was raised, not the one a handler puts in its place.
                lines.push_back(std::string(name) + " " + std::to_string(a[0].toInt()) + " " + std::to_string(a[1].toInt()));
                // KeyUp shares this handler but has no callback. The argument is passed on by
                // reference, which is how a change made by the test travels back to the control.
                if (std::string(name) == "KeyDown" && onKeyDown) onKeyDown(a[0]);
            });
        on(box, "KeyPress", [this](QVariantList& a) {
            lines.push_back("KeyPress " + std::to_string(a[0].toInt()));
            // Read at the moment of the event, so a test may install its callback after the log
            // has been connected.
            if (onKeyPress) onKeyPress(a[0]);
        });
        for (const char* name : {"MouseDown", "MouseMove", "MouseUp"})
            on(box, name, [this, name](QVariantList& a) {
                // Positions arrive as floating-point values and are rounded, so that the expected
                // lines can be written with plain integers such as "10 5".
                lines.push_back(std::string(name) + " " + std::to_string(a[0].toInt()) + " " + std::to_string(a[1].toInt()) +
                                " " + std::to_string(qRound(a[2].toFloat())) + " " + std::to_string(qRound(a[3].toFloat())));
            });
    }
    std::vector<std::string> lines;
    // Empty by default, which means the code is left as it was. A callback that sets the value to
    // 0 cancels the key; any other value replaces it.
    std::function<void(QVariant&)> onKeyPress;
    std::function<void(QVariant&)> onKeyDown;

private:
    void on(QWidget* box, const char* name, std::function<void(QVariantList&)> fn) {
        // The connection stands to the left of && so that it is attempted even after an earlier
        // one has failed. The flag is sticky: after the first failure, the expectation fails for
        // the following names too.
        ok_ = component::connectEvent(box, QString::fromLatin1(name), nullptr, std::move(fn)) && ok_;
        EXPECT_TRUE(ok_) << name;
    }
    bool ok_ = true;
};

using Lines = std::vector<std::string>;

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Lines wantEvents;
    const char* wantText;  // the box started with "xy", cursor at the end
    // Selects the character overload of keyClick, which fixes the text carried by the key event.
    // The shifted row needs this to produce 'B', code 66, rather than a letter derived from the
    // key alone.
    char typed = 0;        // when set, the key is typed as this character
};
// Enter, Backspace and Escape raise KeyPress with 13, 8 and 27, while the arrow, Delete and F2
// raise only KeyDown and KeyUp. For the shifted letter, QTest also presses and releases Shift
// around the key: state 1 is already set on Shift's own KeyDown and is 0 again on its KeyUp. The
// keypad modifier does not count as a shift state, so both Enter keys look alike.
const KeyCase kKeys[] = {
    {"letter", Qt::Key_A, Qt::NoModifier, {"KeyDown 65 0", "KeyPress 97", "KeyUp 65 0"}, "xya"},
    {"shifted_letter", Qt::Key_B, Qt::ShiftModifier,
     {"KeyDown 16 1", "KeyDown 66 1", "KeyPress 66", "KeyUp 66 1", "KeyUp 16 0"}, "xyB", 'B'},
    {"digit", Qt::Key_5, Qt::NoModifier, {"KeyDown 53 0", "KeyPress 53", "KeyUp 53 0"}, "xy5"},
    {"space", Qt::Key_Space, Qt::NoModifier, {"KeyDown 32 0", "KeyPress 32", "KeyUp 32 0"}, "xy "},
    {"enter", Qt::Key_Return, Qt::NoModifier, {"KeyDown 13 0", "KeyPress 13", "KeyUp 13 0"}, "xy"},
    {"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier, {"KeyDown 13 0", "KeyPress 13", "KeyUp 13 0"}, "xy"},
    {"backspace", Qt::Key_Backspace, Qt::NoModifier, {"KeyDown 8 0", "KeyPress 8", "KeyUp 8 0"}, "x"},
    {"escape", Qt::Key_Escape, Qt::NoModifier, {"KeyDown 27 0", "KeyPress 27", "KeyUp 27 0"}, "xy"},
    {"left_arrow", Qt::Key_Left, Qt::NoModifier, {"KeyDown 37 0", "KeyUp 37 0"}, "xy"},
    {"delete_at_end", Qt::Key_Delete, Qt::NoModifier, {"KeyDown 46 0", "KeyUp 46 0"}, "xy"},
    {"f2", Qt::Key_F2, Qt::NoModifier, {"KeyDown 113 0", "KeyUp 113 0"}, "xy"},
};
class CtltextKeys : public ::testing::TestWithParam<KeyCase> {};
// Each key is sent straight to the inner QLineEdit, while the events are expected from the outer
// box. Comparing the whole log fixes the order and rules out extra events; comparing the text
// shows that the inner box still handled the key.
TEST_P(CtltextKeys, TypedKeyRaisesKeyEventsWithCodes) {
    const auto& c = GetParam();
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    component::setProperty(h.box(), QStringLiteral("Text"), QStringLiteral("xy"));
    EventLog log(h.box());
    if (c.typed)
        QTest::keyClick(h.text1(), c.typed, c.mods);
    else
        QTest::keyClick(h.text1(), c.key, c.mods);
    EXPECT_EQ(c.wantEvents, log.lines);
    EXPECT_EQ(QString::fromUtf8(c.wantText), h.text1()->text());
}
INSTANTIATE_TEST_SUITE_P(, CtltextKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& i) { return std::string(i.param.name); });

struct WriteBackCase {
    const char* name;
    Qt::Key key;
    // Installs a callback in the log; it runs once before the key is sent, not once per event.
    std::function<void(EventLog&)> handler;
    const char* wantText;
    // The text is "xy" whether Enter passes or is swallowed, so only the inner box's returnPressed
    // signal can tell those two rows apart.
    bool wantReturnPressed;
};
// The first row is the baseline with no change. In the others a code of 0 swallows the key, so
// Backspace leaves "xy" whole, and replacing 97 with 65 makes the A key insert a capital, giving
// "xyA". The arrow has no KeyPress, so it can only be cancelled in KeyDown.
const WriteBackCase kWriteBacks[] = {
    {"enter_passes", Qt::Key_Return, [](EventLog&) {}, "xy", true},
    {"enter_swallowed", Qt::Key_Return,
     [](EventLog& l) { l.onKeyPress = [](QVariant& k) { if (k.toInt() == 13) k = 0; }; }, "xy", false},
    {"letter_swallowed", Qt::Key_A, [](EventLog& l) { l.onKeyPress = [](QVariant& k) { k = 0; }; }, "xy", false},
    {"letter_replaced", Qt::Key_A, [](EventLog& l) { l.onKeyPress = [](QVariant& k) { k = int('A'); }; }, "xyA", false},
    {"backspace_swallowed", Qt::Key_Backspace, [](EventLog& l) { l.onKeyPress = [](QVariant& k) { k = 0; }; }, "xy", false},
    {"left_cancelled_in_keydown", Qt::Key_Left,
     [](EventLog& l) { l.onKeyDown = [](QVariant& k) { k = 0; }; }, "xy", false},
};
class CtltextWriteBack : public ::testing::TestWithParam<WriteBackCase> {};
TEST_P(CtltextWriteBack, HandlerValueGoesBackToInnerBox) {
    const auto& c = GetParam();
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    component::setProperty(h.box(), QStringLiteral("Text"), QStringLiteral("xy"));
    EventLog log(h.box());
    c.handler(log);
    QSignalSpy returns(h.text1(), &QLineEdit::returnPressed);
    // Setting the text leaves the cursor at its end, position 2, so a Left key that got through
    // would move it to 1.
    const int cursorBefore = h.text1()->cursorPosition();
    QTest::keyClick(h.text1(), c.key);
    EXPECT_EQ(QString::fromUtf8(c.wantText), h.text1()->text());
    EXPECT_EQ(c.wantReturnPressed ? 1 : 0, returns.count());
    // An arrow key does not change the text, so for this row the cursor position is the only
    // evidence that the key was cancelled.
    if (c.key == Qt::Key_Left) {
        EXPECT_EQ(cursorBefore, h.text1()->cursorPosition());
    }
}
INSTANTIATE_TEST_SUITE_P(, CtltextWriteBack, ::testing::ValuesIn(kWriteBacks),
                         [](const auto& i) { return std::string(i.param.name); });

// Positions are relative to the inner box: a click at (10, 5) is reported as 10 5, although the
// same point is (11, 6) in the outer control because of the one-pixel ring. Left is button 1 and
// Shift is state 1.
TEST(CtltextMouse, ClickRaisesDownUpClickInInnerBoxCoordinates) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    EventLog log(h.box());
    QTest::mouseClick(h.text1(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 5));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((Lines{"MouseDown 1 1 10 5", "MouseUp 1 1 10 5", "Click"}), log.lines);
}

TEST(CtltextMouse, RightClickRaisesNoClick) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    EventLog log(h.box());
    QTest::mousePress(h.text1(), Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseRelease(h.text1(), Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
    // The right button is reported as 2. It raises the same down and up pair as the left one, but
    // no Click follows the release.
    EXPECT_EQ((Lines{"MouseDown 2 0 3 4", "MouseUp 2 0 3 4"}), log.lines);
}

TEST(CtltextMouse, DoubleClickRaisesDblClickAndOneClick) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    EventLog log(h.box());
    // What widgets receive for a double click: press, release, press, double click, release.
    const QPoint at(7, 6);
    QTest::mousePress(h.text1(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(h.text1(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(h.text1(), Qt::LeftButton, Qt::NoModifier, at);
    // Built by hand so that the double click is one separate step in the sequence. The left button
    // is given both as the button that caused the event and as one held down, which is what a real
    // press looks like to the widget.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), h.text1()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.text1(), &dbl);
    QTest::mouseRelease(h.text1(), Qt::LeftButton, Qt::NoModifier, at);
    const auto count = [&](const std::string& s) { return std::count(log.lines.begin(), log.lines.end(), s); };
    // There are two releases but only one Click: the release that ends the double click must not
    // raise another.
    EXPECT_EQ(1, count("Click"));
    EXPECT_EQ(1, count("DblClick"));
    EXPECT_EQ(2, count("MouseUp 1 0 7 6"));
    const auto click = std::find(log.lines.begin(), log.lines.end(), "Click");
    const auto dblClick = std::find(log.lines.begin(), log.lines.end(), "DblClick");
    // Both iterators point into the same vector, so comparing them compares the order in which the
    // events were logged.
    EXPECT_LT(click, dblClick);
}

TEST(CtltextMouse, MoveRaisesMouseMoveWithoutButtons) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    EventLog log(h.box());
    // No button is involved, hence the 0 in the expected line, and Control is state 2. The event
    // goes directly to the inner box, so no real pointer movement is needed.
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 9), h.text1()->mapToGlobal(QPointF(12, 9)), Qt::NoButton,
                     Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(h.text1(), &move);
    EXPECT_EQ((Lines{"MouseMove 0 2 12 9"}), log.lines);
}

// ---- password box ----

TEST(CtltextPassword, ShowsStarsAndNeverStoresText) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    component::setProperty(h.box(), QStringLiteral("PasswordChar"), QStringLiteral("*"));
    // Typed through key events rather than set by name, so the text takes the path a user's input
    // would take.
    QTest::keyClicks(h.text1(), QStringLiteral("s3cret"));
    EXPECT_EQ(QLineEdit::Password, h.text1()->echoMode());
    EXPECT_EQ(QStringLiteral("******"), h.text1()->displayText());
    // Masking affects the display only: a host that asks for Text still gets what was typed.
    EXPECT_EQ(QStringLiteral("s3cret"), component::property(h.box(), QStringLiteral("Text")).toString());

    const QVariantMap bag = component::saveProperties(h.box());
    EXPECT_EQ(QStringLiteral("*"), bag.value(QStringLiteral("PasswordChar")).toString());
    // Walks the whole bag instead of looking up one key: no entry may be called Text in any letter
    // case, and no entry under another name may hold the typed text.
    for (auto it = bag.begin(); it != bag.end(); ++it) {
        EXPECT_NE(0, it.key().compare(QStringLiteral("Text"), Qt::CaseInsensitive));
        EXPECT_NE(QStringLiteral("s3cret"), it.value().toString());
    }

    // The login reads and empties it.
    component::setProperty(h.box(), QStringLiteral("Text"), QString());
    // Setting an empty text by name must clear the inner box itself, so that nothing typed remains
    // in the widget.
    EXPECT_TRUE(h.text1()->text().isEmpty());
}

TEST(CtltextPassword, StoredTextIsIgnoredForPasswordBox) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    // A QVariantMap sorts upper case first, so "TEXT" comes before "passwordchar" in this bag. The
    // text must be dropped all the same: whether it is accepted depends on the bag as a whole, not
    // on which key is met first.
    component::loadProperties(h.box(), {{QStringLiteral("TEXT"), QStringLiteral("leaked")},
                                        {QStringLiteral("passwordchar"), QStringLiteral("*")}});
    EXPECT_EQ(QStringLiteral("*"), component::property(h.box(), QStringLiteral("PasswordChar")).toString());
    EXPECT_TRUE(component::property(h.box(), QStringLiteral("Text")).toString().isEmpty());
}

TEST(CtltextPassword, OtherCharacterIsShownAsGiven) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    component::setProperty(h.box(), QStringLiteral("PasswordChar"), QStringLiteral("#"));
    component::setProperty(h.box(), QStringLiteral("Text"), QStringLiteral("abc"));
    // The mask is the character the host gave, not the one the widget style would choose, so three
    // letters show as "###".
    EXPECT_EQ(QStringLiteral("###"), h.text1()->displayText());
}

// ---- property bag ----

TEST(CtltextBag, RoundTripOfOrdinaryBox) {
    Hosted a;
    ASSERT_NE(nullptr, a.box());
    // PasswordChar is absent because a box that has one does not save its Text, and MultiLine
    // because it cannot be set. Together the remaining values show that one box's saved state can
    // rebuild another.
    const QVariantMap values = {
        {QStringLiteral("BackColor"), 0x00C0FFEE}, {QStringLiteral("ForeColor"), int(0x80000012)},
        {QStringLiteral("Enabled"), false},        {QStringLiteral("BorderColor"), 0x0000FF},
        {QStringLiteral("BorderStyle"), 1},        {QStringLiteral("FontBold"), true},
        {QStringLiteral("FontItalic"), true},      {QStringLiteral("FontName"), QStringLiteral("宋体")},
        {QStringLiteral("FontSize"), 10.5f},       {QStringLiteral("FontStrikethru"), true},
        {QStringLiteral("FontUnderline"), true},   {QStringLiteral("Locked"), true},
        {QStringLiteral("Text"), QStringLiteral("李四")}, {QStringLiteral("Alignment"), 2},
        {QStringLiteral("RightToLeft"), true},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        ASSERT_TRUE(component::setProperty(a.box(), it.key(), it.value())) << it.key().toStdString();
    const QVariantMap bag = component::saveProperties(a.box());
    // The counterpart to the password tests: without a password character the text does belong in
    // the bag.
    EXPECT_EQ(QStringLiteral("李四"), bag.value(QStringLiteral("Text")).toString());

    Hosted b;
    ASSERT_NE(nullptr, b.box());
    component::loadProperties(b.box(), bag);
    for (auto it = values.begin(); it != values.end(); ++it) {
        QVariant got = component::property(b.box(), it.key());
        ASSERT_TRUE(got.convert(it.value().metaType()));
        EXPECT_EQ(it.value(), got) << it.key().toStdString();
    }
    // Compares the complete fonts, so a difference in a font attribute that has no property of its
    // own would show up here as well.
    EXPECT_EQ(a.text1()->font(), b.text1()->font());
    // 0x00C0FFEE read from the low byte up is red EE, green FF, blue C0. The box was loaded as
    // disabled and palette() then answers for the disabled group, so the colour has to be set
    // there too.
    EXPECT_EQ(QColor(0xEE, 0xFF, 0xC0), b.text1()->palette().color(QPalette::Base));
}

TEST(CtltextBag, KeysAnyCaseAndAbsentKeysTakeDefaults) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    // Three properties are given other values first and then left out of the bag. Loading must put
    // them back to their defaults rather than leave them alone, so a load replaces the full state.
    component::setProperty(h.box(), QStringLiteral("Text"), QStringLiteral("old"));
    component::setProperty(h.box(), QStringLiteral("FontName"), QStringLiteral("Noto Sans"));
    component::setProperty(h.box(), QStringLiteral("BackColor"), 0xFF);
    component::loadProperties(h.box(), {{QStringLiteral("FONTSIZE"), 10.5}, {QStringLiteral("fontBold"), true}});
    EXPECT_EQ(QStringLiteral("宋体"), h.text1()->font().family());
    EXPECT_TRUE(h.text1()->font().bold());
    EXPECT_EQ(10.5, h.text1()->font().pointSizeF());
    EXPECT_TRUE(h.text1()->text().isEmpty());
    EXPECT_EQ(int(0x80000005), component::property(h.box(), QStringLiteral("BackColor")).toInt());
}

TEST(CtltextBag, RefusedValueEndsReading) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    // Alignment 9 is refused and stops the load. The other two values would be accepted on their
    // own, as the property table shows, yet both must stay at their defaults.
    component::loadProperties(h.box(), {{QStringLiteral("Alignment"), 9},
                                        {QStringLiteral("PasswordChar"), QStringLiteral("*")},
                                        {QStringLiteral("RightToLeft"), true}});
    EXPECT_TRUE(component::property(h.box(), QStringLiteral("PasswordChar")).toString().isEmpty());
    EXPECT_FALSE(component::property(h.box(), QStringLiteral("RightToLeft")).toBool());
}

// ---- frame ----

struct FrameCase {
    const char* name;
    int borderStyle;
};
// Every value here other than 0 gives the same flat line, including -1. The name spells out
// "minus" because a test name cannot contain the sign.
const FrameCase kFlatFrames[] = {{"style_1", 1}, {"style_7", 7}, {"style_minus_1", -1}};
class CtltextFlatFrame : public ::testing::TestWithParam<FrameCase> {};
TEST_P(CtltextFlatFrame, IsOnePixelLineInBorderColor) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    h.box()->resize(40, 20);
    component::setProperty(h.box(), QStringLiteral("BorderColor"), 0x0000FF);
    component::setProperty(h.box(), QStringLiteral("BorderStyle"), GetParam().borderStyle);
    const QImage img = h.box()->grab().toImage();
    // grab() renders at the screen's pixel ratio, so a scaled display would give a larger image.
    // Stopping here keeps the pixel positions below meaningful.
    ASSERT_EQ(QSize(40, 20), img.size());
    // BorderColor 0x0000FF is red, since red is the low byte. The four corners and the middle of
    // each side are sampled below.
    const QColor red(255, 0, 0);
    for (const QPoint p : {QPoint(0, 0), QPoint(20, 0), QPoint(39, 0), QPoint(0, 10), QPoint(39, 10), QPoint(0, 19),
                           QPoint(20, 19), QPoint(39, 19)})
        EXPECT_EQ(red.rgb(), img.pixel(p)) << p.x() << "," << p.y();
    // The first pixel inside the ring must not be red; this is what limits the line to a width of
    // one.
    EXPECT_NE(red.rgb(), img.pixel(1, 1));
    EXPECT_NE(red.rgb(), img.pixel(20, 10));
}
INSTANTIATE_TEST_SUITE_P(, CtltextFlatFrame, ::testing::ValuesIn(kFlatFrames),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(CtltextFrame, StyleZeroIsSoftSunkenEdgeIgnoringBorderColor) {
    Hosted h;
    ASSERT_NE(nullptr, h.box());
    h.box()->resize(40, 20);
    // Set to red so that the test can show it has no effect with style 0; the pixels below must
    // match the palette shades instead.
    component::setProperty(h.box(), QStringLiteral("BorderColor"), 0x0000FF);
    component::setProperty(h.box(), QStringLiteral("BorderStyle"), 0);
    const QImage img = h.box()->grab().toImage();
    const QPalette pal = h.box()->palette();
    const QColor dark = tessarin::CtltextFrame::sunkenTopLeft(pal);
    const QColor light = tessarin::CtltextFrame::sunkenBottomRight(pal);
    // If the palette gave the same colour for both shades, the pixel checks could not tell the two
    // edges apart.
    ASSERT_NE(dark, light);
    EXPECT_EQ(pal.color(QPalette::Shadow), dark);
    EXPECT_EQ(pal.color(QPalette::Light), light);
    // The dark edge stops one pixel short on both sides, at x 38 and y 18. The shared corners (39,
    // 0) and (0, 19) belong to the light edge, which fixes which of the two is painted on top.
    for (const QPoint p : {QPoint(0, 0), QPoint(20, 0), QPoint(38, 0), QPoint(0, 10), QPoint(0, 18)})
        EXPECT_EQ(dark.rgb(), img.pixel(p)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(39, 0), QPoint(39, 10), QPoint(39, 19), QPoint(20, 19), QPoint(0, 19)})
        EXPECT_EQ(light.rgb(), img.pixel(p)) << p.x() << "," << p.y();
}

struct ColorCase {
    const char* name;
    int code;
    QPalette::ColorRole role;  // NoRole: plain RGB expected
    QColor rgb;
};
// Plain codes are read from the low byte up: 0x00336699 is red 99, green 66, blue 33. Codes with
// the top bit set select a palette role by their low part, and an index without a role gives
// black.
const ColorCase kColors[] = {
    {"plain_red", 0x0000FF, QPalette::NoRole, QColor(255, 0, 0)},
    {"plain_bgr", 0x00336699, QPalette::NoRole, QColor(0x99, 0x66, 0x33)},
    {"window", int(0x80000005), QPalette::Base, {}},
    {"window_text", int(0x80000008), QPalette::Text, {}},
    {"button_face", int(0x8000000F), QPalette::Button, {}},
    {"button_text", int(0x80000012), QPalette::ButtonText, {}},
    {"highlight", int(0x8000000D), QPalette::Highlight, {}},
    {"highlight_text", int(0x8000000E), QPalette::HighlightedText, {}},
    {"button_shadow", int(0x80000010), QPalette::Mid, {}},
    {"dark_shadow", int(0x80000015), QPalette::Shadow, {}},
    {"unknown_index", int(0x800000FF), QPalette::NoRole, QColor(0, 0, 0)},
};
class CtltextColor : public ::testing::TestWithParam<ColorCase> {};
TEST_P(CtltextColor, ResolvesPlainAndSystemColours) {
    QPalette pal;
    // Gives the roles different hues, 17 for role 1, 34 for role 2 and so on, so that a code
    // mapped to the wrong role yields a visibly wrong colour. In a normal palette several roles
    // may share one colour and hide such a mix-up.
    for (int r = 0; r < QPalette::NColorRoles; ++r)
        pal.setColor(QPalette::ColorRole(r), QColor::fromHsv((r * 17) % 360, 200, 200));
    const auto& c = GetParam();
    const QColor want = c.role == QPalette::NoRole ? c.rgb : pal.color(c.role);
    EXPECT_EQ(want, tessarin::resolveColor(c.code, pal));
}
INSTANTIATE_TEST_SUITE_P(, CtltextColor, ::testing::ValuesIn(kColors),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
