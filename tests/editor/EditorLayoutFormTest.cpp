// The editor form's writing aids and look offscreen: suggestions from typing only, word and
// phrase insertion, symbol buttons, the remembered side-panel tab, the description grid's
// editing, the view tabs and the chrome drawn per skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include "Chrome.h"
#include "DataRecord.h"
#include "EditorFixture.h"
#include "EditorLayout.h"
#include "ReportFields.h"
#include "Modini.h"
#include "ReportLoader.h"
#include "SettingInputCases.h"
#include "SidePanel.h"
#include "TestSupport.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

using editor::DataRecord;
using editor::Field;
using editor::SidePanel;

namespace {

QColor bgr(std::int32_t c) { return foundation::colorOf(c); }

// Types text as key presses carrying the characters (QTest knows only ASCII keys).
void typeInto(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

class EditorForm : public ::testing::Test {
protected:
    void SetUp() override {
        env.fx.exec("delete from zymc");  // the shipped symbols: these tests arrange their own terms
        for (auto [name, fl] : {std::pair{"血管造影", ""}, {"冠状动脉", "血"}, {"出血", ""}, {"±", "V"}, {"×", "V"}})
            env.fx.exec("insert into zymc (name, fl) values (?, ?)", {QString::fromUtf8(name), QString::fromUtf8(fl)});
    }
    void TearDown() override {
        if (form) {
            form->session().setEnabled(editor::Button::ButtnSave, false);
            form->close();
        }
        delete form;
    }
    void ini(const char* key, const QString& value) {
        foundation::WriteIni("system", QString::fromLatin1(key), value, env.fx.settings());
    }
    QString ini(const char* key) { return foundation::ReadIni("system", QString::fromLatin1(key), "", env.fx.settings()); }
    // A new report in the editing state, shown.
    DataRecord& open(bool editing = true) {
        form = new DataRecord;
        if (editing) editor::NewBlankReport(form->session());
        form->refresh();
        form->show();
        QApplication::setActiveWindow(form);
        QCoreApplication::processEvents();
        return *form;
    }
    QPlainTextEdit* text15() { return static_cast<QPlainTextEdit*>(form->fieldWidget(Field::Text15)); }
    QLineEdit* text14() { return static_cast<QLineEdit*>(form->fieldWidget(Field::Text14)); }
    SidePanel& side() { return *form->sidePanel(); }
    QStringList captions() {
        QStringList out;
        for (int i = 0; i < side().SuggestionCount(); ++i)
            if (!side().suggestionLabel(i)->text().isEmpty()) out << side().suggestionLabel(i)->text();
        return out;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2)); }
    void setCaret(QPlainTextEdit* t, int pos, int selected = 0) {
        QTextCursor c = t->textCursor();
        c.setPosition(pos);
        if (selected) c.setPosition(pos + selected, QTextCursor::KeepAnchor);
        t->setTextCursor(c);
    }

    editortest::EditorEnv env;
    DataRecord* form = nullptr;
};

// ---- word suggestions ----

TEST_F(EditorForm, TypingListsTheTermsAndAClickReplacesTheTypedCharacter) {
    DataRecord& f = open();
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("左血"));
    EXPECT_EQ((QStringList{"血管造影", "冠状动脉", "出血"}), captions());
    EXPECT_GT(side().Piczymc()->height(), 1);
    EXPECT_EQ(QStringLiteral("Text15"), f.FocusedField);

    click(side().suggestionLabel(0));
    EXPECT_EQ(QStringLiteral("左血管造影"), text15()->toPlainText());
    EXPECT_EQ(5, text15()->textCursor().position());
    click(side().suggestionLabel(2));  // a second word is appended, nothing removed
    EXPECT_EQ(QStringLiteral("左血管造影出血"), text15()->toPlainText());
    EXPECT_EQ((QStringList{"血管造影", "冠状动脉", "出血"}), captions());  // insertion looks nothing up
}

