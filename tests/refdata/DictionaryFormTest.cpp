// The forms offscreen: the grid follows the list, the chrome takes the skin, the rights
// panel and the dialogs; the main window's menus open them, and what they store reaches
// the report editor's lists.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Chrome.h"
#include "DataRecord.h"
#include "DictionaryForm.h"
#include "FrmAbout.h"
#include "FrmJCdoctor.h"
#include "FrmJCpz.h"
#include "FrmPassword.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "RefdataFixture.h"
#include "RefdataForms.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace {

using refdata::DictionaryForm;
using refdatatest::count;
using refdatatest::scalar;
using refdatatest::shownTexts;

// Reads one grid row left to right as text; row 0 is the heading row, so records start at row 1.
QStringList gridRow(const grid::FlexGrid& g, int row) {
    QStringList out;
    for (int c = 0; c < g.Cols(); ++c) out << g.TextMatrix(row, c);
    return out;
}

// Tries each supported editor class in turn. A null widget or one of another class gives an empty
// string, so a check for empty text cannot tell that case from a field that was cleared.
QString text(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

// The widget Tab moves to from w.
QWidget* nextTabStop(QWidget* w) {
    // The focus chain is a ring, so coming back to w means that no other stop exists. Children of
    // w are skipped because a compound widget keeps its inner parts in the same chain. The enabled
    // state is not looked at, so a disabled field still counts as a stop.
    for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && !w->isAncestorOf(n)) return n;
    return nullptr;
}

// Replaces the whole content from code. For a combo box only the edit text changes and no list
// entry gets chosen, which the department test relies on.
void type(QWidget* w, const QString& t) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(t);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(t);
}

// Starts a session before each test and hands out forms that are already on screen. Forms held as
// locals in a test body are gone before fx is destroyed.
class DictionaryForms : public ::testing::Test {
protected:
    void SetUp() override { mwtest::startSession(QStringLiteral("管理员"), 1); }
    // The messages read here are dropped, so later checks see only what the test's own actions
    // caused. The caller owns the returned form.
    std::unique_ptr<DictionaryForm> open(const char* name) {
        auto f = refdata::makeDictionaryForm(QString::fromLatin1(name), {});
        f->show();
        fx.messages();
        return f;
    }
    // As a member it exists before SetUp runs and until after TearDown, so the session start and a
    // derived fixture's cleanup both happen within its lifetime.
    testsupport::ProgramFixture fx;
};

TEST_F(DictionaryForms, GridFollowsTheListThroughEveryCommand) {
    fx.exec("insert into section values('1','内科'),('2','外科'),('3','儿科')");
    const auto f = open("FrmJCsection");
    grid::FlexGrid& g = *f->MSHFlexGrid1();
    EXPECT_EQ(QStringLiteral("科室设置"), f->windowTitle());
    // One heading row plus the three inserted records.
    EXPECT_EQ(4, g.Rows());
    EXPECT_EQ((QStringList{"科室编号", "科室名称"}), gridRow(g, 0));
    EXPECT_EQ((QStringList{"2", "外科"}), gridRow(g, 2));
    EXPECT_EQ(1, g.HighLight());
    EXPECT_EQ(2000, g.ColWidth(1));
    EXPECT_EQ(315, g.RowHeight(0));  // BandHeight pixels in twips
    // Row 1 is selected on opening and fills the fields, while the code field stays locked until
    // New is pressed.
    EXPECT_EQ(QStringLiteral("1"), text(f->field(0)));
    EXPECT_FALSE(f->field(0)->isEnabled());

    // Moving the row from code is enough to refill the fields and to update the session's selected
    // code.
    g.setRow(2);  // the user selects the second row
    EXPECT_EQ(QStringLiteral("外科"), text(f->field(1)));
    EXPECT_EQ(QStringLiteral("2"), f->session().SelectedCode);

    f->ButtnNew_Click();
    EXPECT_TRUE(f->field(0)->isEnabled());
    EXPECT_EQ(QString(), text(f->field(0)));
    EXPECT_FALSE(f->isButtonEnabled("ButtnNew"));
    EXPECT_TRUE(f->isButtonEnabled("ButtnSave"));
    // The code is normalised on saving: the blanks and the leading zeros go, so " 0040 " ends up
    // as "40" in the grid and in the field.
    type(f->field(0), QStringLiteral(" 0040 "));
    type(f->field(1), QStringLiteral("眼科"));
    f->ButtnSave_Click();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(5, g.Rows());
    EXPECT_EQ((QStringList{"40", "眼科"}), gridRow(g, 4));
    // The selection moves to the record just saved, here row 4, the last one.
    EXPECT_EQ(4, g.RowSel());
    EXPECT_EQ(QStringLiteral("40"), text(f->field(0)));
    EXPECT_FALSE(f->field(0)->isEnabled());

    // Deleting row 2 moves the later records up. The selection stays at row 2, which now holds
    // code 3, and the fields follow it. Four records become three, and with the heading the grid
    // has four rows.
    g.setRow(2);
    f->ButtnDel_Click();
    EXPECT_EQ(4, g.Rows());
    EXPECT_EQ((QStringList{"3", "儿科"}), gridRow(g, 2));
    EXPECT_EQ(QStringLiteral("儿科"), text(f->field(1)));
    EXPECT_EQ(3, count("section"));
}

