// The one dictionary design over every member: the list, the edit states, the commands
// and the refusals, on a real data.mdb.
#include <functional>
#include <gtest/gtest.h>

#include "DictionaryMember.h"
#include "DictionarySession.h"
#include "Physicians.h"
#include "RefdataFixture.h"
#include "TemplateTables.h"
#include "UserAccounts.h"

namespace {

using refdata::DictionaryMember;
using refdata::DictionarySession;
using refdatatest::column;
using refdatatest::count;
using refdatatest::scalar;
using refdatatest::shownTexts;
using testsupport::ProgramFixture;

// One member: how to make it, put a row straight into its table, and type a row into its fields.
struct MemberCase {
    const char* name;
    std::function<std::unique_ptr<DictionaryMember>()> make;
    const char* table;
    bool typedCode;  // the code is typed (and must be unique)
    // A row with code (a number for the department) and name, written directly.
    std::function<void(ProgramFixture&, const QString& code, const QString& name)> seed;
};
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

void seedTwoColumns(ProgramFixture& fx, const char* table, const QString& code, const QString& name) {
    fx.exec(QStringLiteral("insert into \"%1\" values(?,?)").arg(QString::fromLatin1(table)), {code, name});
}

const MemberCase kMembers[] = {
    {"departments", refdata::sectionMember, "section", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) { seedTwoColumns(fx, "section", c, n); }},
    {"stents", refdata::stentMember, "checkjs", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) { seedTwoColumns(fx, "checkjs", c, n); }},
    {"catheters", refdata::catheterMember, "checkxl", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) { seedTwoColumns(fx, "checkxl", c, n); }},
    {"contrastAgents", refdata::contrastMember, "checkzy", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) { seedTwoColumns(fx, "checkzy", c, n); }},
    {"physicians", refdata::physicianMember, "doctor", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) {
         fx.exec("insert into doctor values(?,?,'7')", {c, n});
     }},
    {"users", refdata::userMember, "user", true,
     [](ProgramFixture& fx, const QString& c, const QString& n) {
         fx.exec("insert into \"user\" values(?,?,NULL,1,1,0,1,0,1,1,0)", {c, n});
     }},
    {"terms", refdata::termMember, "zymc", false,
     [](ProgramFixture& fx, const QString& c, const QString& n) {
         fx.exec("insert into zymc(id,name,fl) values(?,?,'k')", {c.toLongLong(), n});
     }},
    {"vessels", refdata::vesselMember, "bodypart", false,
     [](ProgramFixture& fx, const QString& c, const QString& n) {
         fx.exec("insert into bodypart(partid,partname) values(?,?)", {c.toLongLong(), n});
     }},
    {"classifications", refdata::classificationMember, "assortpart", false,
     [](ProgramFixture& fx, const QString& c, const QString& n) {
         fx.exec("insert into assortpart(assortid,assortname,partid) values(?,?,7)", {c.toLongLong(), n});
     }},
};