TEST_F(EditorForm, TextSetByTheProgramLooksNothingUp) {
    DataRecord& f = open();
    f.setFieldText(Field::Text14, QStringLiteral("血"));  // a line edit puts its caret at the end
    f.setFieldText(Field::Text15, QStringLiteral("出血"));
    text14()->setCursorPosition(1);
    f.setFieldText(Field::Text16, QStringLiteral("血"));
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_EQ(1, side().Piczymc()->height());  // as loaded: never listed
    // Typing in the line edit does look up.
    text14()->setFocus();
    typeInto(text14(), QStringLiteral("血"));
    EXPECT_EQ(3, captions().size());
    // Emptied by the program: the panel collapses.
    f.setFieldText(Field::Text14, QString());
    EXPECT_EQ(0, side().Piczymc()->height());
}

TEST_F(EditorForm, AClickOnAReadOnlyOrDisabledFieldIsInert) {
    DataRecord& f = open();
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("血"));
    ASSERT_FALSE(captions().isEmpty());
    text15()->setReadOnly(true);
    click(side().suggestionLabel(0));
    EXPECT_EQ(QStringLiteral("血"), text15()->toPlainText());
    text15()->setReadOnly(false);
    f.session().record[Field::Text15] = QStringLiteral("血");
    f.session().setFieldsEnabled(false);
    f.refresh();
    click(side().suggestionLabel(0));
    EXPECT_EQ(QStringLiteral("血"), text15()->toPlainText());
}

TEST_F(EditorForm, MoreHitsThanLabelsGrowThePoolWhichNeverShrinks) {
    for (int i = 0; i < 49; ++i) env.fx.exec("insert into zymc (name, fl) values (?, '')", {QStringLiteral("造影第%1号较长的术语名称").arg(i)});
    open();
    EXPECT_EQ(50, side().SuggestionCount());
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("影"));  // 血管造影 and the 49 others: 50
    EXPECT_EQ(50, side().SuggestionCount());
    env.fx.exec("insert into zymc (name, fl) values ('造影49', '')");
    typeInto(text15(), QStringLiteral("影"));
    EXPECT_EQ(51, captions().size());
    EXPECT_EQ(100, side().SuggestionCount());
    typeInto(text15(), QStringLiteral("血"));
    EXPECT_EQ(3, captions().size());
    EXPECT_EQ(100, side().SuggestionCount());
    // Rows beyond the viewport show the scroll buttons; a step moves the panel 250 twips.
    typeInto(text15(), QStringLiteral("影"));
    ASSERT_TRUE(side().scrollButton(true)->isVisibleTo(&side()))
        << side().Piczymc()->height() << " in " << side().Picmc()->height();
    side().scrollSuggestionsDown();
    EXPECT_EQ(-250, side().suggestionTop());
    side().scrollSuggestionsUp();
    EXPECT_EQ(0, side().suggestionTop());
}

TEST_F(EditorForm, ASaveEmptiesAndCollapsesTheSuggestions) {
    DataRecord& f = open();
    editor::ReportRecord r;
    editortest::fillValid(r);
    for (Field field : {Field::Text1, Field::Text2, Field::Text4, Field::Combopart, Field::Text14, Field::Text16})
        f.setFieldText(field, r[field]);
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("血"));
    ASSERT_FALSE(captions().isEmpty());
    f.ButtnSave_Click();
    ASSERT_EQ(1, editortest::reportCount());
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_EQ(0, side().Piczymc()->height());
}

// ---- symbols and InsertPhrase ----

TEST_F(EditorForm, SymbolButtonsSitInRowsOf19) {
    for (int i = 0; i < 18; ++i) env.fx.exec("insert into zymc (name, fl) values (?, 'V')", {QString::number(i)});
    ini("kz", "0");
    open();
    ASSERT_EQ(20, side().symbolCount());
    using editor::layout::px;
    EXPECT_EQ(QRect(px(30), px(30), px(480), px(450)), side().symbolButton(0)->geometry());
    EXPECT_EQ(QPoint(px(30 + 18 * 510), px(30)), side().symbolButton(18)->pos());
    EXPECT_EQ(QPoint(px(30), px(510)), side().symbolButton(19)->pos());
    EXPECT_EQ(QStringLiteral("±"), component::property(side().symbolButton(0), "Caption").toString());
}

