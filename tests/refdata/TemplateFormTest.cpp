// The template manager's form and its exchange with the report editor, driven through
// the main window's menus and the editor's buttons on a real data.mdb.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "DataRecord.h"
#include "DictionaryForm.h"
#include "FrmMBmanager.h"
#include "ImageWorklist.h"
#include "PictureSlots.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "RefdataFixture.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace {

using editor::DataRecord;
using editor::Field;
using refdata::FrmMBmanager;
using refdatatest::count;
using refdatatest::scalar;
using refdatatest::shownTexts;

// Picks entry index of a list as the user does.
void choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    emit c->activated(index);
}

class TemplateForms : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), 1);
        editor::clearPictureSlotFlags();
        dialogs::setModalRunner([this](QWidget* window) {
            window->show();
            if (auto* m = qobject_cast<FrmMBmanager*>(window)) {
                ++managers;
                loadVisible = m->button("ButtnLoad")->isVisible();
                if (onManager) onManager(*m);
            } else if (auto* d = qobject_cast<DataRecord*>(window)) {
                if (onEditor) onEditor(*d);
            } else if (auto* f = qobject_cast<refdata::DictionaryForm*>(window)) {
                if (onDictionary) onDictionary(*f);
            }
            return 0;
        });
    }
    void TearDown() override {
        dialogs::setModalRunner(nullptr);
        delete w;
        editor::clearPictureSlotFlags();
    }
    void openMain(int listMode = 1) {
        foundation::ListMode = listMode;
        w = new mainwindow::frmMain;
        fx.messages();
    }
    void seedLibrary() {
        fx.exec("insert into bodypart(partid,partname) values(1,'左冠')");
        fx.exec("insert into assortpart(assortid,assortname,partid) values(10,'狭窄',1)");
        fx.exec("insert into templet(mbid,assortid,checkname,checksymptom,checkconclusion) "
                "values(5,10,'冠脉造影','前降支狭窄70%','建议支架植入')");
    }

    testsupport::ProgramFixture fx;
    mainwindow::frmMain* w = nullptr;
    std::function<void(FrmMBmanager&)> onManager;
    std::function<void(DataRecord&)> onEditor;
    std::function<void(refdata::DictionaryForm&)> onDictionary;
    int managers = 0;
    bool loadVisible = false;
};

TEST_F(TemplateForms, MenuOpensTheManagerWithoutTheLoadButton) {
    seedLibrary();
    openMain();
    onManager = [](FrmMBmanager& m) {
        EXPECT_EQ(1, m.TreeView1()->topLevelItemCount());
        m.clickNode("ro1");
        EXPECT_EQ(QStringLiteral("建议支架植入"), m.MSHFlexGrid1()->TextMatrix(1, 1));
        EXPECT_EQ(QStringLiteral("前降支狭窄70%"), m.Text2()->toPlainText());
        EXPECT_EQ(QStringLiteral("狭窄"), m.Comboassort()->currentText());
        EXPECT_TRUE(m.isButtonEnabled("ButtnUpdate"));
    };
    w->menuItem("模板管理")->trigger();
    EXPECT_EQ(1, managers);
    EXPECT_FALSE(loadVisible);
}

TEST_F(TemplateForms, F8LoadsTheChosenTemplateAndQuitChangesNothing) {
    seedLibrary();
    openMain();
    QStringList after;
    onEditor = [&](DataRecord& d) {
        d.setFieldText(Field::Text15, QStringLiteral("旧征象"));
        onManager = [](FrmMBmanager& m) { m.ButtnQuit_Click(); };
        QTest::keyClick(d.fieldWidget(Field::Text2), Qt::Key_F8);
        EXPECT_EQ(QStringLiteral("旧征象"), d.fieldText(Field::Text15));
        EXPECT_EQ(QString(), d.fieldText(Field::Text14));
        onManager = [](FrmMBmanager& m) {
            m.clickNode("xu10");
            m.ButtnLoad_Click();
        };
        QTest::keyClick(d.fieldWidget(Field::Text2), Qt::Key_F8);
        after = QStringList{d.fieldText(Field::Combopart), d.fieldText(Field::Text14), d.fieldText(Field::Text15),
                            d.fieldText(Field::Text16)};
    };
    w->新建报告_Click();
    EXPECT_EQ(2, managers);
    EXPECT_TRUE(loadVisible);
    // The editor's text boxes keep a line break as one "\n".
    EXPECT_EQ((QStringList{"左冠", "冠脉造影", "旧征象\n\n前降支狭窄70%", "建议支架植入"}), after);
}

