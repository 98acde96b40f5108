// The print preview: opening, paging, zoom, the sheet and its scroll bars, the wheel.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "Modini.h"
#include "PreviewModel.h"
#include "PrintingFixture.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace printingtest {
namespace {

using printing::PreviewZoom;

// A number of finding lines and the number of pages they must fill. The page count depends on the
// report's layout, so a change of fonts or margins can move it.
struct PagingCase {
    const char* name;
    int findingLines;
    int pages;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

// Walks from the first page to the last and back, checking the label and both buttons at every
// stop. With one page neither loop runs, and the checks before and after them still count.
TEST_P(Paging, ButtonsFollowThePages) {
    PrintingEnv env;
    ReportData d;
    d.findings = findingLines(GetParam().findingLines);
    auto form = env.open(env.addReport(d));
    const int pages = GetParam().pages;
    ASSERT_EQ(pages, form->settings().PageCount);
    EXPECT_EQ(QStringLiteral("第1 页"), form->Labelpagedq()->text());
    EXPECT_EQ(QStringLiteral("共%1 页").arg(pages), form->Labelpagecount()->text());
    EXPECT_FALSE(form->isControlEnabled("Cpageup"));
    // With a single page both paging buttons are off from the start.
    EXPECT_EQ(pages > 1, form->isControlEnabled("Cpagedown"));

    // With 3 pages this visits 2 and 3. Cpagedown stays enabled on page 2 and goes off on page 3,
    // while Cpageup is on for both.
    for (int page = 2; page <= pages; ++page) {
        form->Cpagedown_MouseDown(1);
        EXPECT_EQ(QStringLiteral("第%1 页").arg(page), form->Labelpagedq()->text());
        EXPECT_TRUE(form->isControlEnabled("Cpageup"));
        EXPECT_EQ(page < pages, form->isControlEnabled("Cpagedown"));
    }
    form->Cpagedown_MouseDown(2);  // the right button does nothing
    EXPECT_EQ(QStringLiteral("第%1 页").arg(pages), form->Labelpagedq()->text());
    for (int page = pages - 1; page >= 1; --page) {
        form->Cpageup_MouseDown(1);
        EXPECT_EQ(QStringLiteral("第%1 页").arg(page), form->Labelpagedq()->text());
        EXPECT_TRUE(form->isControlEnabled("Cpagedown"));
        EXPECT_EQ(page > 1, form->isControlEnabled("Cpageup"));
    }
    // Drawing pages again while paging must not add to the count found when the report was opened.
    EXPECT_EQ(pages, form->settings().PageCount);
}

const PagingCase kPagingCases[] = {
    {"one_page", 3, 1},
    {"three_pages", 60, 3},
};
INSTANTIATE_TEST_SUITE_P(, Paging, ::testing::ValuesIn(kPagingCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Preview, PagesShowDifferentText) {
    PrintingEnv env;
    ReportData d;
    d.findings = findingLines(60);
    auto form = env.open(env.addReport(d));
    // The deep copy keeps the pixels of page 1 apart from the image the form draws the next page
    // into.
    const QImage page1 = form->pageImage().copy();
    form->Cpagedown_MouseDown(1);
    EXPECT_NE(page1, form->pageImage());
    form->Cpageup_MouseDown(1);
    // Going back must give the same pixels, so nothing of page 2 may remain on the sheet.
    EXPECT_EQ(page1, form->pageImage());
}

// One step of the zoom from a given box text. The field in chooses zoomIn when true and zoomOut
// when false; the two flags are the button states wanted after the step.
struct ZoomCase {
    const char* name;
    const char* text;
    bool in;
    const char* wantText;
    double wantZoom;  // 0: the zoom stays
    bool upEnabled, downEnabled;
};

class ZoomSteps : public ::testing::TestWithParam<ZoomCase> {};

// Works on PreviewZoom alone, without a form. The step starts from the text, so text that is no
// number yields no zoom and leaves the text as it was.
TEST_P(ZoomSteps, MoveByFiveBetweenTheLimits) {
    PreviewZoom z;
    z.text = QString::fromUtf8(GetParam().text);
    const auto zoom = GetParam().in ? z.zoomIn() : z.zoomOut();
    EXPECT_EQ(QString::fromUtf8(GetParam().wantText), z.text);
    // EXPECT_FLOAT_EQ needs a number, so value_or(0) turns a missing zoom into a failed comparison
    // instead of an access to an empty optional.
    if (GetParam().wantZoom == 0)
        EXPECT_FALSE(zoom.has_value());
    else
        EXPECT_FLOAT_EQ(GetParam().wantZoom, zoom.value_or(0));
    EXPECT_EQ(GetParam().upEnabled, z.upEnabled);
    EXPECT_EQ(GetParam().downEnabled, z.downEnabled);
}

// A step first goes down to a multiple of 5 and then moves by 5: 53 becomes 50, then 55 going in,
// or 45 going out, which is refused. Reaching a limit leaves both buttons on, as in_to_150 shows;
// it is the refused step beyond it that turns a button off.
const ZoomCase kZoomCases[] = {
    {"in_from_100", "100%", true, "105%", 1.05, true, true},
    {"out_from_100", "100%", false, "95%", 0.95, true, true},
    {"in_snaps_down_first", "102%", true, "105%", 1.05, true, true},
    {"in_at_150", "150%", true, "150%", 0, false, true},
    {"out_at_55", "55%", false, "55%", 0, true, false},
    {"in_from_53", "53%", true, "55%", 0.55, true, true},
    {"out_from_53", "53%", false, "53%", 0, true, false},
    {"in_to_150", "145%", true, "150%", 1.5, true, true},
    {"not_a_number", "大%", true, "大%", 0, true, true},
    {"empty", "", false, "", 0, true, true},
};
INSTANTIATE_TEST_SUITE_P(, ZoomSteps, ::testing::ValuesIn(kZoomCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The zoom is stored as a float, and 0.53f is slightly less than 0.53. The text must hide that
// error and still keep a real half percent, as in 57.5%.
TEST(ZoomText, ShowsTheStoredZoom) {
    EXPECT_EQ(QStringLiteral("80%"), PreviewZoom::textOf(0.8f));
    EXPECT_EQ(QStringLiteral("53%"), PreviewZoom::textOf(0.53f));
    EXPECT_EQ(QStringLiteral("100%"), PreviewZoom::textOf(1.0f));
    EXPECT_EQ(QStringLiteral("57.5%"), PreviewZoom::textOf(0.575f));
}

TEST(Preview, ZoomButtonsRenderAndDisableAtTheLimits) {
    PrintingEnv env;
    // The setting is a fraction, not a percentage, and is written before the form opens because
    // the form takes its first zoom from it. 53% is not in the list, so the box must show a text
    // that is none of its entries.
    foundation::WriteIni("parameter", "Zoom", "0.53", env.fx.settings());
    auto form = env.open(env.addReport());
    EXPECT_EQ(QStringLiteral("53%"), form->Combosf()->currentText());
    EXPECT_EQ(PreviewZoom::entries(), QStringList({"150%", "120%", "100%", "80%", "65%", "55%"}));
    EXPECT_EQ(6, form->Combosf()->count());
    const int width53 = form->pageImage().width();

    form->Cmddown_Click();  // 45 % is below the limit
    EXPECT_FALSE(form->isControlEnabled("Cmddown"));
    EXPECT_FLOAT_EQ(0.53f, form->settings().Zoom);
    EXPECT_EQ(QStringLiteral("53%"), form->Combosf()->currentText());

    form->Combosf_Click(QStringLiteral("100%"));  // the list leaves the buttons alone
    EXPECT_FLOAT_EQ(1.0f, form->settings().Zoom);
    // Cmddown is still off from the refused step above, although 100% leaves room below. The next
    // successful step turns it on again.
    EXPECT_FALSE(form->isControlEnabled("Cmddown"));
    // 100 / 53 is about 1.89, so 1.8 leaves some room for rounding to whole pixels.
    EXPECT_GT(form->pageImage().width(), width53 * 1.8);

    form->Cmdup_Click();
    EXPECT_FLOAT_EQ(1.05f, form->settings().Zoom);
    EXPECT_EQ(QStringLiteral("105%"), form->Combosf()->currentText());
    EXPECT_TRUE(form->isControlEnabled("Cmddown"));
    // Nine clicks go from 105% to 150%; the tenth is refused and turns Cmdup off.
    for (int k = 0; k < 10; ++k) form->Cmdup_Click();
    EXPECT_FLOAT_EQ(1.5f, form->settings().Zoom);
    EXPECT_FALSE(form->isControlEnabled("Cmdup"));
    form->Cmddown_Click();
    EXPECT_TRUE(form->isControlEnabled("Cmdup"));
    EXPECT_FLOAT_EQ(1.45f, form->settings().Zoom);
}

// A zoom typed into the box and taken by Enter or by a zoom button: only the list's
// range is taken; anything else is refused and the box shows the zoom again. Leaving the
// box takes nothing and says nothing: it shows the page's zoom again. The keys go where the
// keyboard delivers them: to the widget with the focus after a click in the box.
struct TypedZoomCase {
    const char* name;
    const char* typed;
    const char* by;     // "enter", "up" (放大), "down" (缩小), "clickUp" (a click on 放大), or
                        // the focus leaves the box and comes back, then Enter: "away" (to
                        // another window), "clickPage" (a click on the sheet)
    double wantZoom;    // 0: refused, the zoom stays 100 %
};

// gtest finds this overload by the argument's type and shows the case by its name; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const TypedZoomCase& c, std::ostream* os) { *os << c.name; }

class TypedZoom : public ::testing::TestWithParam<TypedZoomCase> {};

// Types into the box as a user would, optionally moves the focus away and back, then takes the
// text in the way the case names. Accepted cases return early; what follows checks a refusal.
TEST_P(TypedZoom, OnlyTheListsRangeIsTaken) {
    const TypedZoomCase& c = GetParam();
    PrintingEnv env;
    // A known start of 100% is what the box and the page must return to after a refusal.
    foundation::WriteIni("parameter", "Zoom", "1", env.fx.settings());
    auto form = env.open(env.addReport());
    env.fx.messages();
    const int width = form->pageImage().width();
    form->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // keys below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QComboBox* box = form->Combosf();
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    // The line edit of an editable QComboBox hands its focus to the combo box, so the box is the
    // focus widget even though the click went to the line edit.
    ASSERT_EQ(box, QApplication::focusWidget());
    // The focus widget is looked up for each key, because the focus can move between two keys.
    const auto type = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    };
    // Clears the zoom shown, so the typed text stands alone. In the empty case no key follows and
    // the box stays blank.
    type(Qt::Key_A, Qt::ControlModifier);
    type(Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
    // Confirms that the box let the whole text in, so that a refusal later comes from taking the
    // text and not from keys lost while typing.
    ASSERT_EQ(QString::fromUtf8(c.typed), box->currentText());
    const std::string by = c.by;
    if (by == "away" || by == "clickPage") {
        // This second window lives until the end of the block and is shown just for "away";
        // "clickPage" stays within the form.
        QLineEdit other;
        if (by == "away") {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        } else {
            QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("Picpaper")), Qt::LeftButton);
        }
        // Without this check a click that left the focus in the box would let the following checks
        // pass or fail for the wrong reason.
        EXPECT_NE(box, QApplication::focusWidget());
        // Leaving the box takes nothing and says nothing: the box shows the page's zoom.
        EXPECT_TRUE(env.fx.messages().isEmpty());
        EXPECT_FLOAT_EQ(1.0f, form->settings().Zoom);
        EXPECT_EQ(QStringLiteral("100%"), box->currentText());
        EXPECT_EQ(QStringLiteral("100%"), box->lineEdit()->text());
        EXPECT_EQ(PreviewZoom::entries(), [&] {
            QStringList items;
            for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
            return items;
        }());
        // Activating the form again gives the focus back to the box, while after a click on the
        // sheet the box has to be clicked. Either way the Enter below must reach the box.
        if (by == "away") {
            other.close();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        } else {
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        }
        ASSERT_EQ(box, QApplication::focusWidget());
    }
    // "up" and "down" call the handlers directly, with the focus still in the box. "clickUp" sends
    // a real mouse click, where the box may lose the focus first; the typed 90% must survive that
    // and still lead to 95%.
    if (by == "up") form->Cmdup_Click();
    else if (by == "down") form->Cmddown_Click();
    else if (by == "clickUp") QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("Cmdup")), Qt::LeftButton);
    else type(Qt::Key_Return);