struct PhraseCase {
    const char* name;
    int caret, selected;
    const char* want;
    int wantCaret;
};
const PhraseCase kPhrases[] = {
    {"middle_with_selection", 3, 1, "abc±ef", 4},
    {"start_with_selection", 0, 2, "±abcdef", 1},
    {"end", 6, 0, "abcdef±", 7},
};
class InsertPhraseInForm : public EditorForm, public ::testing::WithParamInterface<PhraseCase> {};
TEST_P(InsertPhraseInForm, ASymbolClickInsertsAtTheCaret) {
    const PhraseCase& c = GetParam();
    DataRecord& f = open();
    f.setFieldText(Field::Text15, QStringLiteral("abcdef"));
    text15()->setFocus();
    setCaret(text15(), c.caret, c.selected);
    ASSERT_TRUE(QMetaObject::invokeMethod(side().symbolButton(0), "Click"));
    EXPECT_EQ(QString::fromUtf8(c.want), text15()->toPlainText());
    EXPECT_EQ(c.wantCaret, text15()->textCursor().position());
    EXPECT_FALSE(text15()->textCursor().hasSelection());
    EXPECT_TRUE(captions().isEmpty());  // an insertion opens no suggestions
}
INSTANTIATE_TEST_SUITE_P(, InsertPhraseInForm, ::testing::ValuesIn(kPhrases),
                         [](const auto& i) { return std::string(i.param.name); });

// A common description stored with CR LF or lone CR breaks (by an older program) goes in as
// its lines, and the caret stands right after it: what is typed next follows the phrase.
struct BrokenPhraseCase {
    const char* name;
    const char* phrase;
};
const BrokenPhraseCase kBrokenPhrases[] = {
    {"crlf", "1. 穿刺\r\n2. 造影\r\n3. 结束"},
    {"lone_cr", "1. 穿刺\r2. 造影\r3. 结束"},
    {"lf", "1. 穿刺\n2. 造影\n3. 结束"},
};
class BrokenPhraseInForm : public EditorForm, public ::testing::WithParamInterface<BrokenPhraseCase> {};
TEST_P(BrokenPhraseInForm, GoesInAsItsLinesWithTheCaretAfterIt) {
    DataRecord& f = open();
    f.setFieldText(Field::Text15, QStringLiteral("ab"));
    text15()->setFocus();
    setCaret(text15(), 1, 0);
    f.InsertPhrase(QString::fromUtf8(GetParam().phrase));
    EXPECT_EQ(QStringLiteral("a1. 穿刺\n2. 造影\n3. 结束b"), text15()->toPlainText());
    QTest::keyClicks(text15(), QStringLiteral("x"));
    EXPECT_EQ(QStringLiteral("a1. 穿刺\n2. 造影\n3. 结束xb"), text15()->toPlainText());
}
INSTANTIATE_TEST_SUITE_P(, BrokenPhraseInForm, ::testing::ValuesIn(kBrokenPhrases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(EditorForm, PhraseGoesNowhereBeforeAFieldHadTheFocusOrWhenReadOnly) {
    DataRecord& f = open();
    f.setFieldText(Field::Text15, QStringLiteral("abc"));
    f.InsertPhrase(QStringLiteral("±"));
    EXPECT_EQ(QStringLiteral("abc"), text15()->toPlainText());
    text15()->setFocus();
    f.session().record[Field::Text15] = QStringLiteral("abc");
    f.session().setFieldsEnabled(false);
    f.refresh();
    f.InsertPhrase(QStringLiteral("±"));
    EXPECT_EQ(QStringLiteral("abc"), text15()->toPlainText());
}

// Tabbing into the line edit selects its text for the platform; a phrase must not replace it.
TEST_F(EditorForm, APhraseNeverReplacesASelectionTheUserDidNotMake) {
    DataRecord& f = open();
    f.setFieldText(Field::Text14, QStringLiteral("冠脉造影"));
    text14()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QStringLiteral("Text14"), f.FocusedField);
    EXPECT_FALSE(text14()->hasSelectedText());
    text14()->setCursorPosition(4);
    f.InsertPhrase(QStringLiteral("±"));
    EXPECT_EQ(QStringLiteral("冠脉造影±"), text14()->text());
    // A selection the user makes is replaced.
    text14()->setSelection(2, 2);
    f.InsertPhrase(QStringLiteral("×"));
    EXPECT_EQ(QStringLiteral("冠脉×±"), text14()->text());
}

// ---- side panel tab ----

TEST_F(EditorForm, TheTabIsRememberedAndOtherNumbersKept) {
    ini("fzindex", "2");
    ini("mrms", "3");
    open(false);
    EXPECT_EQ(2, side().tab());
    EXPECT_TRUE(side().Gridms()->isVisibleTo(form));
    EXPECT_EQ(static_cast<int>(editor::layout::selectedSideTab().caption),
              component::property(side().tabButton(2), "ColorTnormal").toInt());
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(1), "Click"));
    EXPECT_TRUE(side().symbolButton(0)->isVisibleTo(form));
    form->close();
    EXPECT_EQ("1", ini("fzindex"));
    EXPECT_EQ("3", ini("mrms"));
    delete form;

    ini("fzindex", "5");
    open(false);
    EXPECT_EQ(5, side().tab());
    form->close();
    EXPECT_EQ("5", ini("fzindex"));
    delete form;
    form = nullptr;
    ini("fzindex", "");
    open(false);
    EXPECT_EQ(0, side().tab());
    EXPECT_TRUE(side().Piczymc()->isVisibleTo(form));
}

