// The related-reports list over the open editor: Enter in the DSA number or the name
// opens it with the patient's reports; copy and view leave the editor as they should.
#include <QLineEdit>
#include <QTest>

#include "DataRecord.h"
#include "Frmcfsj.h"
#include "QueryFixture.h"
#include "ReportLoader.h"
#include "component/ComponentHost.h"

using editor::Button;
using editor::DataRecord;
using editor::Field;
using namespace querytest;

namespace {

class RelatedReports : public ::testing::Test {
protected:
    void SetUp() override {
        first = env.addReport({{"obligate5", "D100"}, {"brname", "O'Brien"}, {"age", 45}, {"ageunit", "岁"},
                               {"pgdate", "2023-01-02"}, {"rpdate", "2023-01-02"}, {"rpdr", "王医生"},
                               {"part", "左冠状动脉"}, {"obligate6", 7}});
        second = env.addReport({{"obligate5", "D100"}, {"brname", "O'Brien"}, {"pgdate", "2023-06-01"},
                                {"rpdate", "2023-06-01"}, {"obligate6", 0}, {"times", 80}});
        env.addReport({{"obligate5", "D200"}, {"brname", "别人"}});
        editor::DataRecord::hooks().showRelatedReports = query::ShowRelatedReports;
        dialogs::setAnswerer([this](const dialogs::MessageRecord& m) {
            asked << m.text;
            return m.buttons == dialogs::Buttons::YesNo ? dialogs::Answer::No : dialogs::Answer::Ok;
        });
        form = std::make_unique<DataRecord>();
        editor::NewBlankReport(form->session());
        form->session().studyRootKey = "top42";
        form->refresh();
        showEditor();
    }
    void showEditor() {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        form.reset();
        editor::DataRecord::hooks().showRelatedReports = nullptr;
    }

    // Types into a field and presses Enter there; the list, when shown, runs act.
    void enter(Field f, const QString& text, std::function<void(query::Frmcfsj&)> act) {
        form->setFieldText(f, text);
        form->fieldWidget(f)->setFocus();
        dialogs::setModalRunner([&](QWidget* w) {
            auto* list = qobject_cast<query::Frmcfsj*>(w);
            EXPECT_NE(nullptr, list);
            if (!list) return 0;
            ++shown;
            act(*list);
            return list->result();
        });
        QTest::keyClick(form->fieldWidget(f), Qt::Key_Return);
    }
    bool enabled(Button b) { return form->session().isEnabled(b); }