    const auto shown = env.fx.messages();
    QStringList items;
    // By default an editable QComboBox adds a text confirmed with Enter to its items, so the list
    // is compared after accepted and refused texts alike.
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(PreviewZoom::entries(), items) << "typed text joins no list";
    // The cases that leave the box also end here with 1.0: the box has gone back to 100%, and
    // Enter then takes that without a message.
    if (c.wantZoom > 0) {
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_FLOAT_EQ(float(c.wantZoom), form->settings().Zoom);
        return;
    }
    // Exactly one message, so a refusal may not be reported a second time, for instance when the
    // message box takes the focus. The assertion also guards the access to shown[0].
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("显示比例应在55%到150%之间，请重新输入（如 100%）"), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_FLOAT_EQ(1.0f, form->settings().Zoom);
    EXPECT_EQ(QStringLiteral("100%"), box->currentText());
    EXPECT_EQ(QStringLiteral("100%"), box->lineEdit()->text());
    // An unchanged width shows that the page was not drawn at the refused zoom.
    EXPECT_EQ(width, form->pageImage().width());
}

// A number without the percent sign is refused even within the range, and "5" must not be
// completed to the entry 55%. 80.5% is taken as 80%. A button steps from the typed zoom, so 90%
// and up give 95%, but a typed zoom out of range is refused before any step: 400% and down does
// not end at 150%.
const TypedZoomCase kTypedZooms[] = {
    {"inRange", "90%", "enter", 0.9},
    {"inRangeDecimal", "80.5%", "enter", 0.8},
    {"lowestEntry", "55%", "enter", 0.55},
    {"highestEntry", "150%", "enter", 1.5},
    {"justBelow", "54%", "enter", 0},
    {"justAbove", "151%", "enter", 0},
    {"farAbove", "3000%", "enter", 0},
    {"farthestAbove", "9999%", "enter", 0},
    {"zero", "0%", "enter", 0},
    {"negative", "-50%", "enter", 0},
    {"withoutPercent", "120", "enter", 0},
    {"withoutPercentInRange", "90", "enter", 0},
    {"startOfAnEntry", "5", "enter", 0},
    {"word", "x%", "enter", 0},
    {"letters", "abc", "enter", 0},
    {"empty", "", "enter", 0},
    {"inRangeThenUp", "90%", "up", 0.95},
    {"aboveThenDown", "400%", "down", 0},
    {"belowThenUp", "30%", "up", 0},
    {"garbageThenDown", "x9%", "down", 0},
    {"inRangeThenClickedUp", "90%", "clickUp", 0.95},
    {"aboveThenClickedUp", "3000%", "clickUp", 0},
    {"aboveThenAway", "3000%", "away", 1.0},
    {"inRangeThenAway", "90%", "away", 1.0},
    {"entryThenAway", "80%", "away", 1.0},
    {"lettersThenAway", "abc", "away", 1.0},
    {"aboveThenClickOnThePage", "3000%", "clickPage", 1.0},
    {"inRangeThenClickOnThePage", "90%", "clickPage", 1.0},
    {"emptyThenClickOnThePage", "", "clickPage", 1.0},
};
INSTANTIATE_TEST_SUITE_P(, TypedZoom, ::testing::ValuesIn(kTypedZooms),
                         [](const auto& i) { return std::string(i.param.name); });

// W and H are the size of the preview area, FW and FH that of the sheet with its frame, in
// millimetres. The rest is wanted: which bars and corner show, the Max of both bars and the
// position of the frame.
struct AreaCase {
    const char* name;
    double W, H, FW, FH;
    bool h, v, corner;
    int hMax, vMax;
    double frameX, frameY;
};

class AreaLayout : public ::testing::TestWithParam<AreaCase> {};

// Checks the layout as plain arithmetic, without a window. A sheet that fits is centred, and one
// that does not starts at 0.
TEST_P(AreaLayout, BarsAndSheet) {
    const AreaCase& c = GetParam();
    const auto l = printing::LayoutPreviewArea(c.W, c.H, c.FW, c.FH);
    EXPECT_EQ(c.h, l.hVisible);
    EXPECT_EQ(c.v, l.vVisible);
    EXPECT_EQ(c.corner, l.cornerVisible);
    EXPECT_EQ(c.hMax, l.hMax);
    EXPECT_EQ(c.vMax, l.vMax);
    EXPECT_DOUBLE_EQ(c.frameX, l.frame.x());
    EXPECT_DOUBLE_EQ(c.frameY, l.frame.y());
    const double B = printing::PreviewAreaLayout::kScrollBarThickness;
    // A bar gives up its last piece when the other one shows, so the two do not overlap in the
    // corner.
    EXPECT_DOUBLE_EQ(c.v ? c.W - B : c.W, l.hscroll.width());
    EXPECT_DOUBLE_EQ(c.h ? c.H - B : c.H, l.vscroll.height());
}

// Max is (sheet - area) / 10 + 1, rounded, and is negative when the sheet fits with room to spare:
// (210 - 300) / 10 + 1 = -8. In half_to_even (215 - 200) / 10 + 1 = 2.5 becomes 2, where rounding
// halves up would give 3. The area counts in full here, without taking off the thickness of a bar.
const AreaCase kAreaCases[] = {
    {"sheet_fits", 300, 400, 210, 297, false, false, false, -8, -9, 45, 51.5},
    {"three_mm_shorter", 300, 300, 210, 297, false, false, false, -8, 1, 45, 1.5},
    {"taller", 300, 200, 210, 297, false, true, false, -8, 11, 45, 0},
    {"larger_both_ways", 150, 200, 315, 445, true, true, true, 18, 26, 0, 0},
    {"half_to_even", 200, 200, 215, 200, true, true, true, 2, 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(, AreaLayout, ::testing::ValuesIn(kAreaCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Checks on a real form what AreaLayout checks in numbers: the kind of the bars, their Max, and
// that a bar's Value moves the sheet.
TEST(Preview, ScrollBarsAreDrumlanesSizedByTheSheet) {
    PrintingEnv env;
    auto form = env.open(env.addReport());
    QWidget* h = form->control("HScroll1");
    QWidget* v = form->control("VScroll1");
    ASSERT_STREQ("ucDrumlane", h->metaObject()->className());
    ASSERT_STREQ("ucDrumlane", v->metaObject()->className());
    EXPECT_EQ(1, component::property(h, "Orientation").toInt());
    EXPECT_EQ(0, component::property(v, "Orientation").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::ToolbarBackColor], component::property(v, "bgColor").toInt());

    // 1280 × 832 pixels hold 338.7 × 220.1 mm: an A4 sheet fits across, not down.
    form->Combosf_Click(QStringLiteral("100%"));
    QWidget* area = form->control("Picprview");
    // Widgets are measured in pixels but the layout in millimetres, so sizes are converted before
    // they go into the formula.
    const double H = area->height() / printing::ImageSurface::kPreviewDotsPerMm;
    QWidget* frame = form->control("PicpaperFrame");
    const double FH = frame->height() / printing::ImageSurface::kPreviewDotsPerMm;
    EXPECT_FALSE(h->isVisible());
    EXPECT_TRUE(v->isVisible());
    // For a sheet that fits, the layout's own hMax can be negative; the bar must hold 0.
    EXPECT_EQ(0, component::property(h, "Max").toInt());
    // nearbyint rounds halves to even by default, as the layout does. A bare A4 sheet would give
    // (297 - 220.1) / 10 + 1 = 8.69, so 9.
    EXPECT_EQ(static_cast<int>(std::nearbyint((FH - H) / 10 + 1)), component::property(v, "Max").toInt());
    // Halving and the change from millimetres to pixels can each round, hence the tolerance of one
    // pixel.
    EXPECT_NEAR((area->width() - frame->width()) / 2, frame->x(), 1);

    // One unit of the bar is 10 mm, so 3 moves the sheet up by 30 mm, about 113 pixels. Setting
    // the property must move it at once, without an event loop.
    component::setProperty(v, "Value", 3);
    EXPECT_EQ(-qRound(30 * printing::ImageSurface::kPreviewDotsPerMm), frame->y());
    // A new layout sets the bars to 0 and the sheet back to the top.
    form->LayoutPreviewArea();
    EXPECT_EQ(0, component::property(v, "Value").toInt());
    EXPECT_EQ(0, frame->y());
}

// The delta is in Qt's unit of an eighth of a degree, where 120 is one notch and a positive value
// turns the wheel away from the user. start and max prepare the bar, and want is its Value
// afterwards.
struct WheelCase {
    const char* name;
    int delta;
    int start;
    int max;
    int want;
};

class Wheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(Wheel, MovesTheVerticalBarByWholeNotches) {
    PrintingEnv env;
    auto form = env.open(env.addReport());
    QWidget* v = form->control("VScroll1");
    // Max and Value are set by hand, so the cases do not depend on how the report fits the window.
    component::setProperty(v, "Max", GetParam().max);
    component::setProperty(v, "Value", GetParam().start);
    QWidget* paper = form->control("Picpaper");
    // The turn is in the angle delta; the pixel delta before it stays empty. The event goes to the
    // sheet and not to the bar, as when the pointer is over the page.
    QWheelEvent wheel(QPointF(5, 5), paper->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, GetParam().delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns after the event has been handled, so the Value can be read on the next
    // line.
    QApplication::sendEvent(paper, &wheel);
    EXPECT_EQ(GetParam().want, component::property(v, "Value").toInt());
    EXPECT_EQ(0, component::property(form->control("HScroll1"), "Value").toInt());
}

// The delta is divided by 120, dropping the fraction, and subtracted: -359 gives 2 notches, not 3,
// and 60 gives none. The result stays between 0 and Max, so 8 + 5 is held at 10, and a bar with
// Max 0 does not move.
const WheelCase kWheelCases[] = {
    {"away_at_top", 120, 0, 10, 0},     {"towards", -120, 0, 10, 1},       {"two_notches_up", 240, 5, 10, 3},
    {"truncated", -359, 0, 10, 2},      {"fine_step", 60, 3, 10, 3},       {"sheet_fits", -120, 0, 0, 0},
    {"held_at_max", -600, 8, 10, 10},
};
INSTANTIATE_TEST_SUITE_P(, Wheel, ::testing::ValuesIn(kWheelCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Preview, WheelHookEndsWithTheWindow) {
    PrintingEnv env;
    auto form = env.open(env.addReport());
    QWidget* v = form->control("VScroll1");
    // Gives the bar room to move; with a Max of 0 it would stay at 0 whether or not the wheel
    // still worked.
    component::setProperty(v, "Max", 10);
    form->close();
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Closing hides the form but the test still owns it, so its widgets can receive the event. One
    // notch towards the user would set the bar to 1 if the wheel were still followed.
    QApplication::sendEvent(form->control("Picpaper"), &wheel);
    EXPECT_EQ(0, component::property(v, "Value").toInt());
}

TEST(Preview, DeletedReportIsReportedAndCannotBePrinted) {
    PrintingEnv env;
    const QString id = env.addReport();
    // The row goes before the form opens, so the form gets the id of a report that no longer
    // exists.
    env.fx.exec("DELETE FROM reports WHERE ctid=?", {id.toLongLong()});
    auto form = env.open(id);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("没有符合条件的数据返回"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_FALSE(form->loaded());
    EXPECT_FALSE(form->isControlEnabled("CmdPrint"));
    // Without a report the label has no page number and the zoom list stays empty.
    EXPECT_EQ(QStringLiteral("第   页"), form->Labelpagedq()->text());
    EXPECT_EQ(0, form->Combosf()->count());
    // The direct call passes by the disabled button, so the handler itself must refuse to print.
    form->CmdPrint_Click();
    EXPECT_TRUE(env.rows.isEmpty());
}

TEST(Preview, FieldsAndPictureFilesComeFromTheRow) {
    PrintingEnv env;
    const QString img = env.fx.file("img");
    // Stands for a file left by an earlier report. This report has no second picture, so opening
    // it must remove the file, as the directory listing below confirms.
    QFile stale(img + "/image2.jpg");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ReportData d;
    // A null age leaves just its unit in the text, and a null fee leaves the text empty rather
    // than "0".
    d.age = QVariant();
    d.fee = QVariant();
    d.pictures = {true, false, true, false};
    auto form = env.open(env.addReport(d));
    const auto& c = form->content();
    EXPECT_EQ(QStringLiteral("岁"), c.fieldTexts[3]);
    EXPECT_EQ(QStringLiteral("岁"), c.fieldTexts[4]);
    EXPECT_EQ(QString(), c.fieldTexts[14]);
    EXPECT_EQ(QStringLiteral("王建国"), c.fieldTexts[1]);
    EXPECT_EQ(QStringLiteral("2024-03-15"), c.fieldTexts[9]);
    EXPECT_EQ(QStringLiteral("JL4"), c.fieldTexts[25]);
    EXPECT_EQ(QStringLiteral("碘海醇"), c.fieldTexts[26]);
    EXPECT_EQ(img + "/image1.jpg", c.picturePaths[0]);
    // A missing picture keeps its place as an empty path, so the third picture stays at index 2
    // and does not move up.
    EXPECT_EQ(QString(), c.picturePaths[1]);
    EXPECT_EQ(img + "/image3.jpg", c.picturePaths[2]);
    EXPECT_EQ(QString(), c.picturePaths[3]);
    EXPECT_EQ(QStringList({"image1.jpg", "image3.jpg"}), QDir(img).entryList(QDir::Files, QDir::Name));
    // The file must hold the stored bytes unchanged. The lambda reads it in place, to compare the
    // two in one expectation.
    EXPECT_EQ(pictureBytes(3), [&] {
        QFile f(c.picturePaths[2]);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
}

// A fraction is kept and the unit follows without a space, while a whole amount gets no decimal
// point: 300 stays "300".
TEST(Preview, AgeAndFeeAsDecimalText) {
    PrintingEnv env;
    ReportData d;
    d.age = 2.5;
    d.ageUnit = QStringLiteral("月");
    d.fee = 300;
    auto form = env.open(env.addReport(d));
    EXPECT_EQ(QStringLiteral("2.5月"), form->content().fieldTexts[3]);
    EXPECT_EQ(QStringLiteral("300"), form->content().fieldTexts[14]);
}

}  // namespace
}  // namespace printingtest
