// The template manager on a real data.mdb: the tree, the templates of a node, the fields,
// Save's checks, the rights, and the join of a template into the editor's texts.
#include <gtest/gtest.h>

#include "Mmain.h"
#include "RefdataFixture.h"
#include "TemplateManager.h"

namespace {

using refdata::TemplateManager;
using refdata::TemplateTexts;
using refdatatest::count;
using refdatatest::scalar;
using refdatatest::shownTexts;
using testsupport::ProgramFixture;

// Two vessels; 左冠 has two classifications with templates 3 and 1 and 2, 右冠 one without.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::UserRights.fill(true);
        fx.exec("insert into bodypart(partid,partname) values(1,'左冠'),(2,'右冠')");
        fx.exec("insert into assortpart(assortid,assortname,partid) values(10,'狭窄',1),(11,'闭塞',1),(20,'空',2)");
        fx.exec("insert into templet(mbid,assortid,checkname,checksymptom,checkconclusion) values"
                "(3,11,'造影','征象三','意见三'),(1,10,NULL,'征象一','意见一'),(2,10,'名二','征象二','意见二')");
    }
    TemplateManager open() {
        TemplateManager m;
        m.open();
        fx.messages();
        return m;
    }
    static QStringList ids(const TemplateManager& m) {
        QStringList out;
        for (const QStringList& r : m.rows) out << r.value(0);
        return out;
    }
    ProgramFixture fx;
};

TEST_F(Templates, TreeHoldsVesselsWithTheirClassificationsByKey) {
    const TemplateManager m = open();
    ASSERT_EQ(2, m.tree.size());
    EXPECT_EQ(QStringLiteral("ro1"), m.tree[0].key);
    ASSERT_EQ(2, m.tree[0].children.size());
    EXPECT_EQ(QStringLiteral("xu10"), m.tree[0].children[0].key);
    EXPECT_EQ(QStringLiteral("闭塞"), m.tree[0].children[1].text);
    EXPECT_EQ((QStringList{"造影血管", "诊疗名称", "DSA征象", "诊疗建议"}), m.captions);
    EXPECT_TRUE(m.newEnabled);
    EXPECT_FALSE(m.modifyEnabled || m.deleteEnabled || m.saveEnabled || m.loadEnabled);
}

TEST_F(Templates, AVesselNodeListsTheTemplatesOfAllItsClassificationsInKeyOrder) {
    TemplateManager m = open();
    m.clickNode("ro1");
    EXPECT_EQ((QStringList{"1", "2", "3"}), ids(m));
    // The list shows each template's diagnosis opinion.
    EXPECT_EQ(QStringLiteral("意见二"), m.rows[1].value(1));
    m.clickNode("xu10");
    EXPECT_EQ((QStringList{"1", "2"}), ids(m));
    m.clickNode("ro2");
    EXPECT_EQ(QStringList{""}, ids(m));
    EXPECT_FALSE(m.filled);
    EXPECT_TRUE(m.newEnabled);
    EXPECT_FALSE(m.modifyEnabled || m.deleteEnabled || m.loadEnabled);
}

TEST_F(Templates, SelectingATemplateFillsBothListsAndTheFields) {
    TemplateManager m = open();
    m.clickNode("ro1");
    m.ShowSelectedTemplate(3);
    EXPECT_EQ(3, m.currentId);
    EXPECT_EQ(QStringLiteral("左冠"), m.vesselText);
    EXPECT_EQ(0, m.vesselIndex);
    EXPECT_EQ(QStringLiteral("闭塞"), m.classificationText);
    ASSERT_EQ(2, m.classifications.size());
    EXPECT_EQ(11, m.classifications[m.classificationIndex].id);
    EXPECT_EQ((QStringList{"造影", "征象三", "意见三"}), (QStringList{m.text1, m.text2, m.text3}));
    EXPECT_FALSE(m.fieldsEnabled);
    EXPECT_TRUE(m.loadEnabled && m.modifyEnabled && !m.saveEnabled);
    m.ShowSelectedTemplate(1);
    EXPECT_EQ(QString(), m.text1);  // a Null name
}

struct SaveCheck {
    const char* name;
    const char* signs;
    const char* opinion;
    bool vessel;
    bool classification;
    const char* message;
    const char* focus;
};
void PrintTo(const SaveCheck& c, std::ostream* os) { *os << c.name; }

