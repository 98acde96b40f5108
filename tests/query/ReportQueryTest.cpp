// The report query: conditions to statement (one table of cases against a real
// data.mdb), cell texts, and the query form with its grid, buttons and rights.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTest>

#include "DataRecord.h"
#include "Frmfind.h"
#include "QueryFixture.h"
#include "ReportQuery.h"
#include "TestSupport.h"
#include "component/ComponentHost.h"
#include "grid/FlexGrid.h"

using namespace querytest;
using query::QueryConditions;

namespace {

const QDate kDay(2024, 5, 6);

// Reports named by their DSA number.
void addReports(QueryEnv& env) {
    auto add = [&env](const char* dsa, QVariantMap more) {
        more["obligate5"] = QString::fromUtf8(dsa);
        env.addReport(more);
    };
    add("day", {{"pgdate", "2024-05-06"}, {"brname", "王小明"}, {"age", 45}, {"ageunit", "岁"}});
    add("dayEnd", {{"pgdate", "2024-05-06 23:59:59"}, {"brname", "小王"}, {"age", 6}, {"ageunit", "月"}});
    add("nextDay", {{"pgdate", "2024-05-07 00:00:00"}, {"brname", "O'Brien"}, {"age", 50}});
    add("dayBefore", {{"pgdate", "2024-05-05"}, {"brname", "张 三"}, {"age", 39}});
    add("123", {{"pgdate", "2024-05-06"}, {"sectionoffice", "心内科"}, {"part", "左冠状动脉,右冠状动脉"}});
    add("1234", {{"pgdate", "2024-05-06"}, {"sectionoffice", "心内科二"}, {"rpdr", "王医生"}});
}

struct Case {
    const char* name;
    std::function<void(QueryConditions&)> set;
    QStringList want;  // DSA numbers in table order
};

const Case kCases[] = {
    {"oneDayTakesTheWholeDay", [](QueryConditions&) {}, {"day", "dayEnd", "123", "1234"}},
    {"startBoundIncluded",
     [](QueryConditions& c) { c.DT1 = kDay.addDays(-1); },
     {"day", "dayEnd", "dayBefore", "123", "1234"}},
    {"endBoundIncluded",
     [](QueryConditions& c) { c.DT2 = kDay.addDays(1); },
     {"day", "dayEnd", "nextDay", "123", "1234"}},
    {"noDates", [](QueryConditions& c) { c.DT1.reset(), c.DT2.reset(), c.Text7 = "123"; }, {"123"}},
    {"nameContains", [](QueryConditions& c) { c.Text6 = "王"; }, {"day", "dayEnd"}},
    {"dsaEqualNotLike", [](QueryConditions& c) { c.Text7 = "123"; }, {"123"}},
    {"quoteInName",
     [](QueryConditions& c) { c.DT2 = kDay.addDays(1), c.Text6 = "O'Bri"; },
     {"nextDay"}},
    {"blankIsACondition",
     [](QueryConditions& c) { c.DT1 = kDay.addDays(-1), c.Text6 = " "; },
     {"dayBefore"}},
    {"ageUpperIsUpper",
     [](QueryConditions& c) { c.DT1.reset(), c.DT2.reset(), c.Text9 = "45"; },
     {"day", "dayEnd", "dayBefore"}},
    {"ageLowerIsLower",
     [](QueryConditions& c) { c.DT1.reset(), c.DT2.reset(), c.Text10 = "45"; },
     {"day", "nextDay"}},
    {"ageSixIncludesSixMonths",
     [](QueryConditions& c) { c.Text9 = "6", c.Text10 = "6"; },
     {"dayEnd"}},
    {"departmentEqual", [](QueryConditions& c) { c.Text3 = "心内科"; }, {"123"}},
    {"vesselContains", [](QueryConditions& c) { c.Text4 = "右冠"; }, {"123"}},
    {"doctorContains", [](QueryConditions& c) { c.Text13 = "王"; }, {"1234"}},
    {"wildcardKeepsItsMeaning", [](QueryConditions& c) { c.Text6 = "小_"; }, {"day", "dayEnd"}},
};

class Conditions : public ::testing::TestWithParam<Case> {
protected:
    QueryEnv env;
};

TEST_P(Conditions, FindTheReports) {
    addReports(env);
    QueryConditions c;
    c.DT1 = kDay;
    c.DT2 = kDay;
    GetParam().set(c);
    const query::QueryStatement q = query::buildReportQuery(c);
    ASSERT_TRUE(q.refusal.isEmpty());
    ASSERT_FALSE(q.Sql.isEmpty());
    EXPECT_FALSE(q.Sql.startsWith("and"));
    EXPECT_FALSE(q.statement.contains('\''));  // every value is bound
    const auto r = foundation::QueryRecords(q.statement, q.params);
    QStringList got;
    if (r.ok())
        for (int i = 0; i < r.data()->RecordCount(); ++i) got << r.data()->text(i, 0);
    else
        EXPECT_EQ(foundation::StatusCollection::kNoRows, r.errorNumber()) << r.errorText().toStdString();
    EXPECT_EQ(GetParam().want, got);
}

INSTANTIATE_TEST_SUITE_P(, Conditions, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ReportQuery, WithoutConditionsThereIsNoStatement) {
    const query::QueryStatement q = query::buildReportQuery({});
    EXPECT_TRUE(q.Sql.isEmpty());
    EXPECT_TRUE(q.statement.isEmpty());
}

TEST(ReportQuery, AnAgeThatIsNoNumberIsRefused) {
    QueryConditions c;
    c.Text9 = "abc";
    EXPECT_EQ(QString("年龄上限应该为数字"), query::buildReportQuery(c).refusal);
}

TEST(ReportQuery, KeysBeyondThirtyTwoBits) {
    QueryEnv env;
    env.fx.exec("insert into reports(ctid,obligate5,brname,pgdate,rpdate,rpdr) "
                "values(5000000000,'BIG','p','2024-05-06','2024-05-06','d')");
    QueryConditions c;
    c.Text7 = "BIG";
    const auto q = query::buildReportQuery(c);
    const auto r = foundation::QueryRecords(q.statement, q.params);
    ASSERT_TRUE(r.ok());
    grid::FlexGrid g;
    std::array<bool, 21> ticks{};
    query::fillResultGrid(g, *r.data(), ticks);
    EXPECT_EQ(QString("5000000000"), g.TextMatrix(1, query::kKeyColumn));
    for (int col = 0; col < query::kResultColumns; ++col) EXPECT_EQ(0, g.ColWidth(col)) << col;
}

TEST(ReportQuery, CellTexts) {
    QueryEnv env;
    const qint64 id = env.addReport({{"obligate5", "D9"}, {"age", 45}, {"ageunit", "岁"}, {"times", 150},
                                     {"pgdate", "2024-05-06 10:20:30"}, {"part", "左冠状动脉"},
                                     {"obligate1", 2}});
    env.addReport({{"obligate5", "D10"}, {"age", 45}, {"times", 20.5}});
    env.addReport({{"obligate5", "D11"}, {"pgdate", QVariant()}});
    auto cells = [](const QString& dsa) {
        QueryConditions c;
        c.Text7 = dsa;
        const auto q = query::buildReportQuery(c);
        const auto r = foundation::QueryRecords(q.statement, q.params);
        EXPECT_TRUE(r.ok());
        return query::resultCells(*r.data(), 0);
    };
    const auto a = cells("D9");
    EXPECT_EQ(QString("45岁"), a[3]);
    EXPECT_EQ(QString("2024-05-06"), a[10]);
    EXPECT_EQ(QString("2"), a[11]);
    EXPECT_EQ(QString("150.00"), a[14]);
    EXPECT_EQ(QString("左冠状动脉\r\n"), a[16]);
    EXPECT_EQ(QString("\r\n"), a[18]);
    EXPECT_EQ(QString::number(id), a[21]);
    const auto b = cells("D10");
    EXPECT_EQ(QString("45"), b[3]);
    EXPECT_EQ(QString("20.50"), b[14]);
    const auto d = cells("D11");
    EXPECT_EQ(QString(), d[10]);
    EXPECT_EQ(QString(), d[14]);
}

// ---- the form ----

TEST(QueryFormSkin, TheGridWearsTheSharedSkinWhileTheFormIsOpen) {
    QueryEnv env;
    std::unique_ptr<QObject> skin(component::ComponentHost::create("Grelmont.SkinForm"));
    ASSERT_TRUE(skin);
    component::setProperty(skin.get(), "ColF", 0x0000FF);  // red frame
    auto form = std::make_unique<query::Frmfind>(skin.get());
    form->Form_Load();
    form->resize(1000, 700);
    form->show();
    auto frame = [&form] { return form->MGrid()->grab().toImage().pixelColor(0, 80); };
    EXPECT_EQ(QColor(Qt::red), frame());
    form->close();
    EXPECT_NE(QColor(Qt::red), frame());
}

class QueryForm : public ::testing::Test {
protected:
    void SetUp() override {
        addReports(env);
        form = std::make_unique<query::Frmfind>();
        form->Form_Load();
        form->resize(1200, 800);
        env.fx.messages();
    }
    QDateEdit* date(const char* name) { return static_cast<QDateEdit*>(form->input(name)); }
    void setText(const char* name, const QString& text) {
        QWidget* w = form->input(name);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
        else static_cast<QComboBox*>(w)->setEditText(text);
    }
    bool enabled(const char* button) {
        return component::property(form->button(button), "Enabled").toBool();
    }

