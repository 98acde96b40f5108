// Typing in the editor: Enter moves on, the DSA number and the name look for earlier
// reports, the department narrows the physicians, vessels are appended.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "DataRecord.h"
#include "EditorFixture.h"
#include "FieldEntry.h"
#include "ReportLoader.h"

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

TEST(FieldEntry, AppendVessel) {
    EXPECT_EQ(QString("a"), editor::appendVessel("", "a"));
    EXPECT_EQ(QString("a,b"), editor::appendVessel("a", "b"));
}

}  // namespace