const SaveCheck kSaveChecks[] = {
    {"signsFirst", "", "", false, false, "DSA征象不能为空,请输入", "Text2"},
    {"opinion", "征", "", false, false, "诊疗建议不能为空,请输入", "Text3"},
    {"vessel", "征", "见", false, false, "请在部位列表中选择所属造影血管", "Combopart"},
    {"classification", "征", "见", true, false, "请在部位列表中选择所属造影血管", "Comboassort"},
    {"allGiven", "征", "见", true, true, nullptr, ""},
};

class SaveChecks : public Templates, public ::testing::WithParamInterface<SaveCheck> {};

TEST_P(SaveChecks, RunInTheirOrder) {
    const SaveCheck& c = GetParam();
    TemplateManager m = open();
    m.clickNode("xu10");
    m.New();
    EXPECT_EQ(QStringLiteral("Text2"), m.focus);
    m.text2 = QString::fromUtf8(c.signs);
    m.text3 = QString::fromUtf8(c.opinion);
    if (c.vessel) m.chooseVessel(1);  // 右冠
    if (c.classification) m.chooseClassification(0);
    m.Save();
    const QStringList shown = shownTexts(fx);
    if (!c.message) {
        EXPECT_EQ(QStringList(), shown);
        EXPECT_EQ(QStringLiteral("20"), scalar("select assortid from templet where mbid=?", {m.currentId}));
        EXPECT_EQ(QStringLiteral("<null>"), scalar("select checkname from templet where mbid=?", {m.currentId}));
        EXPECT_EQ(QString::number(m.currentId), scalar("select max(mbid) from templet"));
        EXPECT_EQ((QStringList{"1", "2", scalar("select max(mbid) from templet")}), ids(m));
        EXPECT_TRUE(m.EditState.isEmpty());
        return;
    }
    EXPECT_EQ(QStringList{QString::fromUtf8(c.message)}, shown);
    EXPECT_EQ(QString::fromLatin1(c.focus), m.focus);
    EXPECT_EQ(QStringLiteral("insert"), m.EditState);
    EXPECT_EQ(3, count("templet"));
}

INSTANTIATE_TEST_SUITE_P(, SaveChecks, ::testing::ValuesIn(kSaveChecks),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Templates, AClassificationTypedInsteadOfChosenIsRefusedAndCleared) {
    TemplateManager m = open();
    m.New();
    m.text2 = QStringLiteral("征");
    m.text3 = QStringLiteral("见");
    m.chooseVessel(0);
    m.classificationText = QStringLiteral("狭");  // typed, no entry chosen
    m.classificationIndex = -1;
    m.Save();
    EXPECT_EQ(QStringList{QStringLiteral("请在部位列表中选择所属造影血管")}, shownTexts(fx));
    EXPECT_EQ(QString(), m.classificationText);
    EXPECT_EQ(3, count("templet"));
}

TEST_F(Templates, ModifyRewritesTheOpinionCellAndKeepsTheChosenClassification) {
    TemplateManager m = open();
    m.clickNode("ro1");
    m.ShowSelectedTemplate(2);
    m.Modify();
    EXPECT_TRUE(m.fieldsEnabled);
    m.text3 = QStringLiteral("新意见");
    m.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("新意见"), m.rows[1].value(1));
    EXPECT_EQ(QStringLiteral("新意见"), scalar("select checkconclusion from templet where mbid=2"));
    EXPECT_EQ(QStringLiteral("10"), scalar("select assortid from templet where mbid=2"));
}

TEST_F(Templates, WithoutTheTemplateRightTheCommandsStayDisabled) {
    foundation::UserRights[5] = false;
    TemplateManager m = open();
    EXPECT_FALSE(m.newEnabled);
    m.clickNode("ro1");
    EXPECT_FALSE(m.newEnabled || m.modifyEnabled || m.deleteEnabled);
    EXPECT_TRUE(m.loadEnabled);
    m.clickNode("ro2");
    EXPECT_FALSE(m.newEnabled);
}

TEST_F(Templates, DeletingAVesselHidesItsClassificationsAndTemplatesButKeepsThem) {
    fx.exec("delete from bodypart where partid=1");
    TemplateManager m = open();
    ASSERT_EQ(1, m.tree.size());
    EXPECT_EQ(QStringLiteral("ro2"), m.tree[0].key);
    EXPECT_EQ(3, count("assortpart"));
    EXPECT_EQ(3, count("templet"));
    m.clickNode("xu10");  // what the tree no longer offers
    m.ShowSelectedTemplate(1);
    EXPECT_TRUE(m.vesselText.isEmpty());
}

