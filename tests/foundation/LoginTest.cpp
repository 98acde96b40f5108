// Login against table user, through the service and through the form with its real controls.
#include <gtest/gtest.h>

#include <QTest>

#include "Chrome.h"
#include "LoginService.h"
#include "ModADOconnect.h"
#include "Mmain.h"
#include "PasswordHash.h"
#include "ProgramFixture.h"
#include "component/ComponentHost.h"
#include "login.h"

using namespace foundation;

namespace {

class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // doc1 has a hashed password, old1 a plain-text one from an older database,
        // blank a password of blanks; rights as stored.
        fx.exec("insert into user values(?,?,?,1,1,0,1,0,1,1,0)", {"doc1", "张医生", *hashPassword("秘密pw")});
        fx.exec("insert into user values(?,?,?,1,0,0,0,0,0,0,1)", {"old1", "李医生", "plain"});
        fx.exec("insert into user values(?,?,?,0,0,0,0,0,0,0,0)", {"blank", "空格", *hashPassword("  ")});
    }
    testsupport::ProgramFixture fx;
};

struct LoginCase {
    const char* name;
    const char* id;
    const char* password;
    LoginResult::Outcome want;
};

const LoginCase kCases[] = {
    {"adminEmptyPassword", "admin", "", LoginResult::LoggedIn},
    {"adminAnyPasswordFails", "admin", "x", LoginResult::WrongIdOrPassword},
    {"emptyId", "", "whatever", LoginResult::EmptyId},
    {"unknownUser", "nobody", "", LoginResult::WrongIdOrPassword},
    {"hashedRight", "doc1", "秘密pw", LoginResult::LoggedIn},
    {"hashedWrong", "doc1", "秘密PW", LoginResult::WrongIdOrPassword},
    {"hashedEmpty", "doc1", "", LoginResult::WrongIdOrPassword},
    {"plainRight", "old1", "plain", LoginResult::LoggedIn},
    {"plainWrong", "old1", "plain ", LoginResult::WrongIdOrPassword},
    {"blanksAreAPassword", "blank", "  ", LoginResult::LoggedIn},
    {"blanksNotEmpty", "blank", "", LoginResult::WrongIdOrPassword},
    {"idNotTrimmed", " admin", "", LoginResult::WrongIdOrPassword},
    {"injectionIsJustAnId", "x' or '1'='1", "", LoginResult::WrongIdOrPassword},
};

class LoginCases : public LoginFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginCases, Outcome) {
    const LoginCase& c = GetParam();
    EXPECT_EQ(c.want, tryLogin(QString::fromUtf8(c.id), QString::fromUtf8(c.password)).outcome);
}

INSTANTIATE_TEST_SUITE_P(, LoginCases, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(LoginFixture, SuccessSetsUserAndRights) {
    ASSERT_EQ(LoginResult::LoggedIn, tryLogin("doc1", "秘密pw").outcome);
    EXPECT_EQ(QString("doc1"), CurrentUserId);
    EXPECT_EQ(QString("张医生"), CurrentUserName);
    EXPECT_EQ((std::array<bool, 8>{true, true, false, true, false, true, true, false}), UserRights);
    ASSERT_EQ(LoginResult::LoggedIn, tryLogin("admin", "").outcome);
    EXPECT_EQ((std::array<bool, 8>{true, true, true, true, true, true, true, true}), UserRights);
}

TEST_F(LoginFixture, FailureKeepsThePreviousUser) {
    ASSERT_EQ(LoginResult::LoggedIn, tryLogin("doc1", "秘密pw").outcome);
    EXPECT_EQ(LoginResult::WrongIdOrPassword, tryLogin("old1", "bad").outcome);
    EXPECT_EQ(QString("doc1"), CurrentUserId);
}

TEST_F(LoginFixture, PlainTextPasswordIsHashedAtTheNextLogin) {
    ASSERT_EQ(LoginResult::LoggedIn, tryLogin("old1", "plain").outcome);
    const auto s = QueryRecords("select userpassword from user where userid='old1'");
    ASSERT_EQ(0, s.errorNumber());
    const QString stored = s.data()->text(0, 0);
    EXPECT_TRUE(isHashedPassword(stored));
    EXPECT_FALSE(stored.contains("plain"));
    EXPECT_EQ(LoginResult::LoggedIn, tryLogin("old1", "plain").outcome);
    EXPECT_EQ(LoginResult::WrongIdOrPassword, tryLogin("old1", stored).outcome);
}

TEST_F(LoginFixture, DatabaseFailureIsReportedAsSuch) {
    CloseConnection();
    const LoginResult r = tryLogin("admin", "");
    EXPECT_EQ(LoginResult::DatabaseError, r.outcome);
    EXPECT_FALSE(r.errorText.isEmpty());
}

// The form, with the real Brissel and Tessarin libraries.
class LoginForm : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        SetSkinColors(1);
        login::setMainWindowOpener([this] { ++opened; });
        form = new login;
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override {
        delete form.data();
        login::setMainWindowOpener(nullptr);
    }
    void type(QWidget* box, const QString& text) { component::setProperty(box, "Text", text); }
    QString text(QWidget* box) { return component::property(box, "Text").toString(); }
    void click(QWidget* button) {
        const QPoint c = button->rect().center();
        QTest::mousePress(button, Qt::LeftButton, {}, c);
        QTest::mouseRelease(button, Qt::LeftButton, {}, c);
    }
    // Enter typed into a box's inner editor.
    void enter(QWidget* box) {
        QWidget* target = box->focusProxy() ? box->focusProxy() : box;
        if (auto* inner = box->findChild<QWidget*>("Text1")) target = inner;
        QTest::keyClick(target, Qt::Key_Return);
    }

    QPointer<login> form;
    int opened = 0;
};