    QueryEnv env;
    std::unique_ptr<DataRecord> form;
    qint64 first = 0, second = 0;
    int shown = 0;
    QStringList asked;
};

TEST_F(RelatedReports, AKnownDsaNumberListsThePatientsReports) {
    enter(Field::Text1, "D100", [&](query::Frmcfsj& list) {
        EXPECT_EQ(QString("相关报告记录"), list.windowTitle());
        const grid::FlexGrid& g = *list.MSHFlexGrid1();
        ASSERT_EQ(3, g.Rows());
        EXPECT_EQ((QStringList{"D100", "O'Brien", "", "45岁", "左冠状动脉", "2023-01-02", "王医生",
                               QString::number(first)}),
                  row(g, 1));
        EXPECT_EQ(QString::number(second), g.TextMatrix(2, 7));
        EXPECT_EQ(1, g.Row());
        EXPECT_EQ(0, g.ColWidth(7));
        list.ButtnClose_Click();
    });
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(form->fieldWidget(Field::Text1)->hasFocus());
    EXPECT_EQ(QString("D100"), form->fieldText(Field::Text1));
}

TEST_F(RelatedReports, ANameWithAQuoteListsThemToo) {
    enter(Field::Text2, "O'Brien", [&](query::Frmcfsj& list) {
        EXPECT_EQ(3, list.MSHFlexGrid1()->Rows());
        list.ButtnClose_Click();
    });
    EXPECT_EQ(1, shown);
}

TEST_F(RelatedReports, ANewDsaNumberMovesOn) {
    enter(Field::Text1, "D999", [](query::Frmcfsj&) {});
    EXPECT_EQ(0, shown);
    EXPECT_TRUE(form->fieldWidget(Field::Text2)->hasFocus());
}

class RelatedCopy : public RelatedReports, public ::testing::WithParamInterface<bool> {};

TEST_P(RelatedCopy, TakesTheReportOverAsANewOneOfTheEditorsStudy) {
    foundation::UserRights[5] = GetParam();
    form = std::make_unique<DataRecord>();
    editor::NewBlankReport(form->session());
    form->session().studyRootKey = "top42";
    form->refresh();
    showEditor();
    enter(Field::Text1, "D100", [&](query::Frmcfsj& list) {
        list.MSHFlexGrid1()->setRow(1);
        list.ButtnCopy_Click();
        EXPECT_EQ(QDialog::Accepted, list.result());
    });
    EXPECT_FALSE(asked.contains("报告未保存，是否保存？")) << "only the DSA number that found it was typed";
    const editor::ReportSession& s = form->session();
    EXPECT_EQ(QString("insert"), s.EditMode);
    EXPECT_EQ(QString(), s.ReportId);
    EXPECT_EQ(editor::todayText(), form->fieldText(Field::Text9));
    EXPECT_EQ(kUser, form->fieldText(Field::Text12));
    EXPECT_EQ(QString("O'Brien"), form->fieldText(Field::Text2));
    EXPECT_EQ(QString("左冠状动脉"), form->fieldText(Field::Combopart));
    EXPECT_EQ(QString("top42"), s.studyRootKey);
    EXPECT_TRUE(s.fieldsEnabled());
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy, Button::ButtnPrint})
        EXPECT_FALSE(enabled(b)) << editor::buttonName(b);
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnClear}) EXPECT_TRUE(enabled(b));
    EXPECT_EQ(GetParam(), enabled(Button::ButtnSwmb));
}

INSTANTIATE_TEST_SUITE_P(, RelatedCopy, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? std::string("withRight5") : std::string("without"); });

class RelatedView : public RelatedReports, public ::testing::WithParamInterface<bool> {};

TEST_P(RelatedView, OpensTheSelectedReportForReading) {
    foundation::UserRights[1] = GetParam();
    enter(Field::Text1, "D100", [&](query::Frmcfsj& list) {
        list.MSHFlexGrid1()->setRow(1);
        list.ButtnViewer_Click();
    });
    const editor::ReportSession& s = form->session();
    EXPECT_EQ(QString("update"), s.EditMode);
    EXPECT_EQ(QString::number(first), s.ReportId);
    EXPECT_FALSE(s.RefreshMainList);
    EXPECT_EQ(QString("2023-01-02"), form->fieldText(Field::Text9));
    EXPECT_EQ(QString("王医生"), form->fieldText(Field::Text12));
    EXPECT_EQ(QString("top7"), s.studyRootKey);
    EXPECT_FALSE(form->fieldWidget(Field::Text1)->isEnabled());
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy})
        EXPECT_EQ(GetParam(), enabled(b)) << editor::buttonName(b);
    EXPECT_TRUE(enabled(Button::ButtnPrint));
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnClear})
        EXPECT_FALSE(enabled(b)) << editor::buttonName(b);
}

INSTANTIATE_TEST_SUITE_P(, RelatedView, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? std::string("withRight1") : std::string("without"); });

// A new report holding only the value that found the list goes straight over to the chosen
// report; anything else typed is offered for saving first.
struct TypedCase {
    const char* name;
    Field lookup;          // typed, then Enter
    const char* value;
    std::optional<Field> other;  // typed before, when set
    bool copy;             // 复制报告, else 查看报告
    bool asked;
};

