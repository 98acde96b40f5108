// Typing in the editor: Enter moves on, the DSA number and the name look for earlier
// reports, the department narrows the physicians, vessels are appended.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "DataRecord.h"
#include "EditorFixture.h"
#include "FieldEntry.h"
#include "ReportLoader.h"
#include "TestSupport.h"

using editor::DataRecord;
using editor::Field;

namespace {

class FieldEntryForm : public ::testing::Test {
protected:
    void SetUp() override {
        env.fx.exec("insert into reports(obligate5,brname,rpdate,rpdr) values('D1','张三','2024-01-01','x')");
        env.fx.exec("insert into section(ksid,ksname) values('1','心内科'),('2','神经内科')");
        env.fx.exec("insert into doctor(dcid,dcname,ksid) values('a','李一','1'),('b','王二','2'),('c','赵三','1')");
        env.fx.exec("insert into bodypart(partname) values('左冠状动脉'),('右冠状动脉')");
        DataRecord::hooks().showRelatedReports = [this](const QString& sql, const QVariantList& params) {
            related.append({sql, params});
        };
        form = std::make_unique<DataRecord>();
        editor::NewBlankReport(form->session());
        form->refresh();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        form.reset();
        DataRecord::hooks().showRelatedReports = nullptr;
    }
    void enter(Field f) {
        form->fieldWidget(f)->setFocus();
        QTest::keyClick(form->fieldWidget(f), Qt::Key_Return);
    }
    bool focused(Field f) { return form->fieldWidget(f)->hasFocus(); }
    QComboBox* combo(Field f) { return static_cast<QComboBox*>(form->fieldWidget(f)); }
    // A choice from the list, as the popup makes it: the item becomes current and its
    // text the field's text, then the choice is announced.
    void choose(Field f, int index) {
        QComboBox* c = combo(f);
        if (c->currentIndex() != index) c->setCurrentIndex(index);
        else c->setEditText(c->itemText(index));
        emit c->activated(index);
    }