TEST_F(LoginForm, ControlsAreTheComponents) {
    EXPECT_EQ(QString("用户登录"), form->windowTitle());
    EXPECT_EQ(QString("登 录"), component::property(form->buttonlogin(), "Caption").toString());
    EXPECT_EQ(QString("退 出"), component::property(form->buttonquit(), "Caption").toString());
    EXPECT_EQ(QString("*"), component::property(form->Text2(), "PasswordChar").toString());
    // Dialog scheme: white caption part at rest, hot picture colour in the picture part.
    EXPECT_EQ(0xFFFFFF, component::property(form->buttonlogin(), "ColorTnormal").toInt());
    EXPECT_EQ(0xC6C6C6, component::property(form->buttonlogin(), "ColorPnormal").toInt());
    EXPECT_EQ(form->palette().color(QPalette::Window), colorOf(SkinPalette[ToolbarBackColor]));
}

TEST_F(LoginForm, AdminWithEmptyPasswordOpensTheMainWindowAndCloses) {
    type(form->Text1(), "admin");
    click(form->buttonlogin());
    EXPECT_EQ(1, opened);
    EXPECT_TRUE(fx.messages().isEmpty());
    QTest::qWait(20);
    EXPECT_TRUE(form.isNull() || !form->isVisible());
}

TEST_F(LoginForm, WrongPasswordClearsBothFieldsWithTheMessage) {
    type(form->Text1(), "doc1");
    type(form->Text2(), "wrong");
    click(form->buttonlogin());
    EXPECT_EQ(0, opened);
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("用户登录的用户代号或密码错误！\r\n初始用户代号为\"admin\",密码为空"), m[0].text);
    EXPECT_EQ(QString("错误"), m[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, m[0].icon);
    EXPECT_EQ(QString(), text(form->Text1()));
    EXPECT_EQ(QString(), text(form->Text2()));
}

TEST_F(LoginForm, EmptyIdKeepsTheIdAndEmptiesThePassword) {
    type(form->Text2(), "pw");
    click(form->buttonlogin());
    const auto m = fx.messages();
    ASSERT_EQ(1, m.size());
    EXPECT_EQ(QString("用户代号不能为空！\r\n初始用户代号为\"admin\",密码为空"), m[0].text);
    EXPECT_EQ(QString(), text(form->Text2()));
}

TEST_F(LoginForm, EnterInIdMovesOnEnterInPasswordLogsIn) {
    enter(form->Text1());
    EXPECT_TRUE(fx.messages().isEmpty());  // Enter with an empty id only moves on
    type(form->Text1(), "admin");
    enter(form->Text2());
    EXPECT_EQ(1, opened);
}

TEST_F(LoginForm, QuitClosesWithoutLogin) {
    click(form->buttonquit());
    QTest::qWait(20);
    EXPECT_EQ(0, opened);
    EXPECT_TRUE(form.isNull() || !form->isVisible());
}

}  // namespace
