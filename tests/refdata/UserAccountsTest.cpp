// Users: default rights, the protected administrator, passwords that survive a change of
// rights or id, and the password dialog's rules.
#include <gtest/gtest.h>

#include "DictionarySession.h"
#include "LoginService.h"
#include "Mmain.h"
#include "PasswordHash.h"
#include "RefdataFixture.h"
#include "UserAccounts.h"

namespace {

using refdata::DictionarySession;
using refdata::PasswordOutcome;
using refdatatest::count;
using refdatatest::scalar;
using refdatatest::shownTexts;
using testsupport::ProgramFixture;

// Fixture for the tests that work through a DictionarySession on the user table. They start from
// two users, the admin of the copied database and doc, and expected values below depend on that,
// such as the row count of 2 after a refused command.
class Users : public ::testing::Test {
protected:
    void SetUp() override {
        // The values after the NULL password are qx1 to qx8, here 11010110. The row goes in before
        // s.open(), so that the session's list holds doc and rowOf can find it.
        fx.exec("insert into \"user\" values('doc','医生',NULL,1,1,0,1,0,1,1,0)");
        s.open();
        // Takes whatever setup has shown, because later checks expect an exact list or number of
        // messages.
        fx.messages();
    }
    // Gives the one-based row that ShowSelectedRow takes, or -1 when the list has no such id. The
    // comparison is case-sensitive and looks at the session's rows, not at the table.
    int rowOf(const QString& id) const {
        for (int r = 0; r < s.rows().size(); ++r)
            if (s.rows()[r].value(0) == id) return r + 1;
        return -1;
    }
    // Reads the stored digits in the order of values.rights: index 0 is qx1 and index 7 is qx8.
    QString rights(const QString& id) const {
        return scalar("select qx1||qx2||qx3||qx4||qx5||qx6||qx7||qx8 from \"user\" where userid=?", {id});
    }
    // Must stay declared before s: the connection is then open when s is built, and s is destroyed
    // before fx closes it.
    ProgramFixture fx;
    DictionarySession s{refdata::userMember()};
};

TEST_F(Users, NewSavedUnchangedHasTheDefaultRightsAndNoPassword) {
    s.New();
    EXPECT_EQ((std::array<bool, 8>{true, true, false, true, false, true, true, false}), s.values.rights);
    // The two texts are id and name. The rights stay as New() set them, so the stored 11010110
    // proves that the defaults reach the table.
    s.values.texts = {QStringLiteral("new1"), QStringLiteral("新人")};
    s.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("11010110"), rights("new1"));
    EXPECT_EQ(QStringLiteral("<null>"), scalar("select userpassword from \"user\" where userid='new1'"));
}

TEST_F(Users, SelectingAUserShowsTheRightsAsStored) {
    // Takes doc from 11010110 to 01110110. The session was opened before this update, so the
    // expected rights must come from a fresh read on selection.
    fx.exec("update \"user\" set qx3=1, qx1=0 where userid='doc'");  // changed behind the list
    s.ShowSelectedRow(rowOf("doc"));
    EXPECT_EQ((std::array<bool, 8>{false, true, true, true, false, true, true, false}), s.values.rights);
    s.ShowSelectedRow(rowOf("admin"));
    EXPECT_EQ((std::array<bool, 8>{true, true, true, true, true, true, true, true}), s.values.rights);
}

// One refused attempt. Without a typedId the command itself must refuse; with one, the command
// starts an edit and Save must refuse it.
struct AdminCase {
    const char* name;
    const char* selected;
    void (DictionarySession::*command)();
    const char* typedId;  // for a save: the id typed (nullptr: no save)
    const char* message;
};
void PrintTo(const AdminCase& c, std::ostream* os) { *os << c.name; }

const AdminCase kAdminCases[] = {
    {"modifyAdmin", "admin", &DictionarySession::Modify, nullptr, "不能修改管理员用户信息"},
    {"deleteAdmin", "admin", &DictionarySession::Delete, nullptr, "不能删除管理员用户信息"},
    {"renameToAdmin", "doc", &DictionarySession::Modify, "admin", "用户代号admin为管理员专用,请重新输入"},
    {"renameToAdminInCapitals", "doc", &DictionarySession::Modify, "ADMIN", "用户代号admin为管理员专用,请重新输入"},
    {"newAdminInOtherCase", "doc", &DictionarySession::New, "Admin", "用户代号admin为管理员专用,请重新输入"},
};

class AdminProtection : public Users, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(AdminProtection, RefusesEveryPathBeforeWriting) {
    const AdminCase& c = GetParam();
    s.ShowSelectedRow(rowOf(QString::fromLatin1(c.selected)));
    (s.*c.command)();
    if (c.typedId) {
        s.values.texts = {QString::fromLatin1(c.typedId), QStringLiteral("某人")};
        s.Save();
    }
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString::fromUtf8(c.message), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    // Still admin and doc, so neither a deletion nor an added row went through. The check of doc's
    // name below does the same for the typed 某人.
    EXPECT_EQ(2, count("user"));
    EXPECT_EQ(QStringLiteral("11111111"), rights("admin"));
    EXPECT_EQ(QStringLiteral("医生"), scalar("select username from \"user\" where userid='doc'"));
}