TEST_F(DictionaryForms, EmptyListShowsThePlaceholderWithoutHighlight) {
    const auto f = open("FrmJCsmjs");
    grid::FlexGrid& g = *f->MSHFlexGrid1();
    // With no records the grid still has the heading and one blank row, so the row count alone
    // does not show that the list is empty; the highlight being off does.
    EXPECT_EQ(2, g.Rows());
    EXPECT_EQ(0, g.HighLight());
    EXPECT_EQ(QColor(Qt::white), g.GridColor());
    EXPECT_TRUE(f->isButtonEnabled("ButtnNew"));
    for (const char* b : {"ButtnUpdate", "ButtnDel", "ButtnSave"}) EXPECT_FALSE(f->isButtonEnabled(b)) << b;
    // The stent name is typed first and may run over two lines.
    EXPECT_NE(nullptr, qobject_cast<QPlainTextEdit*>(f->field(1)));
    // Tab order runs against index order here: it goes from field 1, the name, to field 0, the
    // code.
    EXPECT_EQ(f->field(0), nextTabStop(f->field(1)));
    f->ButtnNew_Click();
    type(f->field(0), QStringLiteral("J1"));
    type(f->field(1), QStringLiteral("药物洗脱\n支架"));
    f->ButtnSave_Click();
    // The first record takes the place of the blank row, so the count stays at 2 while the
    // highlight comes on.
    EXPECT_EQ(2, g.Rows());
    EXPECT_EQ(1, g.HighLight());
    EXPECT_EQ(QStringLiteral("药物洗脱\n支架"), scalar("select smjs from checkjs where smjsid='J1'"));
}

TEST_F(DictionaryForms, ChromeTakesTheSkin) {
    // The skin colours are global, so they are set before the form is created and put back at the
    // end. The checks between are EXPECTs, which do not leave the test when they fail, so the
    // reset is still reached.
    foundation::SetSkinColors(2);
    const auto f = open("FrmJCzyj");
    using foundation::colorOf;
    using foundation::SkinPalette;
    const QImage tool = f->Pictool()->image();
    // Single pixels are sampled: the bottom row of the toolbar is its frame line, and y = 2 lies
    // in its background.
    EXPECT_EQ(colorOf(SkinPalette[foundation::FrameColor]), tool.pixelColor(10, f->Pictool()->height() - 1));
    EXPECT_EQ(colorOf(SkinPalette[foundation::ToolbarBackColor]), tool.pixelColor(10, 2));
    const QImage data = f->Picdata()->image();
    // The data panel has frame lines at its left and right edges, x = 0 and x = width - 1; the
    // point (5, 5) is inside them.
    EXPECT_EQ(colorOf(SkinPalette[foundation::FrameColor]), data.pixelColor(0, 20));
    EXPECT_EQ(colorOf(SkinPalette[foundation::FrameColor]), data.pixelColor(f->Picdata()->width() - 1, 20));
    EXPECT_EQ(colorOf(SkinPalette[foundation::PanelBackColor]), data.pixelColor(5, 5));
    EXPECT_EQ(colorOf(SkinPalette[foundation::FormBackColor]), f->palette().color(QPalette::Window));
    EXPECT_EQ(static_cast<int>(SkinPalette[foundation::ButtonCaptionColor]),
              component::property(f->button("ButtnQuit"), "ColorFnormal").toInt());
    foundation::SetSkinColors(1);
}