class RelatedFromNewReport : public RelatedReports, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(RelatedFromNewReport, AsksOnlyWhenMoreWasTyped) {
    const TypedCase& c = GetParam();
    if (c.other) QTest::keyClicks(form->fieldWidget(*c.other), "ab");
    QWidget* box = form->fieldWidget(c.lookup);
    box->setFocus();
    QTest::keyClicks(box, QString::fromUtf8(c.value));
    dialogs::setModalRunner([&](QWidget* w) {
        auto* list = qobject_cast<query::Frmcfsj*>(w);
        if (!list) return 0;
        ++shown;
        list->MSHFlexGrid1()->setRow(1);
        c.copy ? list->ButtnCopy_Click() : list->ButtnViewer_Click();
        return list->result();
    });
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(1, shown);
    EXPECT_EQ(c.asked, asked.contains("报告未保存，是否保存？")) << asked.join('|').toStdString();
    EXPECT_FALSE(asked.contains("病人姓名不能为空"));
    // The answer No lets the chosen report in either way.
    EXPECT_EQ(QString("O'Brien"), form->fieldText(Field::Text2));
    EXPECT_EQ(c.copy ? QString("insert") : QString("update"), form->session().EditMode);
    EXPECT_EQ(c.copy ? QString() : QString::number(first), form->session().ReportId);
}

const TypedCase kTyped[] = {
    {"dsaOnlyCopies", Field::Text1, "D100", std::nullopt, true, false},
    {"dsaOnlyViews", Field::Text1, "D100", std::nullopt, false, false},
    {"nameOnlyCopies", Field::Text2, "O'Brien", std::nullopt, true, false},
    {"nameOnlyViews", Field::Text2, "O'Brien", std::nullopt, false, false},
    {"dsaAndNameTyped", Field::Text1, "D100", Field::Text2, true, true},
    {"nameAndDsaTyped", Field::Text2, "O'Brien", Field::Text1, false, true},
    {"dsaAndFindingsTyped", Field::Text1, "D100", Field::Text14, false, true},
    {"nameAndAgeTyped", Field::Text2, "O'Brien", Field::Text4, true, true},
};
INSTANTIATE_TEST_SUITE_P(, RelatedFromNewReport, ::testing::ValuesIn(kTyped),
                         [](const auto& i) { return std::string(i.param.name); });

// A stored report opened for changing holds its stored values, not input: Enter on its
// DSA number and 查看报告 go straight over; a changed field is offered for saving.
TEST_F(RelatedReports, AReportOpenedForChangingAsksOnlyAfterAChange) {
    for (bool changed : {false, true}) {
        asked.clear();
        form = std::make_unique<DataRecord>();
        ASSERT_TRUE(editor::LoadReportIntoEditor(QString::number(first), editor::OpenProfile::Modify, form->session()));
        form->refresh();
        showEditor();
        if (changed) QTest::keyClicks(form->fieldWidget(Field::Text15), "x");
        enter(Field::Text1, "D100", [&](query::Frmcfsj& list) {
            list.MSHFlexGrid1()->setRow(2);
            list.ButtnViewer_Click();
        });
        EXPECT_EQ(changed, asked.contains("报告未保存，是否保存？")) << changed;
        EXPECT_EQ(QString::number(second), form->session().ReportId);
    }
}

TEST_F(RelatedReports, AFailedLoadLeavesTheEditorAsItWas) {
    form->setFieldText(Field::Text2, "typed name");
    enter(Field::Text1, "D100", [&](query::Frmcfsj& list) {
        env.fx.exec("delete from reports where ctid=?", {first});
        list.MSHFlexGrid1()->setRow(1);
        asked.clear();
        list.ButtnViewer_Click();
        EXPECT_NE(QDialog::Accepted, list.result());
        EXPECT_EQ(QStringList({"报告未保存，是否保存？", foundation::kNoRowsText}), asked);
    });
    EXPECT_EQ(QString("typed name"), form->fieldText(Field::Text2));
    EXPECT_EQ(QString("top42"), form->session().studyRootKey);
    EXPECT_EQ(QString("insert"), form->session().EditMode);
    EXPECT_TRUE(form->session().fieldsEnabled());
}

TEST_F(RelatedReports, AnEmptyListLoadsNothing) {
    query::Frmcfsj list;
    list.setSql("select * from reports where obligate5=?", {"none"});
    list.Form_Load();
    list.ButtnCopy_Click();
    EXPECT_EQ(QStringList{"当前数据记录为空，不能进行查看操作"}, asked);
    EXPECT_EQ(QString("insert"), form->session().EditMode);
}

}  // namespace