// ---- common descriptions ----

TEST_F(EditorForm, DescriptionsLoadEditInPlaceAndInsert) {
    env.fx.exec("update cyms set txtms='管腔通畅' where flid=2 and \"row\"=0 and col=1");
    ini("mrms", "2");
    DataRecord& f = open();
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(2), "Click"));
    grid::FlexGrid* grid = side().Gridms();
    EXPECT_EQ(QStringLiteral("管腔通畅"), grid->TextMatrix(0, 1));
    EXPECT_EQ(8, side().TreeMS()->topLevelItemCount());

    // Enter opens the editor on the cell; unchanged, Enter runs no statement.
    grid->setRow(0);
    grid->setCol(1);
    const qint64 before = editortest::count("select total_changes()");
    int enter = 13;
    emit grid->KeyPress(enter);
    ASSERT_TRUE(side().Textedit()->isVisible());
    EXPECT_EQ(QStringLiteral("管腔通畅"), side().Textedit()->text());
    QTest::keyClick(side().Textedit(), Qt::Key_Return);
    EXPECT_FALSE(side().Textedit()->isVisible());
    EXPECT_EQ(before, editortest::count("select total_changes()"));

    // Edited: the cell shows the typed text, the table the trimmed one.
    emit grid->KeyPress(enter);
    side().Textedit()->setText(QStringLiteral("  管腔狭窄 "));
    QTest::keyClick(side().Textedit(), Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("  管腔狭窄 "), grid->TextMatrix(0, 1));
    EXPECT_EQ(QStringLiteral("管腔狭窄"),
              foundation::QueryRecords("select txtms from cyms where flid=2 and \"row\"=0 and col=1").data()->text(0, 0));

    // A double-click inserts the phrase into the focused field.
    text15()->setFocus();
    f.setFieldText(Field::Text15, QString());
    emit grid->DblClick();
    EXPECT_EQ(QStringLiteral("  管腔狭窄 "), text15()->toPlainText());
}