TEST_F(DictionaryForms, RightsPanelEditsTheRightsOnlyWhileEditing) {
    // The form is created directly because the test needs the derived type. The static_cast checks
    // nothing at run time, so the name passed to the factory must be the one that yields
    // FrmJCdoctor. Messages from opening are not dropped here, so the later check for none covers
    // them too.
    auto form = refdata::makeDictionaryForm("FrmJCdoctor", {});
    auto* f = static_cast<refdata::FrmJCdoctor*>(form.get());
    f->show();
    EXPECT_EQ(QStringLiteral("用户管理"), f->windowTitle());
    EXPECT_FALSE(f->Picqx()->isEnabled());
    EXPECT_TRUE(f->Checkqx(4)->isChecked());  // admin holds every right
    EXPECT_EQ(QStringLiteral("基础数据维护"), f->Checkqx(4)->text());
    f->ButtnNew_Click();
    EXPECT_TRUE(f->Picqx()->isEnabled());
    // New does not keep the boxes of the selected user: it loads defaults, with box 1 on and box 4
    // off.
    EXPECT_FALSE(f->Checkqx(4)->isChecked());
    EXPECT_TRUE(f->Checkqx(1)->isChecked());
    type(f->field(0), QStringLiteral("li"));
    type(f->field(1), QStringLiteral("李"));
    f->Checkqx(1)->setChecked(false);
    f->Checkqx(7)->setChecked(true);
    f->ButtnSave_Click();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_FALSE(f->Picqx()->isEnabled());
    // Boxes count from 0 and columns from 1, so box i is stored in qx(i+1). Clearing box 1 gives
    // the 0 in qx2, setting box 7 gives the 1 in qx8, and box 4, left off, gives the 0 in qx5. The
    // remaining digits are the defaults that New had set.
    EXPECT_EQ(QStringLiteral("10010111"),
              scalar("select qx1||qx2||qx3||qx4||qx5||qx6||qx7||qx8 from \"user\" where userid='li'"));
    // Going back to the first user reloads the boxes from that record.
    f->MSHFlexGrid1()->setRow(1);
    EXPECT_TRUE(f->Checkqx(4)->isChecked());
}

TEST_F(DictionaryForms, PhysicianDepartmentMustBeChosenFromTheList) {
    // Inserted before the form is created, so that the combo has exactly one department to offer.
    fx.exec("insert into section values('5','放射科')");
    const auto f = open("FrmJCbgdc");
    auto* combo = qobject_cast<QComboBox*>(f->field(2));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(1, combo->count());
    f->ButtnNew_Click();
    type(f->field(0), QStringLiteral("d1"));
    type(f->field(1), QStringLiteral("周医生"));
    // Only the beginning of the listed name, so it matches no entry in full and Save refuses it.
    type(combo, QStringLiteral("放射"));
    f->ButtnSave_Click();
    EXPECT_EQ(QStringList{QStringLiteral("所属科室输入不正确")}, shownTexts(fx));
    // The refused save leaves the form in editing with the other fields intact, so choosing an
    // entry and saving again is enough. The table then stores the department's code, 5, while the
    // grid shows its name.
    combo->setCurrentIndex(0);
    f->ButtnSave_Click();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("5"), scalar("select ksid from doctor where dcid='d1'"));
    EXPECT_EQ((QStringList{"d1", "周医生", "放射科"}), gridRow(*f->MSHFlexGrid1(), 1));
}

TEST_F(DictionaryForms, PasswordMismatchEmptiesNewAndConfirmation) {
    foundation::CurrentUserId = QStringLiteral("admin");
    refdata::FrmPassword f;
    f.show();
    f.Text1()->setText(QStringLiteral("x"));
    f.Text2()->setText(QStringLiteral("a"));
    f.Text3()->setText(QStringLiteral("b"));
    f.ButtnSave_Click();
    const auto shown = fx.messages();
    // An ASSERT, because shown[0] is read next and must exist.
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("两次输入的新密码不一致，请从新输入"), shown[0].text);
    EXPECT_EQ(QStringLiteral("x"), f.Text1()->text());
    // The joined text is empty only if both fields are. The old password is kept and the form
    // stays open, so the user can retype just the new one.
    EXPECT_EQ(QString(), f.Text2()->text() + f.Text3()->text());
    EXPECT_EQ(QLineEdit::Password, f.Text1()->echoMode());
    EXPECT_TRUE(f.isVisible());
}