class Members : public ::testing::TestWithParam<MemberCase> {
protected:
    void SetUp() override {
        fx.exec("delete from \"user\"");  // every table starts empty, the users' and the shipped symbols too
        fx.exec("delete from zymc");
        fx.exec("insert into section values('7','内科')");
        if (QString::fromLatin1(GetParam().table) == QLatin1String("section")) fx.exec("delete from section");
        if (QString::fromLatin1(GetParam().table) == QLatin1String("assortpart"))
            fx.exec("insert into bodypart(partid,partname) values(7,'左冠')");
    }
    std::unique_ptr<DictionarySession> open() {
        auto s = std::make_unique<DictionarySession>(GetParam().make());
        s->open();
        fx.messages();
        return s;
    }
    // Three rows with codes 1, 2, 3 and names 一, 二, 三.
    void seedThree() {
        const char* names[] = {"一", "二", "三"};
        for (int i = 0; i < 3; ++i) GetParam().seed(fx, QString::number(i + 1), QString::fromUtf8(names[i]));
    }
    // The name's field: after the code where one is typed, else first.
    int nameField() const { return GetParam().typedCode ? 1 : 0; }
    // A numbered member with a second text field (the term library's keyword).
    static bool hasKeyword(const DictionarySession& s) {
        return s.member().autoKey && s.member().fields.size() > 1 && s.member().comboField < 0;
    }
    // Types a new row's code and name (numbered members have no code: a keyword takes it where there is one).
    void type(DictionarySession& s, const QString& code, const QString& name) {
        if (GetParam().typedCode) s.values.texts[0] = code;
        s.values.texts[nameField()] = name;
        if (hasKeyword(s)) s.values.texts[1] = code;
        if (s.member().comboField >= 0) {
            const QString pick = s.member().table == QLatin1String("doctor") ? QStringLiteral("内科") : QStringLiteral("左冠");
            s.values.texts[s.member().comboField] = pick;
            s.setComboIndex(s.matchCombo(pick));
        }
    }
    bool onlyNew(const DictionarySession& s) const {
        return s.newEnabled && !s.modifyEnabled && !s.deleteEnabled && !s.saveEnabled;
    }
    bool browsing(const DictionarySession& s) const {
        return s.newEnabled && s.modifyEnabled && s.deleteEnabled && !s.saveEnabled && !s.fieldsEnabled &&
               s.EditState.isEmpty();
    }

    ProgramFixture fx;
};

TEST_P(Members, EmptyTableShowsThePlaceholderWithOnlyNew) {
    const auto s = open();
    ASSERT_EQ(1, s->rows().size());
    EXPECT_EQ(QString(), s->rows()[0].join(QString()));
    EXPECT_FALSE(s->filled());
    EXPECT_TRUE(onlyNew(*s));
    EXPECT_FALSE(s->fieldsEnabled);
    EXPECT_EQ(QString(), s->values.texts.join(QString()));
    // The placeholder selected: Modify and Delete find no row.
    s->ShowSelectedRow(1);
    s->Modify();
    s->Delete();
    const QStringList shown = shownTexts(fx);
    ASSERT_EQ(2, shown.size());
    EXPECT_EQ(QStringLiteral("没有符合条件的数据记录"), shown[0]);
    EXPECT_EQ(s->member().deleteNoneText, shown[1]);
    EXPECT_TRUE(s->EditState.isEmpty());
}

TEST_P(Members, FirstSaveFillsThePlaceholder) {
    const auto s = open();
    s->New();
    EXPECT_EQ(QStringLiteral("insert"), s->EditState);
    EXPECT_TRUE(s->fieldsEnabled && s->saveEnabled && !s->newEnabled && !s->modifyEnabled && !s->deleteEnabled);
    type(*s, QStringLiteral("5"), QStringLiteral("第一"));
    s->Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    ASSERT_EQ(1, s->rows().size());
    EXPECT_TRUE(s->filled());
    EXPECT_TRUE(browsing(*s));
    EXPECT_EQ(1, s->selectedRow());
    EXPECT_EQ(1, count(GetParam().table));
    EXPECT_EQ(s->rows()[0].value(0), s->SelectedCode);
    EXPECT_FALSE(s->SelectedCode.isEmpty());
}

struct DeleteCase {
    const char* name;
    int rowsSeeded;
    int deleted;       // grid row
    int shownAfter;    // grid row selected afterwards (0: the placeholder of an empty list)
    const char* left;  // codes left in the list
};

const DeleteCase kDeletes[] = {
    {"only", 1, 1, 0, ""},
    {"middle", 3, 2, 2, "1|3"},
    {"last", 3, 3, 2, "1|2"},
};