    QueryEnv env;
    std::unique_ptr<query::Frmfind> form;
};

TEST_F(QueryForm, OpensWithListsAndEmptyGrid) {
    env.fx.exec("insert into section(ksid,ksname) values('1','心内科')");
    form = std::make_unique<query::Frmfind>();
    form->Form_Load();
    EXPECT_EQ(QDate::currentDate(), date("DT1")->date());
    EXPECT_EQ(QString("心内科"), static_cast<QComboBox*>(form->input("Text3"))->itemText(0));
    EXPECT_EQ(QString(), static_cast<QComboBox*>(form->input("Text3"))->currentText());
    EXPECT_EQ(1, form->MGrid()->Cols());
    EXPECT_EQ(QString("查询结果"), form->MGrid()->TextMatrix(0, 0));
    EXPECT_FALSE(form->hasResult());
    EXPECT_FALSE(enabled("CmdPrint"));
    EXPECT_FALSE(enabled("buttnview"));
    EXPECT_TRUE(form->Pictiaojian()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Picturexm()->isVisibleTo(form.get()));
}

// Typed conditions stay as typed: the lists complete nothing, so a part of a name finds
// every report that contains it.
struct TypedCase {
    const char* name;
    const char* input;
    const char* typed;
    QStringList want;
};
const TypedCase kTypedCases[] = {
    {"vesselPart", "Text4", "冠", {"123"}},
    {"doctorPart", "Text13", "王", {"1234"}},
    {"departmentWhole", "Text3", "心内科", {"123"}},
};
class QueryFormTyping : public QueryForm, public ::testing::WithParamInterface<TypedCase> {};
TEST_P(QueryFormTyping, ConditionsStayAsTyped) {
    env.fx.exec("insert into bodypart(partname) values('冠状动脉')");
    env.fx.exec("insert into section(ksid,ksname) values('1','心内科二')");
    env.fx.exec("insert into \"user\"(userid,username) values('wys','王医生')");
    form = std::make_unique<query::Frmfind>();
    form->Form_Load();
    form->resize(1200, 800);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* c = static_cast<QComboBox*>(form->input(GetParam().input));
    c->setFocus();
    ASSERT_TRUE(c->hasFocus());
    testsupport::typeKeys(c, QString::fromUtf8(GetParam().typed));
    QTest::keyClick(c, Qt::Key_Tab);
    EXPECT_EQ(QString::fromUtf8(GetParam().typed), c->currentText());
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    EXPECT_EQ(GetParam().want, column(*form->MGrid(), 0));
}
INSTANTIATE_TEST_SUITE_P(, QueryFormTyping, ::testing::ValuesIn(kTypedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QueryForm, QueryFillsTheGridAndHidesUntickedColumns) {
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    EXPECT_TRUE(env.fx.messages().isEmpty());
    const grid::FlexGrid& g = *form->MGrid();
    ASSERT_EQ(22, g.Cols());
    EXPECT_EQ((QStringList{"day", "dayEnd", "123", "1234"}), column(g, 0));
    EXPECT_EQ(QString("DSA号"), g.TextMatrix(0, 0));
    EXPECT_EQ(900, g.ColWidth(0));
    EXPECT_EQ(0, g.ColWidth(4));   // 联系方式 is not ticked
    EXPECT_EQ(1300, g.ColWidth(10));
    EXPECT_EQ(0, g.ColWidth(21));
    EXPECT_TRUE(form->hasResult());
    EXPECT_TRUE(enabled("CmdPrint"));
    EXPECT_TRUE(enabled("buttnview"));
    EXPECT_TRUE(form->Sql().startsWith(" pgdate>=?"));

    form->xm(11)->setChecked(true);
    form->xm_Click(11);
    EXPECT_EQ(1200, g.ColWidth(10));
    form->xm(1)->setChecked(false);
    form->xm_Click(1);
    EXPECT_EQ(0, g.ColWidth(0));
}

TEST_F(QueryForm, AFailedOrEmptyQueryKeepsTheGrid) {
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    const QStringList before = column(*form->MGrid(), 0);
    setText("Text7", "nobody");
    form->buttonYes_Click();
    auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(foundation::kNoRowsText, shown[0].text);
    EXPECT_EQ(QString("提示"), shown[0].title);
    setText("Text7", "");
    setText("Text9", "abc");
    form->buttonYes_Click();
    shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("年龄上限应该为数字"), shown[0].text);
    EXPECT_EQ(before, column(*form->MGrid(), 0));
    EXPECT_TRUE(form->hasResult());
}

TEST_F(QueryForm, ResizeEmptiesTheGridAndViewThenFindsNothing) {
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    form->resize(1100, 760);
    QCoreApplication::sendPostedEvents();
    QResizeEvent e(QSize(1100, 760), QSize(1200, 800));
    QCoreApplication::sendEvent(form.get(), &e);
    EXPECT_FALSE(form->hasResult());
    EXPECT_EQ(1, form->MGrid()->Cols());
    form->buttnview_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("当前没有查询数据"), shown[0].text);
}