TEST_F(TemplateForms, SaveAsTemplateNeedsAVesselAndAClassificationThenListsIt) {
    fx.exec("insert into bodypart(partid,partname) values(1,'左冠')");
    fx.exec("insert into assortpart(assortid,assortname,partid) values(10,'狭窄',1)");
    openMain();
    onEditor = [&](DataRecord& d) {
        d.setFieldText(Field::Text14, QStringLiteral("造影"));
        d.setFieldText(Field::Text15, QStringLiteral("征象"));
        d.setFieldText(Field::Text16, QStringLiteral("意见"));
        onManager = [&](FrmMBmanager& m) {
            EXPECT_EQ(QStringLiteral("征象"), m.Text2()->toPlainText());
            EXPECT_TRUE(m.Text2()->isEnabled());
            EXPECT_TRUE(m.isButtonEnabled("ButtnSave"));
            EXPECT_FALSE(m.isButtonEnabled("ButtnNew"));
            m.ButtnSave_Click();
            EXPECT_EQ(QStringList{QStringLiteral("请在部位列表中选择所属造影血管")}, shownTexts(fx));
            choose(m.Combopart(), 0);
            m.ButtnSave_Click();
            EXPECT_EQ(QStringList{QStringLiteral("请在部位列表中选择所属造影血管")}, shownTexts(fx));
            choose(m.Comboassort(), 0);
            m.ButtnSave_Click();
            EXPECT_EQ(QStringList(), shownTexts(fx));
            EXPECT_EQ(QStringLiteral("意见"), m.MSHFlexGrid1()->TextMatrix(1, 1));
        };
        QMetaObject::invokeMethod(d.button(editor::Button::ButtnSwmb), "Click");
        EXPECT_EQ(QStringLiteral("意见"), d.fieldText(Field::Text16));  // the report is not changed
    };
    w->新建报告_Click();
    ASSERT_EQ(1, count("templet"));
    EXPECT_EQ(QStringLiteral("10"), scalar("select assortid from templet"));
    // It now appears in the manager under its classification.
    onManager = [](FrmMBmanager& m) {
        m.clickNode("xu10");
        EXPECT_EQ(QStringLiteral("征象"), m.Text2()->toPlainText());
    };
    w->menuItem("模板管理")->trigger();
    EXPECT_EQ(0, count("reports"));
}