// The lambda's result becomes part of the test's name, so a case's name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, AdminProtection, ::testing::ValuesIn(kAdminCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A user stored as "Admin" by other means is an ordinary user: it may keep its id.
TEST_F(Users, AUserNamedAdminInOtherCaseMayBeEditedUnderItsOwnId) {
    fx.exec("insert into \"user\" values('Admin','别名',NULL,1,0,0,0,0,0,0,0)");
    // s opened its list before the insert, so a second session is needed to find the row.
    DictionarySession again(refdata::userMember());
    again.open();
    for (int r = 1; r <= again.rows().size(); ++r)
        if (again.rows()[r - 1].value(0) == QLatin1String("Admin")) again.ShowSelectedRow(r);
    again.Modify();
    again.values.rights[1] = true;
    again.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(QStringLiteral("11000000"), rights("Admin"));
}

TEST_F(Users, ChangedRightsAndIdKeepThePasswordWorking) {
    ASSERT_EQ(PasswordOutcome::Changed,
              refdata::changePassword("doc", QString(), QStringLiteral("s3cret"), QStringLiteral("s3cret")).outcome);
    s.ShowSelectedRow(rowOf("doc"));
    s.Modify();
    // Index 4 is qx5, which is 0 in doc's row until this save; the login below must bring it into
    // UserRights.
    s.values.rights[4] = true;  // maintenance granted
    s.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(foundation::LoginResult::LoggedIn, foundation::tryLogin("doc", "s3cret").outcome);
    EXPECT_TRUE(foundation::UserRights[4]);

    // No new selection: the user just saved is still the current one, so this edit renames doc to
    // doc2.
    s.Modify();
    s.values.texts[0] = QStringLiteral("doc2");
    s.Save();
    EXPECT_EQ(QStringList(), shownTexts(fx));
    EXPECT_EQ(foundation::LoginResult::LoggedIn, foundation::tryLogin("doc2", "s3cret").outcome);
    EXPECT_EQ(foundation::LoginResult::WrongIdOrPassword, foundation::tryLogin("doc2", "wrong").outcome);
    EXPECT_EQ(foundation::LoginResult::WrongIdOrPassword, foundation::tryLogin("doc", "s3cret").outcome);
}

// ---- the password dialog's rules ----

struct PasswordCase {
    const char* name;
    const char* stored;  // nullptr: no password
    const char* oldTyped;
    const char* newTyped;
    const char* confirm;
    PasswordOutcome want;
    const char* loginWith;  // a password that logs in afterwards ("" for none)
};
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

const PasswordCase kPasswords[] = {
    {"emptyOldOnNoPassword", nullptr, "", "abc", "abc", PasswordOutcome::Changed, "abc"},
    {"anyOldOnNoPasswordIsWrong", nullptr, "x", "abc", "abc", PasswordOutcome::WrongOld, ""},
    {"allEmptyOnNoPassword", nullptr, "", "", "", PasswordOutcome::Changed, ""},
    {"wrongOld", "old", "olD", "abc", "abc", PasswordOutcome::WrongOld, "old"},
    {"rightOld", "old", "old", "abc", "abc", PasswordOutcome::Changed, "abc"},
    {"mismatchBeforeTheOldIsLookedAt", "old", "wrong", "abc", "abC", PasswordOutcome::Mismatch, "old"},
    {"removal", "old", "old", "", "", PasswordOutcome::Changed, ""},
};

class PasswordChange : public ::testing::TestWithParam<PasswordCase> {
protected:
    ProgramFixture fx;
};

// An empty loginWith means the user ends without a password. In the removal case "old" is replaced
// by NULL, and the login with an empty password must then succeed.
TEST_P(PasswordChange, FollowsTheDialogsRules) {
    const PasswordCase& c = GetParam();
    QVariant stored;
    // Without a stored password the QVariant stays invalid and stands for NULL in the insert.
    if (c.stored) stored = *foundation::hashPassword(QString::fromLatin1(c.stored));
    fx.exec("insert into \"user\" values('u1','用户',?,1,1,1,1,1,1,1,1)", {stored});
    const QString before = scalar("select userpassword from \"user\" where userid='u1'");
    const auto r = refdata::changePassword("u1", QString::fromLatin1(c.oldTyped), QString::fromLatin1(c.newTyped),
                                           QString::fromLatin1(c.confirm));
    EXPECT_EQ(c.want, r.outcome);
    const QString after = scalar("select userpassword from \"user\" where userid='u1'");
    if (c.want != PasswordOutcome::Changed) {
        EXPECT_EQ(before, after);
    } else if (QString::fromLatin1(c.loginWith).isEmpty()) {
        EXPECT_EQ(QStringLiteral("<null>"), after);
    } else {
        EXPECT_TRUE(foundation::isHashedPassword(after)) << "stored in clear";
    }
    EXPECT_EQ(foundation::LoginResult::LoggedIn, foundation::tryLogin("u1", QString::fromLatin1(c.loginWith)).outcome);
}

INSTANTIATE_TEST_SUITE_P(, PasswordChange, ::testing::ValuesIn(kPasswords),
                         [](const auto& i) { return std::string(i.param.name); });

// The three empty texts agree with one another, so no mismatch is reported before the missing row
// is noticed.
TEST(PasswordChangeOfAGoneUser, ReportsNoRow) {
    ProgramFixture fx;
    const auto r = refdata::changePassword("nobody", QString(), QString(), QString());
    EXPECT_EQ(PasswordOutcome::ReadFailed, r.outcome);
    EXPECT_EQ(foundation::kNoRowsText, r.errorText);
}

}  // namespace