TEST_F(Templates, DeleteRemovesTheSelectedTemplateAndShowsTheNext) {
    TemplateManager m = open();
    m.clickNode("ro1");
    m.ShowSelectedTemplate(2);
    m.Delete();
    EXPECT_EQ((QStringList{"1", "3"}), ids(m));
    EXPECT_EQ(3, m.currentId);
    EXPECT_EQ(2, count("templet"));
    // Gone meanwhile: reported, the list kept.
    fx.exec("delete from templet where mbid=3");
    fx.messages();
    m.Delete();
    const auto shown = fx.messages();
    ASSERT_EQ(2, shown.size());
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("没有符合条件的数据记录")));
    EXPECT_EQ((QStringList{"1", "3"}), ids(m));
}

// The report items name the fields; without the 25 of them the design captions stay and the form opens.
struct ItemsCase {
    const char* name;
    const char* change;  // to bgxm, if any
    bool reported;       // "打印项目设置错误", or the database's text when the table cannot be read
    bool named;          // the captions are item names
};
void PrintTo(const ItemsCase& c, std::ostream* os) { *os << c.name; }

const ItemsCase kItems[] = {
    {.name = "all25", .change = nullptr, .reported = false, .named = true},
    {.name = "oneShort", .change = "delete from bgxm where xmid='25'", .reported = true, .named = false},
    {.name = "oneOver", .change = "insert into bgxm(xmid,xmmc) values('26','多余')", .reported = true, .named = false},
    {.name = "empty", .change = "delete from bgxm", .reported = false, .named = false},
    {.name = "unreadable", .change = "drop table bgxm", .reported = true, .named = false},
};

class TemplateCaptions : public Templates, public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(TemplateCaptions, TheManagerOpensWhateverTheItems) {
    const ItemsCase& c = GetParam();
    if (c.change) fx.exec(QString::fromLatin1(c.change));
    const auto read = foundation::QueryRecords(QStringLiteral("select * from bgxm order by xmid"));
    const QString wantText = read.ok() ? QStringLiteral("打印项目设置错误") : read.errorText();
    fx.messages();
    TemplateManager m;
    m.open();
    EXPECT_EQ(c.reported ? QStringList{wantText} : QStringList{}, shownTexts(fx));
    EXPECT_EQ(c.named ? QStringList({"造影血管", "诊疗名称", "DSA征象", "诊疗建议"}) : QStringList{}, m.captions);
    ASSERT_EQ(2, m.tree.size());
    m.clickNode("ro1");
    EXPECT_EQ((QStringList{"1", "2", "3"}), ids(m));
}

INSTANTIATE_TEST_SUITE_P(, TemplateCaptions, ::testing::ValuesIn(kItems),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the join into the editor ----

struct JoinCase {
    const char* name;
    TemplateTexts editor;
    TemplateTexts tmpl;
    TemplateTexts want;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const JoinCase kJoins[] = {
    {"intoEmpty", {"", "", "", ""}, {"左冠", "造影", "征", "见"}, {"左冠", "造影", "征", "见"}},
    {"intoFilled", {"右冠", "旧名", "旧征", "旧见"}, {"左冠", "造影", "征", "见"},
     {"右冠,左冠", "旧名  造影", "旧征\r\n\r\n征", "旧见\r\n见"}},
    {"emptyTemplateIntoEmpty", {"", "", "", ""}, {"", "", "", ""}, {"", "", "", ""}},
    {"emptyTemplateIntoFilled", {"右冠", "旧名", "旧征", "旧见"}, {"", "", "", ""},
     {"右冠,", "旧名  ", "旧征\r\n\r\n", "旧见\r\n"}},
    {"mixed", {"右冠", "", "旧征", ""}, {"", "造影", "", "见"}, {"右冠,", "造影", "旧征\r\n\r\n", "见"}},
};

class TemplateJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(TemplateJoin, GivesExactlyTheSeparators) {
    const TemplateTexts got = refdata::appendTemplate(GetParam().editor, GetParam().tmpl);
    EXPECT_EQ(GetParam().want.vessel, got.vessel);
    EXPECT_EQ(GetParam().want.name, got.name);
    EXPECT_EQ(GetParam().want.signs, got.signs);
    EXPECT_EQ(GetParam().want.opinion, got.opinion);
}

INSTANTIATE_TEST_SUITE_P(, TemplateJoin, ::testing::ValuesIn(kJoins),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