TEST_F(QueryForm, ADragAcrossRowsMakesItsEndRowCurrent) {
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    grid::FlexGrid& g = *form->MGrid();
    g.setRow(1);
    g.setRowSel(3);
    form->MGrid_MouseUp(1, 0, 0, 0);
    EXPECT_EQ(3, g.Row());
    EXPECT_EQ(query::kKeyColumn, g.ColSel());
    form->MGrid_MouseUp(1, 0, 0, 0);
    EXPECT_EQ(3, g.Row());
}

TEST_F(QueryForm, TheVisiblePanelsButtonLooksPressed) {
    // Skin 1: title colour A0A0A0, panel colour F0F0F0.
    auto colour = [this](const char* button, const char* property) {
        return component::property(form->button(button), property).toInt();
    };
    form->ShowPanel(2);
    EXPECT_EQ(0x8C8C8C, colour("Buttnxm", "ColorTnormal"));
    EXPECT_EQ(0xFAFAFA, colour("Buttnxm", "ColorPmove"));
    EXPECT_EQ(0xA5A5A5, colour("Buttnqz", "ColorTdown"));
    EXPECT_EQ(0xDCDCDC, colour("Buttnqz", "ColorPnormal"));
    EXPECT_FALSE(form->Pictiaojian()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Picturexm()->isVisibleTo(form.get()));
    form->ShowPanel(7);
    EXPECT_TRUE(form->Picturexm()->isVisibleTo(form.get()));
    form->ShowPanel(1);
    EXPECT_EQ(0x8C8C8C, colour("Buttnqz", "ColorTmove"));
    EXPECT_TRUE(form->Pictiaojian()->isVisibleTo(form.get()));
}