// A refused update leaves the editor open and the cell as stored, so Enter tries again.
TEST_F(EditorForm, AFailedDescriptionUpdateCanBeRetried) {
    ini("mrms", "1");
    open(false);
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(2), "Click"));
    grid::FlexGrid* grid = side().Gridms();
    env.fx.exec("create trigger refuse before update on cyms begin select raise(abort, 'refused'); end");
    grid->setRow(1);
    grid->setCol(0);
    int enter = 13;
    emit grid->KeyPress(enter);
    side().Textedit()->setText(QStringLiteral("狭窄"));
    QTest::keyClick(side().Textedit(), Qt::Key_Return);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("系统错误"), shown[0].title);
    EXPECT_TRUE(side().Textedit()->isVisible());
    EXPECT_EQ(QString(), grid->TextMatrix(1, 0));
    env.fx.exec("drop trigger refuse");
    QTest::keyClick(side().Textedit(), Qt::Key_Return);
    EXPECT_FALSE(side().Textedit()->isVisible());
    EXPECT_EQ(QStringLiteral("狭窄"), grid->TextMatrix(1, 0));
    EXPECT_EQ(QStringLiteral("狭窄"),
              foundation::QueryRecords("select txtms from cyms where flid=1 and \"row\"=1 and col=0").data()->text(0, 0));
}

TEST_F(EditorForm, ACategoryNameEditIsStored) {
    open(false);
    QTreeWidgetItem* third = side().TreeMS()->topLevelItem(2);
    third->setText(0, QStringLiteral("外周血管"));
    EXPECT_EQ(QStringLiteral("外周血管"), ini("ms3"));
}

// A category name edited in place takes only what the settings file gives back as typed.
class CategoryNameInput : public EditorForm, public ::testing::WithParamInterface<testsupport::SettingInput> {
protected:
    QTreeWidgetItem* third() { return side().TreeMS()->topLevelItem(2); }
};

TEST_P(CategoryNameInput, RefusesWhatTheFileCannotHoldAndReadsBackWhatItTook) {
    const testsupport::SettingInput& input = GetParam();
    ini("ms3", QStringLiteral("主动脉"));
    open(false);
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(2), "Click"));
    QTreeWidget* tree = side().TreeMS();
    tree->setCurrentItem(third());
    tree->editItem(third());
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(QStringLiteral("主动脉"), editor->text());
    const QString want = testsupport::enterSettingInput(editor, input);
    EXPECT_EQ(want.toStdString(), editor->text().toStdString());
    EXPECT_TRUE(testsupport::showsReasonFor(editor, input));
    EXPECT_TRUE(testsupport::reasonCoversNoField(editor));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view takes the edit once the editor has the key
    EXPECT_EQ(want.toStdString(), third()->text(0).toStdString());
    EXPECT_EQ(want.toStdString(), ini("ms3").toStdString());
    // The editor opened again, as after a restart.
    form->session().setEnabled(editor::Button::ButtnSave, false);
    form->close();
    delete form;
    open(false);
    EXPECT_EQ(want.toStdString(), third()->text(0).toStdString());
}

INSTANTIATE_TEST_SUITE_P(, CategoryNameInput, ::testing::ValuesIn(testsupport::settingInputs(143)),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a fresh install: the shipped data.mdb and options.ini as they are ----

class FreshInstall : public EditorForm {
protected:
    void SetUp() override {}  // nothing arranged
};

struct CategoryCase {
    const char* name;
    int index;
    const char* caption;
};

const CategoryCase kShippedCategories[] = {
    {"ms1", 0, "冠状动脉"}, {"ms2", 1, "脑血管"},   {"ms3", 2, "主动脉"},   {"ms4", 3, "四肢血管"},
    {"ms5", 4, "肾动脉"},   {"ms6", 5, "肝脏介入"}, {"ms7", 6, "支架植入"}, {"ms8", 7, "术后建议"},
};

class ShippedCategory : public FreshInstall, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(ShippedCategory, IsNamedInTheTree) {
    open();
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(2), "Click"));
    ASSERT_EQ(8, side().TreeMS()->topLevelItemCount());
    QTreeWidgetItem* item = side().TreeMS()->topLevelItem(GetParam().index);
    EXPECT_EQ(QString::fromUtf8(GetParam().caption), item->text(0));
    EXPECT_TRUE(side().TreeMS()->isVisibleTo(form));
    // Choosing it shows its grid.
    QTest::mouseClick(side().TreeMS()->viewport(), Qt::LeftButton, {},
                      side().TreeMS()->visualItemRect(item).center());
    EXPECT_EQ(GetParam().index + 1, side().DescriptionCategory);
}