TEST_P(Members, DeleteTheOnlyAMiddleAndTheLastRow) {
    for (const DeleteCase& d : kDeletes) {
        SCOPED_TRACE(d.name);
        fx.exec(QStringLiteral("delete from \"%1\"").arg(QString::fromLatin1(GetParam().table)));
        const char* names[] = {"一", "二", "三"};
        for (int i = 0; i < d.rowsSeeded; ++i)
            GetParam().seed(fx, QString::number(i + 1), QString::fromUtf8(names[i]));
        const auto s = open();
        s->ShowSelectedRow(d.deleted);
        s->Delete();  // the question is answered OK
        const auto shown = fx.messages();
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(dialogs::Buttons::OkCancel, shown[0].buttons);
        EXPECT_EQ(s->member().deletePrefix + QString::number(d.deleted) + s->member().deleteSuffix, shown[0].text);
        EXPECT_EQ(d.rowsSeeded - 1, count(GetParam().table));
        if (d.shownAfter == 0) {
            EXPECT_FALSE(s->filled());
            EXPECT_TRUE(onlyNew(*s));
            EXPECT_EQ(QString(), s->SelectedCode);
            EXPECT_EQ(QString(), s->values.texts.join(QString()));
            continue;
        }
        EXPECT_EQ(QString::fromLatin1(d.left), column(*s, 0).join('|'));
        EXPECT_EQ(d.shownAfter, s->selectedRow());
        EXPECT_EQ(s->rows()[d.shownAfter - 1].value(0), s->SelectedCode);
        EXPECT_TRUE(browsing(*s));
    }
}

TEST_P(Members, CancelledDeleteChangesNothing) {
    seedThree();
    const auto s = open();
    fx.answerWith(dialogs::Answer::Cancel);
    s->ShowSelectedRow(2);
    s->Delete();
    EXPECT_EQ(3, count(GetParam().table));
    EXPECT_EQ(3, s->rows().size());
}

TEST_P(Members, SelectionChangeDropsTheEdit) {
    seedThree();
    const auto s = open();
    s->Modify();
    EXPECT_EQ(QStringLiteral("update"), s->EditState);
    s->values.texts[nameField()] = QStringLiteral("改了");
    s->ShowSelectedRow(2);
    EXPECT_TRUE(browsing(*s));
    EXPECT_EQ(QStringLiteral("2"), s->SelectedCode);
    s->Save();
    EXPECT_EQ(QStringList{QStringLiteral("数据已经保存")}, shownTexts(fx));
    EXPECT_EQ(QStringLiteral("<none>"),
              scalar(QStringLiteral("select 1 from \"%1\" where %2='改了'")
                         .arg(QString::fromLatin1(GetParam().table), s->member().fields[nameField()].column)));
}

TEST_P(Members, ModifyRewritesTheRowInPlace) {
    seedThree();
    const auto s = open();
    s->ShowSelectedRow(2);
    s->Modify();
    type(*s, GetParam().typedCode ? QStringLiteral("9") : QStringLiteral("k9"), QStringLiteral("新名"));
    s->Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    ASSERT_EQ(3, s->rows().size());
    EXPECT_EQ(2, s->selectedRow());
    const int nameCell = s->member().fields[nameField()].cell;
    EXPECT_EQ(QStringLiteral("新名"), s->rows()[1].value(nameCell));
    EXPECT_EQ(GetParam().typedCode ? QStringLiteral("9") : QStringLiteral("2"), s->rows()[1].value(0));
    EXPECT_EQ(3, count(GetParam().table));
    EXPECT_TRUE(browsing(*s));
}