TEST_F(DictionaryForms, SystemSettingsLimitTheHospitalNameAndSaveIt) {
    // Set before the form is constructed, which shows this value in its first field.
    foundation::HospitalName = QStringLiteral("旧医院");
    refdata::FrmJCpz f;
    f.show();
    EXPECT_EQ(QStringLiteral("旧医院"), f.Text1()->text());
    f.Text1()->clear();
    // The 80 characters count as two bytes each. The field stays empty, which shows that too long
    // an insertion is rejected and not cut to fit.
    f.Text1()->insert(QString(80, QChar(0x533B)));  // 160 bytes: refused as a whole
    EXPECT_EQ(QString(), f.Text1()->text());
    f.Text1()->insert(QStringLiteral("新医院"));
    f.Text2()->setText(QStringLiteral("DSA"));
    f.ButtnSave_Click();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    // Saving also updates the global name, so the running program sees it at once, and then the
    // form closes.
    EXPECT_EQ(QStringLiteral("新医院"), foundation::HospitalName);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(DictionaryForms, SmallDialogsShowAWhiteFramedPanelInTheSkin) {
    foundation::SetSkinColors(2);
    refdata::FrmAbout f;
    f.show();
    using foundation::colorOf;
    using foundation::SkinPalette;
    const QImage data = f.Picdata()->image();
    EXPECT_EQ(colorOf(SkinPalette[foundation::FrameColor]), data.pixelColor(f.Picdata()->width() - 1, 10));
    EXPECT_EQ(colorOf(SkinPalette[foundation::FrameColor]), data.pixelColor(10, f.Picdata()->height() - 1));
    // The panel itself is white here; the skin's panel colour goes to the window around it
    // instead, unlike in the dictionary forms.
    EXPECT_EQ(QColor(Qt::white), data.pixelColor(10, 10));
    EXPECT_EQ(colorOf(SkinPalette[foundation::PanelBackColor]), f.palette().color(QPalette::Window));
    EXPECT_EQ(QStringLiteral("关 闭"), component::property(f.button("ButtnSave"), "Caption").toString());
    EXPECT_EQ(static_cast<int>(SkinPalette[foundation::ButtonHotTextBackColor]),
              component::property(f.button("ButtnSave"), "ColorTnormal").toInt());
    foundation::SetSkinColors(1);
}

// ---- the main window's menus ----

class MainMenus : public DictionaryForms {
protected:
    // The runner may hold references to locals of a test body that has already ended, so it is
    // removed before the window is deleted. Deleting a null w does nothing.
    void TearDown() override {
        dialogs::setModalRunner(nullptr);
        delete w;
    }
    // Overwrites w without deleting what it held, so a test that opens a second window must delete
    // the first.
    void openMain() {
        w = new mainwindow::frmMain;
        fx.messages();
    }
    mainwindow::frmMain* w = nullptr;
};

TEST_F(MainMenus, SettingsItemsFollowRightFour) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held);
        // The right is set before the window is built, and each value gets a window of its own.
        foundation::UserRights[4] = held;
        openMain();
        for (const char* item : {"用户设置", "科室设置", "开单医师设置", "支架类型设置", "导管类型设置", "造影剂类型设置",
                                 "系统设置", "造影血管设置", "部位分类设置"})
            EXPECT_EQ(held, w->menuItem(QString::fromUtf8(item))->isEnabled()) << item;
        for (const char* item : {"密码设置", "关于本软件", "词库维护"})
            EXPECT_TRUE(w->menuItem(QString::fromUtf8(item))->isEnabled()) << item;
        delete w;
        // Cleared so that TearDown does not delete the same window again.
        w = nullptr;
    }
}