INSTANTIATE_TEST_SUITE_P(, ShippedCategory, ::testing::ValuesIn(kShippedCategories),
                         [](const auto& i) { return std::string(i.param.name); });

struct SymbolCase {
    const char* name;
    const char* symbol;
};

const SymbolCase kShippedSymbols[] = {
    {"arrowRight", "→"}, {"atLeast", "≥"}, {"atMost", "≤"},  {"plusMinus", "±"}, {"times", "×"},
    {"degree", "°"},     {"perMille", "‰"}, {"arrowUp", "↑"}, {"arrowDown", "↓"}, {"tilde", "~"},
};

class ShippedSymbol : public FreshInstall, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(ShippedSymbol, HasAButtonThatTypesIt) {
    DataRecord& f = open();
    ASSERT_TRUE(QMetaObject::invokeMethod(side().tabButton(1), "Click"));
    const QString symbol = QString::fromUtf8(GetParam().symbol);
    QWidget* button = nullptr;
    for (int i = 0; i < side().symbolCount(); ++i)
        if (component::property(side().symbolButton(i), "Caption").toString() == symbol) button = side().symbolButton(i);
    ASSERT_NE(nullptr, button) << "no button for " << GetParam().symbol;
    EXPECT_TRUE(button->isVisibleTo(form));
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("狭窄70"));
    click(button);
    EXPECT_EQ(QStringLiteral("狭窄70") + symbol, text15()->toPlainText());
    EXPECT_EQ(QStringLiteral("Text15"), f.FocusedField);
}