TEST_P(Members, RefusedDuplicateKeepsTheEditState) {
    if (!GetParam().typedCode) GTEST_SKIP() << "numbered keys are never typed";
    seedThree();
    const auto s = open();
    for (const char* mode : {"insert", "update"}) {
        SCOPED_TRACE(mode);
        if (QString::fromLatin1(mode) == QLatin1String("insert")) s->New();
        else {
            s->ShowSelectedRow(3);
            s->Modify();
        }
        type(*s, QStringLiteral("1"), QStringLiteral("重复"));
        s->Save();
        const auto shown = fx.messages();
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(s->member().duplicateText, shown[0].text);
        EXPECT_EQ(s->member().checkIcon, shown[0].icon);
        EXPECT_EQ(QString::fromLatin1(mode), s->EditState);
        EXPECT_TRUE(s->saveEnabled && s->fieldsEnabled);
        EXPECT_EQ(QStringLiteral("1"), s->values.texts[0]);
        EXPECT_EQ(QStringLiteral("重复"), s->values.texts[1]);
        EXPECT_EQ(0, s->focusField);
        EXPECT_EQ(3, count(GetParam().table));
        EXPECT_EQ(QStringLiteral("<none>"),
                  scalar(QStringLiteral("select 1 from \"%1\" where %2='重复'")
                             .arg(QString::fromLatin1(GetParam().table), s->member().fields[1].column)));
        s->ShowSelectedRow(1);
    }
    // Saving a row under its own code is no duplicate.
    s->ShowSelectedRow(1);
    s->Modify();
    s->values.texts[1] = QStringLiteral("同号");
    s->Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(3, count(GetParam().table));
}

TEST_P(Members, ApostropheAndTwoLinesRoundTrip) {
    const QString name = QStringLiteral("O'Brien \"双\"\n第二行");
    const QString code = GetParam().typedCode ? QStringLiteral("3") : QStringLiteral("it's");
    {
        const auto s = open();
        s->New();
        type(*s, code, name);
        s->Save();
        EXPECT_EQ(QStringList(), shownTexts(fx));
    }
    const auto again = open();
    ASSERT_EQ(1, again->rows().size());
    const int nameCell = again->member().fields[nameField()].cell;
    EXPECT_EQ(name, again->rows()[0].value(nameCell));
    EXPECT_EQ(name, again->values.texts[nameField()]);
    if (hasKeyword(*again)) {
        EXPECT_EQ(code, again->values.texts[1]);
    }
}

TEST_P(Members, EmptyFieldsAreRefusedInOrderAndBlanksPass) {
    const auto s = open();
    s->New();
    s->Save();
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(s->member().fields[0].emptyText, shown[0].text);
    EXPECT_EQ(0, s->focusField);
    EXPECT_EQ(QStringLiteral("insert"), s->EditState);
    if (!GetParam().typedCode || s->member().formName == QLatin1String("FrmJCsection")) return;
    type(*s, QStringLiteral(" "), QStringLiteral(" "));
    s->Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral(" "), scalar(QStringLiteral("select %1 from \"%2\"")
                                             .arg(s->member().fields[1].column, QString::fromLatin1(GetParam().table))));
}

// Another workstation removed the row meanwhile: the update and the delete say so.
TEST_P(Members, ARowGoneMeanwhileIsReportedNotSaved) {
    seedThree();
    const auto s = open();
    s->ShowSelectedRow(2);
    s->Modify();
    const QString key = s->SelectedCode;
    fx.exec(QStringLiteral("delete from \"%1\" where %2=?").arg(QString::fromLatin1(GetParam().table), s->member().keyColumn),
            {s->member().keyValue(key)});
    s->values.texts[nameField()] = QStringLiteral("改名");
    s->Save();
    const QStringList saved = shownTexts(fx);
    ASSERT_EQ(1, saved.size());
    EXPECT_TRUE(saved[0].startsWith(QStringLiteral("没有符合条件的数据记录"))) << saved[0].toStdString();
    EXPECT_EQ(QStringLiteral("update"), s->EditState);
    EXPECT_EQ(2, count(GetParam().table));

    s->ShowSelectedRow(2);
    s->Delete();
    const auto shown = fx.messages();
    ASSERT_EQ(2, shown.size());  // the question, then the report
    EXPECT_EQ(QStringLiteral("系统错误"), shown[1].title);
    EXPECT_EQ(3, s->rows().size());
}