TEST_F(MainMenus, EachItemOpensItsForm) {
    QStringList opened;
    // Takes the place of the modal loop: it notes the window and returns at once, so each
    // trigger() comes back without user input.
    dialogs::setModalRunner([&](QWidget* window) {
        opened << window->objectName() + "/" + window->windowTitle();
        return 0;
    });
    openMain();
    for (const char* item : {"用户设置", "科室设置", "开单医师设置", "支架类型设置", "导管类型设置", "造影剂类型设置",
                             "系统设置", "密码设置", "造影血管设置", "部位分类设置", "词库维护", "关于本软件"})
        w->menuItem(QString::fromUtf8(item))->trigger();
    // Order matters, as the list is compared whole. Some window titles differ from the menu text
    // that opens them, for example 用户设置 opens 用户管理. A disabled item would ignore trigger() and
    // leave a gap.
    EXPECT_EQ((QStringList{"FrmJCdoctor/用户管理", "FrmJCsection/科室设置", "FrmJCbgdc/申请医师设置",
                           "FrmJCsmjs/支架类型设置", "FrmJCsmxl/导管类型设置", "FrmJCzyj/造影剂类型设置",
                           "FrmJCpz/系统设置", "FrmPassword/密码设置", "FrmMBpart/造影血管设置",
                           "FrmMBassort/检查部位分类设置", "Frmck/词库维护", "FrmAbout/关于本软件"}),
              opened);
}

// Reference data entered in the forms reaches a new report's lists.
TEST_F(MainMenus, WhatTheFormsStoreTheEditorLists) {
    QStringList department, physicians, stents;
    // One runner serves both kinds of window: a report editor is only read, and a dictionary form
    // gets one record entered and is then closed.
    dialogs::setModalRunner([&](QWidget* window) {
        if (auto* report = qobject_cast<editor::DataRecord*>(window)) {
            auto items = [&](editor::Field field) {
                QStringList out;
                auto* c = qobject_cast<QComboBox*>(report->fieldWidget(field));
                // Each entry becomes "text=data". A field that is not a combo box gives an empty
                // list, because c is tested in the loop condition.
                for (int i = 0; c && i < c->count(); ++i) out << c->itemText(i) + "=" + c->itemData(i).toString();
                return out;
            };
            department = items(editor::Field::Text6);
            physicians = items(editor::Field::Text7);
            stents = items(editor::Field::Combojs);
            return 0;
        }
        auto* f = qobject_cast<DictionaryForm*>(window);
        // ASSERT macros return void and cannot be used in a lambda that returns int, hence the
        // EXPECT followed by an explicit return.
        EXPECT_NE(nullptr, f) << window->objectName().toStdString();
        if (!f) return 0;
        window->show();
        f->ButtnNew_Click();
        const QString name = window->objectName();
        if (name == QLatin1String("FrmJCsection")) {
            type(f->field(0), QStringLiteral("007"));
            type(f->field(1), QStringLiteral("介入科"));
        } else if (name == QLatin1String("FrmJCbgdc")) {
            type(f->field(0), QStringLiteral("D01"));
            type(f->field(1), QStringLiteral("孙医生"));
            // Entry 0 is the department saved through the section form, so that form has to be run
            // before this one.
            qobject_cast<QComboBox*>(f->field(2))->setCurrentIndex(0);
        } else {
            type(f->field(0), QStringLiteral("S1"));
            type(f->field(1), QStringLiteral("裸金属支架"));
        }
        f->ButtnSave_Click();
        f->ButtnQuit_Click();
        return 0;
    });
    openMain();
    // The order is needed: the physician's record refers to the department entered just before it.
    for (const char* item : {"科室设置", "开单医师设置", "支架类型设置"}) w->menuItem(QString::fromUtf8(item))->trigger();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    // The department code typed as "007" was stored as 7, and the physician's record carries that
    // same form.
    EXPECT_EQ(QStringLiteral("7"), scalar("select ksid from doctor where dcid='D01'"));
    w->menuItem(QStringLiteral("新建报告"))->trigger();
    // The department entry carries its code as item data, whereas the stent entry below has none,
    // so its text ends at the equals sign.
    EXPECT_EQ(QStringList{QStringLiteral("介入科=7")}, department);
    EXPECT_TRUE(physicians.join(',').startsWith(QStringLiteral("孙医生"))) << physicians.join(',').toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("裸金属支架=")}, stents);
}

}  // namespace