INSTANTIATE_TEST_SUITE_P(, ShippedSymbol, ::testing::ValuesIn(kShippedSymbols),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- type sizes ----

// The record's fields (bold) and the word suggestions are set in 宋体 10.5 points: the half point
// kept, not cut to 10, in the font asked for and in the one matched for the screen.
struct FontPlace {
    const char* name;
    bool bold;
    QList<QWidget*> (*widgets)(DataRecord& form);
};
void PrintTo(const FontPlace& c, std::ostream* os) { *os << c.name; }

QList<QWidget*> recordFields(DataRecord& f) {
    QList<QWidget*> out;
    for (const editor::FieldInfo& info : editor::fieldInfos()) out << f.fieldWidget(info.field);
    return out;
}
QList<QWidget*> suggestionPanel(DataRecord& f) { return {f.sidePanel()->Piczymc()}; }
QList<QWidget*> suggestions(DataRecord& f) {
    QList<QWidget*> out;
    for (int i = 0; i < f.sidePanel()->SuggestionCount(); ++i)
        if (!f.sidePanel()->suggestionLabel(i)->text().isEmpty()) out << f.sidePanel()->suggestionLabel(i);
    return out;
}
const FontPlace kFontPlaces[] = {
    {"recordFields", true, recordFields},
    {"suggestionPanel", false, suggestionPanel},
    {"suggestions", false, suggestions},
};

class EditorFont : public EditorForm, public ::testing::WithParamInterface<FontPlace> {};

TEST_P(EditorFont, IsTenAndAHalfPoints) {
    DataRecord& f = open();
    text15()->setFocus();
    typeInto(text15(), QStringLiteral("左血"));  // lists three suggestions
    const QList<QWidget*> widgets = GetParam().widgets(f);
    ASSERT_FALSE(widgets.isEmpty());
    for (QWidget* w : widgets) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(QStringLiteral("宋体"), w->font().family());
        EXPECT_EQ(10.5, w->font().pointSizeF());
        EXPECT_EQ(10.5, w->fontInfo().pointSizeF());
        EXPECT_EQ(GetParam().bold, w->font().bold());
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorFont, ::testing::ValuesIn(kFontPlaces),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- views and chrome ----

struct SkinCase {
    const char* name;
    int skin;
};
class EditorSkin : public EditorForm, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(EditorSkin, ChromeAndTabsFollowTheSkin) {
    foundation::SetSkinColors(GetParam().skin);
    DataRecord& f = open();
    using namespace foundation;
    const QColor frame = bgr(SkinPalette[FrameColor]);
    auto pixel = [&](const char* panel, int x, int y) {
        auto* p = f.findChild<drawpanel::DrawPanel*>(QString::fromLatin1(panel));
        return p->image().pixelColor(x < 0 ? p->width() + x : x, y < 0 ? p->height() + y : y);
    };
    // Toolbar rule, both title bands across their panels, the bottom strip.
    EXPECT_EQ(frame, pixel("Pictool", 0, -1));
    EXPECT_EQ(frame, pixel("Pictool", -1, -1));
    for (const char* panel : {"Picdata", "RptPictureBox"}) {
        EXPECT_EQ(frame, pixel(panel, 1, 0)) << panel;
        EXPECT_EQ(frame, pixel(panel, -2, 21)) << panel;
        EXPECT_EQ(bgr(SkinPalette[GradientColorA]), pixel(panel, -3, 20)) << panel;
        EXPECT_EQ(frame, pixel(panel, 0, -5)) << panel;
    }
    EXPECT_EQ(QColor(0xC0, 0xC0, 0xC0), pixel("RptPictureBox", 5, 43));
    EXPECT_EQ(bgr(SkinPalette[FormBackColor]), pixel("Picbottom", 10, 2));
    EXPECT_EQ(frame, pixel("Picbottom", -1, 4));
    EXPECT_EQ(bgr(SkinPalette[StatusGradientB]), pixel("Picbottom", 10, 5));
    // The information panel is open under its tab.
    EXPECT_EQ(bgr(SkinPalette[PanelBackColor]), pixel("Picdata2", 100, 0));
    EXPECT_EQ(frame, pixel("Picdata2", 198, 0));

    QWidget* info = f.findChild<QWidget*>("Buttninfo");
    QWidget* pic = f.findChild<QWidget*>("Buttnpic");
    auto caption = [](QWidget* tab) { return component::property(tab, "ColorTnormal").toInt(); };
    EXPECT_EQ(static_cast<int>(editor::layout::selectedViewTab().caption), caption(info));
    EXPECT_EQ(static_cast<int>(editor::layout::unselectedViewTab().caption), caption(pic));
    ASSERT_TRUE(QMetaObject::invokeMethod(pic, "Click"));
    EXPECT_EQ(static_cast<int>(editor::layout::selectedViewTab().caption), caption(pic));
    EXPECT_EQ(static_cast<int>(editor::layout::unselectedViewTab().picture),
              component::property(info, "ColorPmove").toInt());
    EXPECT_TRUE(f.findChild<QWidget*>("Picpic")->isVisible());
    EXPECT_FALSE(f.findChild<QWidget*>("Picdata2")->isVisible());
    // The picture panel: open under the second tab, the square viewer.
    EXPECT_EQ(frame, pixel("Picpic", 202, 0));
    EXPECT_EQ(bgr(SkinPalette[PanelBackColor]), pixel("Picpic", 300, 0));
    EXPECT_EQ(frame, pixel("Picpic", 400, 0));
    QWidget* viewer = f.findChild<QWidget*>("DicomView1");
    EXPECT_EQ(viewer->width(), viewer->height());
}

INSTANTIATE_TEST_SUITE_P(, EditorSkin, ::testing::Values(SkinCase{"metal", 1}, SkinCase{"ocean", 2}, SkinCase{"autumn", 3}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