INSTANTIATE_TEST_SUITE_P(, Members, ::testing::ValuesIn(kMembers),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- department codes ----

struct CodeCase {
    const char* name;
    const char* typed;
    const char* stored;   // nullptr: refused
    const char* message;  // the refusal
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

const CodeCase kCodes[] = {
    {"plain", "12", "12", nullptr},
    {"blanksAround", " 12 ", "12", nullptr},
    {"leadingZeros", "0012", "12", nullptr},
    {"negative", "-5", "-5", nullptr},
    {"largest", "2147483647", "2147483647", nullptr},
    {"exponent", "1e3", nullptr, "科室编号必须是-2147483648到2147483647之间的整数,请重新输入"},
    {"fraction", "1.5", nullptr, "科室编号必须是-2147483648到2147483647之间的整数,请重新输入"},
    {"letters", "abc", nullptr, "科室编号必须为数字,请重新输入"},
    {"blank", " ", nullptr, "科室编号必须为数字,请重新输入"},
    {"empty", "", nullptr, "科室编号不能为空,请输入"},
    {"tooLarge", "99999999999", nullptr, "科室编号必须是-2147483648到2147483647之间的整数,请重新输入"},
    {"justTooLarge", "2147483648", nullptr, "科室编号必须是-2147483648到2147483647之间的整数,请重新输入"},
};

class DepartmentCodes : public ::testing::TestWithParam<CodeCase> {
protected:
    ProgramFixture fx;
};

TEST_P(DepartmentCodes, AreWholeNumbersStoredInOneForm) {
    const CodeCase& c = GetParam();
    DictionarySession s(refdata::sectionMember());
    s.open();
    s.New();
    s.values.texts = {QString::fromUtf8(c.typed), QStringLiteral("外科")};
    s.Save();
    const auto shown = fx.messages();
    if (c.stored) {
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(QString::fromUtf8(c.stored), scalar("select ksid from section"));
        EXPECT_EQ(QString::fromUtf8(c.stored), s.rows()[0].value(0));
        return;
    }
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString::fromUtf8(c.message), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(0, s.focusField);
    EXPECT_EQ(QString::fromUtf8(c.typed).isEmpty() ? false : true, s.focusSelectAll);
    EXPECT_EQ(0, count("section"));
    EXPECT_EQ(QStringLiteral("insert"), s.EditState);
}

INSTANTIATE_TEST_SUITE_P(, DepartmentCodes, ::testing::ValuesIn(kCodes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DepartmentCode, TypedWithZerosIsTheSameDepartment) {
    ProgramFixture fx;
    fx.exec("insert into section values('12','外科')");
    DictionarySession s(refdata::sectionMember());
    s.open();
    s.New();
    s.values.texts = {QStringLiteral("0012"), QStringLiteral("外科二")};
    s.Save();
    EXPECT_EQ(QStringList{QStringLiteral("科室编号已经存在,请重新输入")}, shownTexts(fx));
    EXPECT_EQ(1, count("section"));
}

// ---- physicians ----

class PhysicianForm : public ::testing::Test {
protected:
    void SetUp() override {
        fx.exec("insert into section values('3','内科'),('12','外科')");
        fx.exec("insert into doctor values('d1','张医生','12'),('d2','李医生','99')");
        s.open();
        fx.messages();
    }
    ProgramFixture fx;
    DictionarySession s{refdata::physicianMember()};
};

TEST_F(PhysicianForm, ListsEveryPhysicianWithItsDepartmentOrNone) {
    ASSERT_EQ(2, s.rows().size());
    QStringList rows;
    for (const QStringList& r : s.rows()) rows << r.join('/');
    rows.sort();
    EXPECT_EQ((QStringList{"d1/张医生/外科", "d2/李医生/"}), rows);
    EXPECT_EQ(2, s.comboEntries.size());
    EXPECT_EQ(12, s.comboEntries[1].number);
}

TEST_F(PhysicianForm, UnknownDepartmentEmptiesTheDepartmentAndSaveIsRefused) {
    const int row = s.rows()[0].value(0) == QLatin1String("d2") ? 1 : 2;
    s.ShowSelectedRow(row);
    EXPECT_EQ(QString(), s.values.texts[2]);
    EXPECT_EQ(-1, s.values.comboIndex);
    s.Modify();
    EXPECT_EQ(-1, s.values.comboIndex);
    s.Save();
    EXPECT_EQ(QStringList{QStringLiteral("所属科室不能为空,请输入")}, shownTexts(fx));
    EXPECT_EQ(2, s.focusField);
    EXPECT_EQ(QStringLiteral("update"), s.EditState);
    EXPECT_EQ(QStringLiteral("99"), scalar("select ksid from doctor where dcid='d2'"));
}

TEST_F(PhysicianForm, TypedTextThatIsNoDepartmentIsRefused) {
    s.New();
    s.values.texts = {QStringLiteral("d3"), QStringLiteral("王医生"), QStringLiteral("外星科")};
    s.setComboIndex(-1);
    s.Save();
    EXPECT_EQ(QStringList{QStringLiteral("所属科室输入不正确")}, shownTexts(fx));
    EXPECT_EQ(2, s.focusField);
    EXPECT_EQ(2, count("doctor"));
}

TEST_F(PhysicianForm, ModifyKeepsTheDepartmentAndStoresItsCodeAsDigits) {
    const int row = s.rows()[0].value(0) == QLatin1String("d1") ? 1 : 2;
    s.ShowSelectedRow(row);
    s.Modify();
    EXPECT_EQ(1, s.values.comboIndex);
    s.values.texts[0] = QStringLiteral("d9");
    s.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("12"), scalar("select ksid from doctor where dcid='d9'"));
    EXPECT_EQ(QStringLiteral("d9/张医生/外科"), s.rows()[row - 1].join('/'));
}

// A department typed with zeros joins its physicians: both sides hold the same digits.
TEST(DepartmentAndPhysician, JoinThroughTheCanonicalCode) {
    ProgramFixture fx;
    DictionarySession dept(refdata::sectionMember());
    dept.open();
    dept.New();
    dept.values.texts = {QStringLiteral("0042"), QStringLiteral("心内科")};
    dept.Save();
    DictionarySession doc(refdata::physicianMember());
    doc.open();
    doc.New();
    doc.values.texts = {QStringLiteral("d1"), QStringLiteral("赵医生"), QStringLiteral("心内科")};
    doc.setComboIndex(doc.matchCombo(QStringLiteral("心内科")));
    doc.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    DictionarySession again(refdata::physicianMember());
    again.open();
    EXPECT_EQ(QStringLiteral("d1/赵医生/心内科"), again.rows()[0].join('/'));
}

// ---- term library ----

TEST(TermLibrary, NewRowCarriesItsOwnKeyEvenWhenTheTermRepeats) {
    ProgramFixture fx;
    fx.exec("delete from zymc");  // the shipped symbols
    DictionarySession s(refdata::termMember());
    s.open();
    for (int i = 0; i < 2; ++i) {
        s.New();
        s.values.texts = {QStringLiteral("狭窄"), i ? QStringLiteral("V") : QString()};
        s.Save();
    }
    EXPECT_EQ(QStringList(), shownTexts(fx));
    ASSERT_EQ(2, s.rows().size());
    const QString newest = scalar("select max(id) from zymc");
    EXPECT_EQ(newest, s.rows()[1].value(0));
    EXPECT_EQ(newest, s.SelectedCode);
    EXPECT_NE(s.rows()[0].value(0), s.rows()[1].value(0));
    EXPECT_EQ(QStringLiteral("<null>"), scalar("select fl from zymc where id=?", {s.rows()[0].value(0).toLongLong()}));
    // Delete acts on that key, not on the first row of the same term.
    s.Delete();
    EXPECT_EQ(QStringLiteral("<none>"), scalar("select 1 from zymc where fl='V'"));
    EXPECT_EQ(1, count("zymc"));
}

TEST(TermLibrary, KeysBeyondThirtyTwoBitsAreKept) {
    ProgramFixture fx;
    fx.exec("delete from zymc");  // the shipped symbols
    fx.exec("insert into zymc(id,name,fl) values(5000000000,'远',NULL)");
    DictionarySession s(refdata::termMember());
    s.open();
    EXPECT_EQ(QStringLiteral("5000000000"), s.SelectedCode);
    s.Modify();
    s.values.texts[0] = QStringLiteral("近");
    s.Save();
    EXPECT_EQ(QStringLiteral("近"), scalar("select name from zymc where id=5000000000"));
    s.New();
    s.values.texts = {QStringLiteral("新"), QString()};
    s.Save();
    EXPECT_EQ(QStringLiteral("5000000001"), s.SelectedCode);
}

// ---- classifications ----

TEST(Classifications, KeepTheVesselChosenByKeyAmongNamesakes) {
    ProgramFixture fx;
    fx.exec("insert into bodypart(partid,partname) values(7,'左冠'),(8,'左冠'),(9,'右冠')");
    fx.exec("insert into assortpart(assortid,assortname,partid) values(1,'狭窄',8)");
    DictionarySession s(refdata::classificationMember());
    s.open();
    ASSERT_EQ(1, s.rows().size());
    EXPECT_EQ(QStringLiteral("左冠"), s.rows()[0].value(2));
    EXPECT_EQ(8, s.values.comboNumber);
    s.Modify();
    EXPECT_EQ(8, s.values.comboNumber);
    s.values.texts[0] = QStringLiteral("闭塞");
    s.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("8"), scalar("select partid from assortpart where assortid=1"));
    // A new one under the first namesake keeps that key, also when shown again.
    s.New();
    s.values.texts = {QStringLiteral("新分类"), QStringLiteral("左冠")};
    s.setComboIndex(0);
    s.Save();
    EXPECT_EQ(QStringLiteral("7"), scalar("select partid from assortpart where assortname='新分类'"));
    s.ShowSelectedRow(1);
    s.ShowSelectedRow(2);
    EXPECT_EQ(7, s.values.comboNumber);
    EXPECT_EQ(s.rows()[1].value(0), scalar("select max(assortid) from assortpart"));
}

TEST(Classifications, AVesselTypedInsteadOfChosenIsRefused) {
    ProgramFixture fx;
    fx.exec("insert into bodypart(partid,partname) values(7,'左冠')");
    DictionarySession s(refdata::classificationMember());
    s.open();
    s.New();
    s.values.texts = {QStringLiteral("狭窄"), QStringLiteral("左冠状")};
    s.setComboIndex(-1);
    s.Save();
    EXPECT_EQ(QStringList{QStringLiteral("请在部位列表中选择所属造影血管")}, shownTexts(fx));
    EXPECT_EQ(1, s.focusField);
    EXPECT_EQ(QString(), s.values.texts[1]);  // the typed vessel is removed
    EXPECT_EQ(QStringLiteral("insert"), s.EditState);
    EXPECT_EQ(0, count("assortpart"));
}

TEST(Classifications, OfADeletedVesselAreNotListedButKept) {
    ProgramFixture fx;
    fx.exec("insert into bodypart(partid,partname) values(7,'左冠')");
    fx.exec("insert into assortpart(assortid,assortname,partid) values(1,'狭窄',7),(2,'孤儿',99)");
    DictionarySession s(refdata::classificationMember());
    s.open();
    EXPECT_EQ(QStringList{QStringLiteral("狭窄")}, column(s, 1));
    EXPECT_EQ(2, count("assortpart"));
}

}  // namespace