TEST_F(QueryForm, ViewNeedsRight0) {
    foundation::UserRights[0] = false;
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    EXPECT_TRUE(enabled("CmdPrint"));
    EXPECT_FALSE(enabled("buttnview"));
}

struct EditorRightsCase {
    const char* name;
    bool right1;
};

class QueryFormOpensEditor : public QueryForm, public ::testing::WithParamInterface<EditorRightsCase> {};

TEST_P(QueryFormOpensEditor, WithButtonsByRight1) {
    foundation::UserRights[1] = GetParam().right1;
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    form->MGrid()->setRow(3);
    bool shown = false;
    dialogs::setModalRunner([&](QWidget* w) {
        auto* editor = qobject_cast<editor::DataRecord*>(w);
        EXPECT_NE(nullptr, editor);
        if (!editor) return 0;
        shown = true;
        const editor::ReportSession& s = editor->session();
        using editor::Button;
        for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy})
            EXPECT_EQ(GetParam().right1, s.isEnabled(b)) << editor::buttonName(b);
        for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnClear})
            EXPECT_FALSE(s.isEnabled(b)) << editor::buttonName(b);
        EXPECT_FALSE(s.fieldsEnabled());
        EXPECT_EQ(QString("update"), s.EditMode);
        EXPECT_FALSE(s.RefreshMainList);
        EXPECT_EQ(QString("123"), s.record[editor::Field::Text1]);
        EXPECT_EQ(form->MGrid()->TextMatrix(3, query::kKeyColumn), s.ReportId);
        return 0;
    });
    form->buttnview_Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ((QStringList{"day", "dayEnd", "123", "1234"}), column(*form->MGrid(), 0));
}

INSTANTIATE_TEST_SUITE_P(, QueryFormOpensEditor,
                         ::testing::Values(EditorRightsCase{"withRight1", true}, EditorRightsCase{"without", false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QueryForm, ViewOfADeletedReportOpensNothing) {
    date("DT1")->setDate(kDay);
    date("DT2")->setDate(kDay);
    form->buttonYes_Click();
    form->MGrid()->setRow(1);
    env.fx.exec("delete from reports");
    bool shown = false;
    dialogs::setModalRunner([&](QWidget*) {
        shown = true;
        return 0;
    });
    form->buttnview_Click();
    EXPECT_FALSE(shown);
    const auto messages = env.fx.messages();
    ASSERT_EQ(1, messages.size());
    EXPECT_EQ(foundation::kNoRowsText, messages[0].text);
    EXPECT_EQ(QString("系统错误"), messages[0].title);
}

}  // namespace
