// The editor form offscreen: opened by its openers, fields and buttons mirroring the
// state, function keys, the closing prompt, focus after a failed check, identifiers
// longer than their fields shown whole on hover.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "DataRecord.h"
#include "EditorFixture.h"
#include "ReportOpeners.h"
#include "WholeTextTip.h"
#include "component/ComponentHost.h"

using editor::Button;
using editor::DataRecord;
using editor::Field;
using editor::OpenProfile;
using editortest::EditorEnv;

namespace {

// Runs body on the editor an opener shows, instead of blocking.
class FormEnv : public EditorEnv {
public:
    // The opener calls the runner in place of a blocking exec, so body runs from inside the
    // opener. A test therefore sets up its rows, rights and answers before it calls the opener,
    // and the checks it makes after that call see the state the closed editor left behind.
    explicit FormEnv(std::function<void(DataRecord&)> body) {
        dialogs::setModalRunner([this, body](QWidget* w) {
            auto* form = qobject_cast<DataRecord*>(w);
            EXPECT_NE(nullptr, form);
            // A failed ASSERT in body returns from body alone: the runner still returns 0 and the
            // opener goes on to its end.
            if (form) {
                ++shown;
                form->show();
                body(*form);
            }
            return 0;
        });
    }
    // The runner holds this, so it has to be taken out before the object goes, or a later modal
    // call would run into a destroyed environment.
    ~FormEnv() { dialogs::setModalRunner(nullptr); }
    // Raised before body runs, so it reads 1 even when body stops early. It stays 0 when the
    // opener refuses before it gets to the modal call.
    int shown = 0;
};

// Sets the text through the form and not the keyboard, so neither focus nor an active window is
// needed.
void type(DataRecord& f, Field field, const QString& text) { f.setFieldText(field, text); }

// Copies seven values from the sample record of fillValid and leaves the other fields as the
// opener filled them. Tests of a failed check call this first and then spoil one field, so that
// the check they mean is the one that stops the save.
void typeValid(DataRecord& f) {
    editor::ReportRecord r;
    editortest::fillValid(r);
    for (Field field : {Field::Text1, Field::Text2, Field::Text4, Field::Combopart, Field::Text14, Field::Text15,
                        Field::Text16})
        type(f, field, r[field]);
}

bool buttonEnabled(DataRecord& f, Button b) {
    return component::property(f.button(b), QStringLiteral("Enabled")).toBool();
}

// Three stages in one editor: the defaults of a new report, the first F5 that stores it and turns
// the fields read-only, and a second F5 that must leave the count at 1.
TEST(DataRecordForm, NewShowsTheDefaultsAndF5SavesIt) {
    FormEnv env([](DataRecord& f) {
        EXPECT_EQ(QStringLiteral("DataRecord"), f.objectName());
        EXPECT_EQ(QStringLiteral("报告信息"), f.windowTitle());
        EXPECT_EQ(editor::todayText(), f.fieldText(Field::Text9));
        EXPECT_EQ(QStringLiteral("1"), f.fieldText(Field::Text10));
        EXPECT_EQ(QStringLiteral("男"), f.fieldText(Field::Text3));
        EXPECT_EQ(QStringLiteral("岁"), f.fieldText(Field::ComboAge));
        EXPECT_EQ(editortest::kUser, f.fieldText(Field::Text12));
        EXPECT_TRUE(f.fieldText(Field::Text1).isEmpty());
        EXPECT_FALSE(f.fieldWidget(Field::Text12)->isEnabled());
        EXPECT_TRUE(f.fieldWidget(Field::Text1)->isEnabled());
        EXPECT_TRUE(f.fieldWidget(Field::Combozy)->isEnabled());
        EXPECT_FALSE(buttonEnabled(f, Button::ButtnNew));
        EXPECT_TRUE(buttonEnabled(f, Button::ButtnSave));

        typeValid(f);
        // The key goes to a field and not to the form, as it does when the user presses F5 while
        // typing.
        QTest::keyClick(f.fieldWidget(Field::Text1), Qt::Key_F5);
        EXPECT_EQ(1, editortest::reportCount());
        // LastInsertId() still belongs to the row just saved, as nothing else was inserted since;
        // the form must have taken over the same id.
        EXPECT_EQ(QString::number(foundation::LastInsertId()), f.UpdateIdout());
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        EXPECT_FALSE(buttonEnabled(f, Button::ButtnSave));
        EXPECT_TRUE(buttonEnabled(f, Button::ButtnEnable));

        QTest::keyClick(f.fieldWidget(Field::Text1), Qt::Key_F5);  // read-only: nothing
        EXPECT_EQ(1, editortest::reportCount());
        // Save is disabled after the store, so closing asks nothing; the empty message list
        // checked after the opener confirms it.
        EXPECT_TRUE(f.close());
    });
    editor::NewReport();
    EXPECT_EQ(1, env.shown);
    EXPECT_TRUE(env.fx.messages().isEmpty());
    // By the time the opener returns, the closed editor must no longer be registered as the
    // current one.
    EXPECT_EQ(nullptr, DataRecord::current());
}

TEST(DataRecordForm, ClosingUnsavedAsksAndNoClosesWithoutSaving) {
    FormEnv env([](DataRecord& f) {
        typeValid(f);
        EXPECT_TRUE(f.close());
    });
    // Set before the opener, because the closing question comes up while NewReport() is still
    // running.
    env.fx.answerWith(dialogs::Answer::No);
    editor::NewReport();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("报告未保存，是否保存？"), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(0, editortest::reportCount());
}

// Closes three times under the same answer. With "abc" as age, Yes leads to a failed check and the
// editor stays; with "45", Yes stores the report and the editor still stays; the third close finds
// nothing to save and goes through.
TEST(DataRecordForm, ClosingWithYesSavesAndStaysOpen) {
    FormEnv env([&](DataRecord& f) {
        typeValid(f);
        type(f, Field::Text4, QStringLiteral("abc"));
        EXPECT_FALSE(f.close());  // Yes: the check fails, the editor stays
        // This is the form's own focusWidget(), which remembers the child that was given the focus
        // even if the window is not active, so no activation is needed here.
        EXPECT_EQ(f.fieldWidget(Field::Text4), f.focusWidget());
        EXPECT_EQ(QStringLiteral("abc"), static_cast<QLineEdit*>(f.fieldWidget(Field::Text4))->selectedText());
        type(f, Field::Text4, QStringLiteral("45"));
        EXPECT_FALSE(f.close());  // Yes: saved, still open
        EXPECT_EQ(1, editortest::reportCount());
        EXPECT_TRUE(f.close());   // Save is off now: no question
    });
    env.fx.answerWith(dialogs::Answer::Yes);
    editor::NewReport();
    QStringList texts;
    for (const auto& m : env.fx.messages()) texts << m.text;
    // The first close gives two texts, the question and the failed check, the second gives the
    // question alone and the third gives none: three in this order.
    EXPECT_EQ((QStringList{"报告未保存，是否保存？", "年龄应该为数字", "报告未保存，是否保存？"}), texts);
}

// The field that fails lies in the view that is hidden at that moment. The save has to bring that
// view up as well as set the focus, or the user would not see which field is meant.
TEST(DataRecordForm, AFailedCheckInThePictureViewSwitchesToTheInformationView) {
    FormEnv env([](DataRecord& f) {
        typeValid(f);
        // Text16 is emptied after the valid values are in, so the focus checked below can only
        // come from this field's check.
        type(f, Field::Text16, QString());
        QWidget* info = f.findChild<QWidget*>(QStringLiteral("Picdata2"));
        QWidget* pictures = f.findChild<QWidget*>(QStringLiteral("Picpic"));
        ASSERT_TRUE(info && pictures);
        EXPECT_TRUE(pictures->isVisible());
        EXPECT_FALSE(info->isVisible());
        f.ButtnSave_Click();
        EXPECT_TRUE(info->isVisible());
        EXPECT_FALSE(pictures->isVisible());
        EXPECT_EQ(f.fieldWidget(Field::Text16), f.focusWidget());
        // An enabled Save is what makes close() ask. Turning it off in the session lets the editor
        // close without a question that the test is not about.
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    const qint64 uid = editortest::addStudy(env.fx);
    editor::NewReportFromStudy(uid);
    EXPECT_EQ(1, env.shown);
}

// The expected number and age are those of the study that addStudy() stores; the study must exist
// before the opener runs, as its uid is the opener's argument.
TEST(DataRecordForm, FromAStudyPrefillsAndShowsTheStudyRoot) {
    FormEnv env([](DataRecord& f) {
        EXPECT_EQ(QStringLiteral("P77"), f.fieldText(Field::Text1));
        EXPECT_EQ(QStringLiteral("45"), f.fieldText(Field::Text4));
        auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(1, tree->topLevelItemCount());
        // Only the start of the item's data is compared; what follows "top" is left open.
        EXPECT_TRUE(tree->topLevelItem(0)->data(0, Qt::UserRole).toString().startsWith("top"));
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    editor::NewReportFromStudy(editortest::addStudy(env.fx));
    EXPECT_EQ(1, env.shown);
}

// The refusal needs both conditions set up below: a report whose rpdr is not the current user, and
// the right at index 2 switched off. Viewing is still allowed, so the editor opens and the refusal
// comes from the button.
TEST(DataRecordForm, ModifyOfAnotherUsersReportIsRefused) {
    FormEnv env([](DataRecord& f) {
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        f.ButtnEnable_Click();
        EXPECT_FALSE(f.fieldWidget(Field::Text1)->isEnabled());
        f.close();
    });
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', '王医生')"));
    foundation::UserRights[2] = false;
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    const auto shown = env.fx.messages();
    // Exactly one message also shows that closing asked nothing: the refused change left no
    // unsaved state behind.
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("你没有修改其他人所建报告的权限，操作取消"), shown[0].text);
}

// The same report and right as in the test before, but opened for modification at once. The
// refusal then comes before the modal call, so shown stays 0 while the message is still given.
TEST(DataRecordForm, ModifyOpenerRefusesWithoutShowingTheEditor) {
    FormEnv env([](DataRecord&) {});
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', '王医生')"));
    foundation::UserRights[2] = false;
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::Modify);
    EXPECT_EQ(0, env.shown);
    EXPECT_EQ(1, env.fx.messages().size());
}

TEST(DataRecordForm, LabelsTakeTheReportItemNames) {
    FormEnv env([](DataRecord& f) {
        auto* label = f.findChild<QLabel*>(QStringLiteral("Label32"));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(QStringLiteral("床位"), label->text());
        EXPECT_EQ(QStringLiteral("DSA号"), f.findChild<QLabel*>(QStringLiteral("Label1"))->text());
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    // Renamed before the editor opens, because the labels get their texts while it is being
    // opened. Only item 08 is changed, so Label1 must keep its usual name.
    env.fx.exec(QStringLiteral("update bgxm set xmmc='床位' where xmid='08'"));
    editor::NewReport();
}

TEST(DataRecordForm, OpenedReportShowsItsPictures) {
    FormEnv env([](DataRecord& f) {
        // The four boxes share one object name, so they are fetched as a list and counted. The
        // count shows that one picture arrived; PictureSlotFlags, checked after the opener, shows
        // that it was the second slot.
        const auto boxes = f.findChildren<QLabel*>(QStringLiteral("Picload"));
        ASSERT_EQ(4, boxes.size());
        int withPicture = 0;
        for (QLabel* b : boxes)
            if (!b->pixmap().isNull()) ++withPicture;
        EXPECT_EQ(1, withPicture);
        f.close();
    });
    const QByteArray jpeg = editortest::writeJpeg(0, Qt::red);
    // The doubled backslash is C++ escaping: the statement holds \a|1 as the source. The two bound
    // values go to rpdr and picture2, in that order.
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr, picsource2, picture2) values ('D5', ?, '\\a|1', ?)"),
                {editortest::kUser, jpeg});
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    EXPECT_EQ((std::array<bool, 4>{false, true, false, false}), editor::PictureSlotFlags);
}

TEST(DataRecordForm, ButtonClicksReachTheCommands) {
    FormEnv env([](DataRecord& f) {
        QWidget* back = f.button(Button::ButtnBack);
        // Skipping returns from body only. The opener still finishes and the check of env.shown
        // below still runs, so the editor must have been shown even in a skipped run.
        if (back->metaObject()->indexOfSignal("Click()") < 0) GTEST_SKIP() << "Brissel control not registered";
        QWidget* newButton = f.button(Button::ButtnNew);
        // Invoking a signal by name emits it, so this tests the connection from the button to its
        // command without needing the control's class. The view opened with disabled fields;
        // enabled ones show that the command ran.
        ASSERT_TRUE(QMetaObject::invokeMethod(newButton, "Click"));
        EXPECT_TRUE(f.fieldWidget(Field::Text1)->isEnabled());
        f.session().setEnabled(Button::ButtnSave, false);
        ASSERT_TRUE(QMetaObject::invokeMethod(back, "Click"));
        EXPECT_FALSE(f.isVisible());
    });
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D5', ?)"), {editortest::kUser});
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), editor::OpenProfile::View);
    EXPECT_EQ(1, env.shown);
}

// ---- identifiers too long for their fields ----

const char* const kLongId = "DSA20261217000012345";

// No tip on screen, as before the mouse came.
void hideTip() {
    QToolTip::hideText();
    // hideText() takes the tip away after a short delay. Without this wait the next isVisible()
    // could still see the old tip and take it for a new one.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// The tip a hover over the middle of field shows: the help event goes to the widget
// under the mouse there, as the application sends it.
QString hoverTip(QWidget* field) {
    // Clears a tip left by an earlier step, so that what is read at the end can only come from
    // this hover.
    hideTip();
    QWidget* window = field->window();
    const QPoint at = field->mapTo(window, field->rect().center());
    QWidget* under = window->childAt(at);
    // Fails if another widget lies over the field or inside it at that point, since the help event
    // would then go to that one.
    EXPECT_EQ(field, under);
    if (!under) return QStringLiteral("(nothing under the mouse)");
    QHelpEvent help(QEvent::ToolTip, under->mapFrom(window, at), window->mapToGlobal(at));
    QApplication::sendEvent(under, &help);
    // sendEvent() returns after the event is handled, so the tip can be read at once. No tip gives
    // an empty string, which matches a wantTip of "".
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Replaces the text of the focused field through the keyboard.
void typeOver(QWidget* field, const QString& text) {
    // The application's focus widget is set only while the window is active, so callers wait for
    // the activation first; otherwise the check below stops this helper before a key is sent.
    field->setFocus(Qt::TabFocusReason);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(field, focused);
    // Select all and delete come as separate keys because value may be empty: keyClicks() then
    // sends nothing and the old text would stay.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focused, Qt::Key_Backspace);
    QTest::keyClicks(focused, text);
}

// Ties a field of the form to the column of reports it is loaded from, so that one scenario can
// run on each identifier. The name becomes part of the test's name and may hold only letters,
// digits and underscores.
struct IdField {
    const char* name;
    Field field;
    const char* column;
};
const IdField kIdFields[] = {
    {.name = "DsaNumber", .field = Field::Text1, .column = "obligate5"},
    {.name = "InPatientNumber", .field = Field::Text8, .column = "inpatientid"},
    {.name = "OutPatientNumber", .field = Field::Text18, .column = "obligate3"},
};
// gtest finds this through the argument's type and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const IdField& f, std::ostream* os) { *os << f.name; }

// What changes the field's value: the opener (a new report when value is nullptr), the
// keyboard typing over or after the text, another stored report opened into the editor.
enum class Change { Open, TypeOver, TypeOn, OpenAnother };
struct IdStep {
    Change change;
    // With TypeOn this is only the part added: "D12" followed by "0261217010" leaves
    // "D120261217010" in the field, which is then the wanted tip.
    const char* value;
    const char* wantTip;  // what a hover shows afterwards; "" for no tip
};
struct IdScenario {
    const char* name;
    // Handed to the opener only when the first step is Open; the scenarios that begin by typing
    // start from a new report instead.
    OpenProfile profile;
    bool editing;  // the fields are enabled
    IdStep first, second;
};
void PrintTo(const IdScenario& s, std::ostream* os) { *os << s.name; }

// The value goes from short to long and from long to short, both by loading and by typing, because
// a tip must appear when the text outgrows the field and must also go away again. The cleared
// field is the limit case: an empty text has no tip.
const IdScenario kIdScenarios[] = {
    {.name = "ViewedShortThenLong", .profile = OpenProfile::View, .editing = false,
     .first = {Change::Open, "D12", ""}, .second = {Change::OpenAnother, kLongId, kLongId}},
    {.name = "ViewedLongThenShort", .profile = OpenProfile::View, .editing = false,
     .first = {Change::Open, kLongId, kLongId}, .second = {Change::OpenAnother, "D12", ""}},
    {.name = "ModifiedLongThenCleared", .profile = OpenProfile::Modify, .editing = true,
     .first = {Change::Open, kLongId, kLongId}, .second = {Change::TypeOver, "", ""}},
    {.name = "TypedShortThenLengthened", .profile = OpenProfile::Modify, .editing = true,
     .first = {Change::TypeOver, "D12", ""}, .second = {Change::TypeOn, "0261217010", "D120261217010"}},
    {.name = "TypedLongThenShortened", .profile = OpenProfile::Modify, .editing = true,
     .first = {Change::TypeOver, kLongId, kLongId}, .second = {Change::TypeOver, "D12", ""}},
};

class IdentifierTip : public ::testing::TestWithParam<std::tuple<IdField, IdScenario>> {
protected:
    // A stored report with value in the field's column; returns its ctid.
    QString storeReport(const char* value) {
        // The insert gives the three identifiers short values, then the update replaces the one
        // under test. A column name cannot be bound as a parameter, so it is put into the text
        // from the fixed table, while the value stays bound.
        const IdField& id = std::get<0>(GetParam());
        env.fx.exec(QStringLiteral("insert into reports (obligate5, inpatientid, obligate3, rpdr) values "
                                   "('D5', 'Z5', 'M5', ?)"),
                    {editortest::kUser});
        const QString ctid = QString::number(foundation::LastInsertId());
        env.fx.exec(QStringLiteral("update reports set %1=? where ctid=?").arg(QLatin1String(id.column)),
                    {QString::fromUtf8(value), ctid});
        return ctid;
    }
    void apply(DataRecord& f, const IdStep& step) {
        // Taken once and used again for the hover after another report was loaded, which relies on
        // the open form keeping its widgets.
        QWidget* field = f.fieldWidget(std::get<0>(GetParam()).field);
        const QString value = QString::fromUtf8(step.value);
        switch (step.change) {
        case Change::Open: break;  // done by the opener
        case Change::TypeOver: typeOver(field, value); break;
        case Change::TypeOn:
            // Focus by Tab would select the text of a line edit and the typing would replace it.
            // Another reason together with End puts the caret behind the text, so the keys are
            // appended.
            field->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClicks(QApplication::focusWidget(), value);
            break;
        case Change::OpenAnother:
            // The report is stored while the editor is open and loaded into the same form. A
            // failure here leaves apply() before the hover is checked.
            ASSERT_TRUE(editor::LoadReportIntoOpenEditor(storeReport(step.value), OpenProfile::View));
            break;
        }
        EXPECT_EQ(std::string(step.wantTip), hoverTip(field).toStdString())
            << "field holds " << f.fieldText(std::get<0>(GetParam()).field).toStdString();
    }

    // Runs both steps in one open editor, so the second starts from the tip state the first left.
    // The lambda may use GetParam() because it is called only once the test opens an editor.
    FormEnv env{[this](DataRecord& f) {
        const IdScenario& sc = std::get<1>(GetParam());
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        // Checks the scenario's premise before any key is sent: a disabled field would ignore the
        // typing, and an enabled one would not test the viewed state.
        EXPECT_EQ(sc.editing, f.fieldWidget(std::get<0>(GetParam()).field)->isEnabled());
        apply(f, sc.first);
        apply(f, sc.second);
        hideTip();
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    }};
};

TEST_P(IdentifierTip, ShowsTheWholeValueOnlyWhereItDoesNotFit) {
    const IdScenario& sc = std::get<1>(GetParam());
    // An Open step is carried out here, by the opener itself, which is why apply() does nothing
    // for it but check the tip.
    if (sc.first.change == Change::Open) editor::LoadReportIntoEditor(storeReport(sc.first.value), sc.profile);
    else editor::NewReport();
    EXPECT_EQ(1, env.shown);
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

// Three identifiers times five scenarios give 15 tests, with names such as
// DsaNumber_ViewedShortThenLong.
INSTANTIATE_TEST_SUITE_P(, IdentifierTip,
                         ::testing::Combine(::testing::ValuesIn(kIdFields), ::testing::ValuesIn(kIdScenarios)),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

// Whether a field shows its whole text agrees with how the line edit paints it: a text
// that fits is painted alike with the caret at its start and at its end, one that does
// not is scrolled to bring the end into sight. The field is widened pixel by pixel across
// the width its text needs.
struct MeasureCase {
    const char* name;
    const char* text;
};
// Glyph widths differ widely between these texts, so a rule that counted characters instead of
// measuring them would disagree with the painting.
const MeasureCase kMeasureCases[] = {
    {.name = "Digits", .text = "DSA20261217000012345"},
    {.name = "Short", .text = "D12"},
    {.name = "Wide", .text = "WWWWWWWW"},
    {.name = "Narrow", .text = "iiii1111llll"},
    {.name = "Chinese", .text = "门诊2026年12月17日0001"},
};
void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class WholeTextMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(WholeTextMeasure, AgreesWithThePaintedField) {
    FormEnv env([](DataRecord& f) {
        auto* field = static_cast<QLineEdit*>(f.fieldWidget(Field::Text1));
        const QString text = QString::fromUtf8(GetParam().text);
        f.setFieldText(Field::Text1, text);
        const int needed = field->fontMetrics().horizontalAdvance(text);
        int fitting = 0, cut = 0;
        // For a text of 100 pixels this tries the widths 92 to 124, 33 in all. Frame and margins
        // take their share of the field, so the change from cut to whole is looked for above the
        // bare text width.
        for (int width = needed - 8; width <= needed + 24; ++width) {
            field->resize(width, field->height());
            field->setCursorPosition(0);
            const QImage atStart = field->grab().toImage();
            field->setCursorPosition(static_cast<int>(text.size()));
            const QImage atEnd = field->grab().toImage();
            const bool whole = atStart == atEnd;
            EXPECT_EQ(whole, editor::showsWholeText(*field)) << "width " << width;
            // The conditional yields the counter itself, so one increment serves both outcomes.
            ++(whole ? fitting : cut);
        }
        // Both outcomes must have occurred. If the range lay wholly on one side of the change, a
        // showsWholeText() with a constant result would pass the loop.
        EXPECT_GT(fitting, 0);
        EXPECT_GT(cut, 0);
        f.close();
    });
    editor::NewReport();
    EXPECT_EQ(1, env.shown);
}

INSTANTIATE_TEST_SUITE_P(, WholeTextMeasure, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The mouse resting on the disabled DSA field of a viewed report brings up the whole number.
TEST(DataRecordForm, HoverOverAViewedLongDsaNumberShowsItWhole) {
    // Unlike hoverTip(), this sends mouse moves and leaves it to Qt to raise the help event, so it
    // covers the whole way from a resting mouse to the tip on a disabled field.
    FormEnv env([](DataRecord& f) {
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QWidget* field = f.fieldWidget(Field::Text1);
        ASSERT_FALSE(field->isEnabled());
        hideTip();
        const QPoint middle = field->rect().center();
        // Two different points, so at least one of them is a real movement wherever the mouse was
        // before.
        QTest::mouseMove(field, middle - QPoint(4, 0));
        QTest::mouseMove(field, middle);
        // The tip comes only after the wake-up delay of the style, hence a wait of up to 5000 ms
        // rather than a direct check.
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
        EXPECT_EQ(std::string(kLongId), QToolTip::text().toStdString());
        hideTip();
        f.close();
    });
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values (?, ?)"),
                {QString::fromLatin1(kLongId), editortest::kUser});
    editor::LoadReportIntoEditor(QString::number(foundation::LastInsertId()), OpenProfile::View);
    EXPECT_EQ(1, env.shown);
}

}  // namespace

// A report stored with CR LF or lone CR breaks (older programs wrote them) holds no input of
// the user's just for being opened for modification: the editor shows its lines and keeps LF,
// and opening a related report into the editor asks nothing. A line typed on is input.
struct StoredBreaks {
    const char* name;
    const char* stored;
    const char* typed;  // typed at the end of 诊疗经过DSA征象; nullptr: nothing
    // How often the unsaved question is expected when the second report is loaded over the first.
    int questions;
};
void PrintTo(const StoredBreaks& s, std::ostream* os) { *os << s.name; }
// The first three hold the same kind of text with different breaks, LF being the form the editor
// keeps. The last adds one typed character to a CR LF text and expects the question, which shows
// that real input in such a text is still noticed.
const StoredBreaks kStoredBreaks[] = {
    {.name = "CrLf", .stored = "1. 穿刺\r\n2. 造影\r\n\r\n3. 结束", .typed = nullptr, .questions = 0},
    {.name = "LoneCr", .stored = "1. 穿刺\r2. 造影\r\r3. 结束", .typed = nullptr, .questions = 0},
    {.name = "LineFeed", .stored = "1. 穿刺\n2. 造影\n\n3. 结束", .typed = nullptr, .questions = 0},
    {.name = "CrLfTypedOn", .stored = "1. 穿刺\r\n2. 造影", .typed = "x", .questions = 1},
};
class StoredLineBreaks : public ::testing::TestWithParam<StoredBreaks> {};

TEST_P(StoredLineBreaks, AreNoInputOfTheUser) {
    const StoredBreaks& c = GetParam();
    QString other;
    // Captures by reference because other is filled only after this line, once both reports are
    // stored, and still before the opener runs body.
    FormEnv env([&](DataRecord& f) {
        ASSERT_TRUE(f.fieldWidget(Field::Text15)->isEnabled());
        if (c.typed) {
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            f.fieldWidget(Field::Text15)->setFocus(Qt::OtherFocusReason);
            // Ctrl+End goes to the end of the whole text; End alone would stop at the end of the
            // current line.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        }
        // This is the step that asks if the form believes it holds input. The answer No, set
        // below, lets the load go on without saving, so it must succeed in the typed case too.
        ASSERT_TRUE(editor::LoadReportIntoOpenEditor(other, OpenProfile::View));
        f.session().setEnabled(Button::ButtnSave, false);
        f.close();
    });
    env.fx.answerWith(dialogs::Answer::No);
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr, checksymptom) values ('D5', ?, ?)"),
                {editortest::kUser, QString::fromUtf8(c.stored)});
    // Each id is read right after its own insert; after the second one LastInsertId() would name
    // the other report.
    const QString stored = QString::number(foundation::LastInsertId());
    env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr) values ('D6', ?)"), {editortest::kUser});
    other = QString::number(foundation::LastInsertId());
    editor::LoadReportIntoEditor(stored, OpenProfile::Modify);
    EXPECT_EQ(1, env.shown);
    QStringList texts;
    for (const auto& m : env.fx.messages()) texts << m.text;
    // Counts this one question only and prints every message text when the count is wrong.
    EXPECT_EQ(c.questions, texts.count(QStringLiteral("报告未保存，是否保存？"))) << texts.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(, StoredLineBreaks, ::testing::ValuesIn(kStoredBreaks),
                         [](const auto& i) { return std::string(i.param.name); });