    editortest::EditorEnv env;
    std::unique_ptr<DataRecord> form;
    QList<QPair<QString, QVariantList>> related;
};

TEST_F(FieldEntryForm, EnterMovesToTheNextFieldInTabOrder) {
    const std::pair<Field, Field> moves[] = {{Field::Text3, Field::Text4},     {Field::Text4, Field::ComboAge},
                                             {Field::Text10, Field::Text11},   // Text12 is never enabled
                                             {Field::Combojs, Field::Text14},  {Field::Text13, Field::Text19}};
    for (const auto& [from, to] : moves) {
        enter(from);
        EXPECT_TRUE(focused(to)) << editor::fieldInfo(from).objectName;
    }
    enter(Field::Text14);
    EXPECT_TRUE(focused(Field::Text14));
}

TEST_F(FieldEntryForm, HiddenPanelIsSkipped) {
    form->session().ViewMode = 1;
    form->refresh();
    enter(Field::Text13);
    EXPECT_TRUE(focused(Field::Text1));
}

TEST_F(FieldEntryForm, KnownDsaNumberOffersTheEarlierReports) {
    form->setFieldText(Field::Text1, "D1");
    enter(Field::Text1);
    ASSERT_EQ(1, related.size());
    EXPECT_EQ(QString("select * from reports where obligate5=?"), related[0].first);
    EXPECT_EQ(QVariantList{"D1"}, related[0].second);
    EXPECT_TRUE(focused(Field::Text1));
}

TEST_F(FieldEntryForm, KnownNameWithAQuoteOffersThemToo) {
    env.fx.exec("insert into reports(obligate5,brname,rpdate,rpdr) values('D2','O''Brien','2024-01-01','x')");
    form->setFieldText(Field::Text2, "O'Brien");
    enter(Field::Text2);
    ASSERT_EQ(1, related.size());
    EXPECT_EQ(QString("select * from reports where brname=?"), related[0].first);
    EXPECT_EQ(QVariantList{"O'Brien"}, related[0].second);
}

TEST_F(FieldEntryForm, NewOrEmptyValuesMoveOn) {
    form->setFieldText(Field::Text1, "D9");
    enter(Field::Text1);
    EXPECT_TRUE(focused(Field::Text2));
    form->setFieldText(Field::Text2, "");
    enter(Field::Text2);
    EXPECT_TRUE(focused(Field::Text3));
    EXPECT_TRUE(related.isEmpty());
}

TEST_F(FieldEntryForm, DepartmentChoiceNarrowsThePhysicians) {
    auto doctors = [this] {
        QStringList names;
        for (int i = 0; i < combo(Field::Text7)->count(); ++i) names << combo(Field::Text7)->itemText(i);
        return names;
    };
    form->setFieldText(Field::Text7, "李一");
    choose(Field::Text6, combo(Field::Text6)->findText("心内科"));
    EXPECT_EQ((QStringList{"李一", "赵三"}), doctors());
    EXPECT_EQ(QString(), form->fieldText(Field::Text7));
    form->setFieldText(Field::Text6, "神");
    EXPECT_EQ((QStringList{"李一", "王二", "赵三"}), doctors());
    env.fx.exec("insert into section(ksid,ksname) values('3','空科室')");
    combo(Field::Text6)->addItem("空科室", 3);
    choose(Field::Text6, combo(Field::Text6)->findText("空科室"));
    EXPECT_TRUE(doctors().isEmpty());
}

TEST_F(FieldEntryForm, VesselsAreAppended) {
    QComboBox* part = combo(Field::Combopart);
    const int left = part->findText("左冠状动脉"), right = part->findText("右冠状动脉");
    form->setFieldText(Field::Combopart, "");
    choose(Field::Combopart, left);
    EXPECT_EQ(QString("左冠状动脉"), part->currentText());
    choose(Field::Combopart, right);
    EXPECT_EQ(QString("左冠状动脉,右冠状动脉"), part->currentText());
    choose(Field::Combopart, right);
    EXPECT_EQ(QString("左冠状动脉,右冠状动脉,右冠状动脉"), part->currentText());
    form->setFieldText(Field::Combopart, "甲,乙");
    choose(Field::Combopart, left);
    EXPECT_EQ(QString("甲,乙,左冠状动脉"), part->currentText());
    form->setFieldText(Field::Combopart, "");
    choose(Field::Combopart, right);
    EXPECT_EQ(QString("右冠状动脉"), part->currentText());
}

// ---- leaving a list field keeps what it holds ----

// How the user leaves a field: Enter, Tab, a click into another field, or opening its
// drop-down and closing it again with Escape.
enum class Leave { Enter, Tab, Click, ListOpenedAndClosed };

void leave(DataRecord& form, Field f, Leave how) {
    QWidget* w = form.fieldWidget(f);
    switch (how) {
    case Leave::Enter: QTest::keyClick(w, Qt::Key_Return); break;
    case Leave::Tab: QTest::keyClick(w, Qt::Key_Tab); break;
    case Leave::Click: QTest::mouseClick(form.fieldWidget(Field::Text17), Qt::LeftButton); break;
    case Leave::ListOpenedAndClosed: {
        auto* c = static_cast<QComboBox*>(w);
        c->showPopup();
        QTest::keyClick(c->view(), Qt::Key_Escape);
        c->hidePopup();
        break;
    }
    }
}

// Text typed in pieces by an input method: each piece committed at once.
void commitByInputMethod(QWidget* w, const QStringList& pieces) {
    for (const QString& piece : pieces) {
        QInputMethodEvent e;
        e.setCommitString(piece);
        QApplication::sendEvent(w, &e);
    }
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

struct DepartmentCase {
    const char* name;
    editor::OpenProfile profile;
    Leave how;
};

const DepartmentCase kDepartmentCases[] = {
    {"modify_enter", editor::OpenProfile::Modify, Leave::Enter},
    {"modify_tab", editor::OpenProfile::Modify, Leave::Tab},
    {"modify_click", editor::OpenProfile::Modify, Leave::Click},
    {"modify_list_opened", editor::OpenProfile::Modify, Leave::ListOpenedAndClosed},
    {"copy_enter", editor::OpenProfile::Copy, Leave::Enter},
    {"copy_tab", editor::OpenProfile::Copy, Leave::Tab},
    {"copy_click", editor::OpenProfile::Copy, Leave::Click},
};

class DepartmentLeft : public FieldEntryForm, public ::testing::WithParamInterface<DepartmentCase> {
protected:
    // A stored report of the second department with a physician of the first.
    QString storeReport() {
        env.fx.exec("insert into reports(obligate5,brname,sex,age,ageunit,sectionoffice,utpatientid,pgdate,obligate1,"
                    "rpdr,part,checkname,checksymptom,checkconclusion) values('D5','张三','男',45,'岁','神经内科',"
                    "'李一','2024-03-15',1,?,'左冠状动脉','冠脉造影','前降支狭窄','支架植入')",
                    {editortest::kUser});
        return QString::number(foundation::LastInsertId());
    }
};

TEST_P(DepartmentLeft, KeepsThePhysicianAndF5StoresIt) {
    ASSERT_TRUE(editor::LoadReportIntoEditor(storeReport(), GetParam().profile, form->session()));
    form->refresh();
    ASSERT_EQ(QString("李一"), form->fieldText(Field::Text7));
    form->fieldWidget(Field::Text6)->setFocus();
    leave(*form, Field::Text6, GetParam().how);

    if (GetParam().how != Leave::ListOpenedAndClosed) {
        EXPECT_FALSE(form->fieldWidget(Field::Text6)->hasFocus());
    }
    EXPECT_EQ(QString("神经内科"), form->fieldText(Field::Text6));
    EXPECT_EQ(QString("李一"), form->fieldText(Field::Text7));
    EXPECT_EQ((QStringList{"李一", "王二", "赵三"}), items(combo(Field::Text7)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_FALSE(form->session().fieldsEnabled()) << "not saved";
    const auto row = editortest::reportRow(form->UpdateIdout());
    EXPECT_EQ(QString("李一"), row->text(0, 7));  // utpatientid
}

INSTANTIATE_TEST_SUITE_P(, DepartmentLeft, ::testing::ValuesIn(kDepartmentCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A choice in the open drop-down: the item made current and Enter pressed in the list.
void chooseFromDropDown(QComboBox* c, int index) {
    c->showPopup();
    c->view()->setCurrentIndex(c->model()->index(index, 0));
    QTest::keyClick(c->view(), Qt::Key_Return);
}

struct DepartmentChoiceCase {
    const char* name;
    bool dropDown;  // else the arrow key
};

const DepartmentChoiceCase kDepartmentChoices[] = {{"arrow_key", false}, {"drop_down", true}};

class DepartmentChoice : public FieldEntryForm, public ::testing::WithParamInterface<DepartmentChoiceCase> {};

TEST_P(DepartmentChoice, StillNarrowsThePhysicians) {
    form->setFieldText(Field::Text7, "李一");
    QComboBox* department = combo(Field::Text6);
    department->setFocus();
    department->setCurrentIndex(department->findText("心内科"));
    if (GetParam().dropDown) chooseFromDropDown(department, department->findText("神经内科"));
    else QTest::keyClick(department, Qt::Key_Down);
    EXPECT_EQ(QString("神经内科"), form->fieldText(Field::Text6));
    EXPECT_EQ((QStringList{"王二"}), items(combo(Field::Text7)));
    EXPECT_EQ(QString(), form->fieldText(Field::Text7));
}

INSTANTIATE_TEST_SUITE_P(, DepartmentChoice, ::testing::ValuesIn(kDepartmentChoices),
                         [](const auto& i) { return std::string(i.param.name); });

struct VesselTypingCase {
    const char* name;
    QStringList typed;  // by key clicks, or by input-method commits
    bool inputMethod;
    Leave how;
    const char* want;
};

const VesselTypingCase kVesselTyping[] = {
    {"prefix_tab", {"右"}, false, Leave::Tab, "右"},
    {"prefix_enter", {"右"}, false, Leave::Enter, "右"},
    {"whole_name_tab", {"右冠状动脉"}, false, Leave::Tab, "右冠状动脉"},
    {"whole_name_click", {"右冠状动脉"}, false, Leave::Click, "右冠状动脉"},
    {"whole_name_list_opened", {"右冠状动脉"}, false, Leave::ListOpenedAndClosed, "右冠状动脉"},
    {"two_names_tab", {"左冠状动脉,右冠状动脉"}, false, Leave::Tab, "左冠状动脉,右冠状动脉"},
    {"input_method_tab", {"右冠", "状动脉"}, true, Leave::Tab, "右冠状动脉"},
    {"input_method_enter", {"右冠", "状动脉"}, true, Leave::Enter, "右冠状动脉"},
};

class VesselTyping : public FieldEntryForm, public ::testing::WithParamInterface<VesselTypingCase> {};

TEST_P(VesselTyping, StaysAsTyped) {
    const VesselTypingCase& c = GetParam();
    QComboBox* part = combo(Field::Combopart);
    part->setFocus();
    if (c.inputMethod) commitByInputMethod(part, c.typed);
    else testsupport::typeKeys(part, c.typed.join(QString()));
    EXPECT_EQ(QString::fromUtf8(c.want), form->fieldText(Field::Combopart));
    leave(*form, Field::Combopart, c.how);
    EXPECT_EQ(QString::fromUtf8(c.want), form->fieldText(Field::Combopart));
    // The next choice from the list appends to the typed text.
    part->setFocus();
    chooseFromDropDown(part, part->findText("左冠状动脉"));
    EXPECT_EQ(QString::fromUtf8(c.want) + ",左冠状动脉", form->fieldText(Field::Combopart));
}

INSTANTIATE_TEST_SUITE_P(, VesselTyping, ::testing::ValuesIn(kVesselTyping),
                         [](const auto& i) { return std::string(i.param.name); });

struct ListTypingCase {
    const char* name;
    Field field;
    const char* typed;  // the start of an item of the field's list
};

const ListTypingCase kListTyping[] = {
    {"department", Field::Text6, "心"},       {"physician", Field::Text7, "李"},
    {"reviewer", Field::Text11, "管"},        {"stent", Field::Combojs, "药物"},
    {"catheter", Field::Comboyw, "猪尾"},     {"contrast", Field::Combozy, "碘"},
    {"vessel", Field::Combopart, "右冠"},
};

class ListTyping : public FieldEntryForm, public ::testing::WithParamInterface<ListTypingCase> {
protected:
    void SetUp() override {
        env.fx.exec("insert into checkjs(smjsid,smjs) values('1','药物洗脱支架')");
        env.fx.exec("insert into checkxl(smjsid,smjs) values('1','猪尾导管')");
        env.fx.exec("insert into checkzy(smjsid,smjs) values('1','碘海醇')");
        FieldEntryForm::SetUp();
    }
};

TEST_P(ListTyping, TypedCharactersAreNeverCompleted) {
    const ListTypingCase& c = GetParam();
    QComboBox* list = combo(c.field);
    const QString typed = QString::fromUtf8(c.typed);
    const QStringList listed = items(list);
    ASSERT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const QString& item) { return item.startsWith(typed); }));
    form->setFieldText(c.field, QString());
    list->setFocus();
    testsupport::typeKeys(list, typed);
    EXPECT_EQ(typed, form->fieldText(c.field));
    EXPECT_EQ(QString(), list->lineEdit()->selectedText());
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(typed, form->fieldText(c.field));
}

INSTANTIATE_TEST_SUITE_P(, ListTyping, ::testing::ValuesIn(kListTyping),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FieldEntry, AppendVessel) {
    EXPECT_EQ(QString("a"), editor::appendVessel("", "a"));
    EXPECT_EQ(QString("a,b"), editor::appendVessel("a", "b"));
}

}  // namespace