// The whole road: the library made in the forms, a received study's report filled by F8 and saved.
TEST_F(TemplateForms, TemplateMadeInTheFormsFillsAReceivedStudysReport) {
    mwtest::addStudy(fx, {.uid = 5, .accessDate = QDate::currentDate().toString("yyyy-MM-dd")});
    openMain(2);
    onDictionary = [](refdata::DictionaryForm& f) {
        f.ButtnNew_Click();
        qobject_cast<QLineEdit*>(f.field(0))->setText(f.objectName() == QLatin1String("FrmMBpart")
                                                          ? QStringLiteral("右冠状动脉")
                                                          : QStringLiteral("慢性闭塞"));
        if (auto* vessel = qobject_cast<QComboBox*>(f.field(1))) vessel->setCurrentIndex(0);
        f.ButtnSave_Click();
    };
    w->menuItem("造影血管设置")->trigger();
    w->menuItem("部位分类设置")->trigger();
    const QString vessel = scalar("select partid from bodypart");
    EXPECT_EQ(vessel, scalar("select partid from assortpart"));
    onManager = [](FrmMBmanager& m) {
        m.ButtnNew_Click();
        m.Text1()->setText(QStringLiteral("右冠造影"));
        m.Text2()->setPlainText(QStringLiteral("右冠中段完全闭塞"));
        m.Text3()->setPlainText(QStringLiteral("建议开通治疗"));
        choose(m.Combopart(), 0);
        choose(m.Comboassort(), 0);
        m.ButtnSave_Click();
    };
    w->menuItem("模板管理")->trigger();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    ASSERT_EQ(1, count("templet"));

    w->MSHFlexGrid1()->setRow(1);
    onEditor = [&](DataRecord& d) {
        onManager = [&](FrmMBmanager& m) {
            m.clickNode("ro" + vessel);
            m.ButtnLoad_Click();
        };
        QTest::keyClick(d.fieldWidget(Field::Text2), Qt::Key_F8);
        QTest::keyClick(d.fieldWidget(Field::Text2), Qt::Key_F5);
    };
    w->buttnPicreport_Click();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    ASSERT_EQ(1, count("reports"));
    EXPECT_EQ(QStringLiteral("右冠状动脉"), scalar("select part from reports"));
    EXPECT_EQ(QStringLiteral("右冠造影"), scalar("select checkname from reports"));
    EXPECT_EQ(QStringLiteral("右冠中段完全闭塞"), scalar("select checksymptom from reports"));
    EXPECT_EQ(QStringLiteral("建议开通治疗"), scalar("select checkconclusion from reports"));
}

// Without the 25 report items the manager still opens, from the menu and by F8, with its
// design captions; a count other than 25 or an unreadable table is reported, an empty one is not.
struct ItemsCase {
    const char* name;
    const char* change;  // to bgxm
    bool reported;
};
enum class OpenedBy { Menu, F8 };

const ItemsCase kItems[] = {
    {.name = "oneShort", .change = "delete from bgxm where xmid='25'", .reported = true},
    {.name = "oneOver", .change = "insert into bgxm(xmid,xmmc) values('26','多余')", .reported = true},
    {.name = "empty", .change = "delete from bgxm", .reported = false},
    {.name = "unreadable", .change = "drop table bgxm", .reported = true},
};

class TemplateFormsWithoutItems : public TemplateForms,
                                  public ::testing::WithParamInterface<std::tuple<ItemsCase, OpenedBy>> {};

TEST_P(TemplateFormsWithoutItems, OpenWithTheDesignCaptions) {
    const auto& [c, by] = GetParam();
    seedLibrary();
    fx.exec(QString::fromLatin1(c.change));
    const auto read = foundation::QueryRecords(QStringLiteral("select * from bgxm order by xmid"));
    const QString wantText = read.ok() ? QStringLiteral("打印项目设置错误") : read.errorText();
    openMain();
    QStringList shown, captions;
    int vessels = 0;
    onManager = [&](FrmMBmanager& m) {
        shown = shownTexts(fx);
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"})
            captions << m.findChild<QLabel*>(QString::fromLatin1(name))->text();
        vessels = m.TreeView1()->topLevelItemCount();
    };
    if (by == OpenedBy::Menu) {
        w->menuItem("模板管理")->trigger();
    } else {
        onEditor = [&](DataRecord& d) {
            fx.messages();  // the editor's own report of the items
            d.fieldWidget(Field::Text2)->setFocus();
            QTest::keyClick(d.fieldWidget(Field::Text2), Qt::Key_F8);
        };
        w->新建报告_Click();
    }
    ASSERT_EQ(1, managers);
    EXPECT_EQ(c.reported ? QStringList{wantText} : QStringList{}, shown);
    EXPECT_EQ((QStringList{"部    位", "二级分类", "诊疗名称", "DSA征象", "诊断意见"}), captions);
    EXPECT_EQ(1, vessels);
}

INSTANTIATE_TEST_SUITE_P(, TemplateFormsWithoutItems,
                         ::testing::Combine(::testing::ValuesIn(kItems), ::testing::Values(OpenedBy::Menu, OpenedBy::F8)),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) == OpenedBy::Menu ? "_menu" : "_F8");
                         });

}  // namespace
