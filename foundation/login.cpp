/*
 * Builds the login form from controls created by name and drives them through properties, events
 * and methods that are also looked up by name. Enter in the id box moves on to the password box;
 * Enter there or a click on the login button runs buttonlogin_Click. That handler gives both texts
 * to tryLogin and either opens the main window through the registered opener and closes the form,
 * or shows a message and prepares the boxes for another try.
 */
#include "login.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "Chrome.h"
#include "LoginService.h"
#include "Mmain.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace foundation {

namespace {
// One opener is shared by all login forms; it has to be set before a login succeeds, otherwise the
// form just closes and nothing opens.
std::function<void()>& opener() {
    static std::function<void()> o;
    return o;
}

const QString kHint = QStringLiteral("初始用户代号为\"admin\",密码为空");

// The title strip along the top, shaded at every paint.
class TitleStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Painting from the current width and height at each paint keeps the shading matched to the
    // strip after a resize.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintLoginTitleStrip(p, width(), height());
    }
};

// The result is never null, so the constructor can place, name and connect each control without a
// test.
QWidget* createControl(const char* progId, QWidget* parent, const char* name) {
    QWidget* w = component::ComponentHost::createControl(QString::fromLatin1(progId), parent);
    if (!w) w = new QWidget(parent);  // a missing library leaves an empty place, not a crash
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

void login::setMainWindowOpener(std::function<void()> o) { opener() = std::move(o); }

login::login(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("login"));
    setWindowTitle(QStringLiteral("用户登录"));
    // The form deletes itself when it closes, so whoever created it with new must neither delete
    // it nor use it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 230);

    pictitle_ = new TitleStrip(this);
    pictitle_->setObjectName(QStringLiteral("Pictitle"));
    pictitle_->setAutoFillBackground(true);
    label3_ = new QLabel(QStringLiteral("Vastrel"), pictitle_);
    label3_->setObjectName(QStringLiteral("Label3"));
    QFont big = label3_->font();
    big.setPointSizeF(18);
    big.setBold(true);
    label3_->setFont(big);
    label4_ = new QLabel(QStringLiteral("V4.0"), pictitle_);
    label4_->setObjectName(QStringLiteral("Label4"));

    label1_ = new QLabel(QStringLiteral("代  号："), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label2_ = new QLabel(QStringLiteral("密  码："), this);
    label2_->setObjectName(QStringLiteral("Label2"));

    QFont boxFont = font();
    boxFont.setPointSizeF(10.5);
    boxFont.setBold(true);
    text1_ = createControl("QZtextS.Ctltext", this, "Text1");
    text2_ = createControl("QZtextS.Ctltext", this, "Text2");
    // The boxes are plain QWidget pointers here, so their font and mask character can only be set
    // by property name.
    for (QWidget* box : {text1_, text2_}) component::setProperty(box, QStringLiteral("Font"), boxFont);
    component::setProperty(text2_, QStringLiteral("PasswordChar"), QStringLiteral("*"));

    buttonLogin_ = createControl("BrisselOCX.Brissel", this, "buttonlogin");
    buttonQuit_ = createControl("BrisselOCX.Brissel", this, "buttonquit");
    component::setProperty(buttonLogin_, QStringLiteral("Caption"), QStringLiteral("登 录"));
    component::setProperty(buttonLogin_, QStringLiteral("Keys"), QStringLiteral("L"));
    component::setProperty(buttonQuit_, QStringLiteral("Caption"), QStringLiteral("退 出"));
    component::setProperty(buttonQuit_, QStringLiteral("Keys"), QStringLiteral("X"));
    for (QWidget* b : {buttonLogin_, buttonQuit_}) {
        component::setProperty(b, QStringLiteral("Persent"), 0);
        // This value stays in force, because the dialog scheme applied by ApplySkin leaves
        // BorderStyleOut alone.
        component::setProperty(b, QStringLiteral("BorderStyleOut"), 1);
        component::setProperty(b, QStringLiteral("bcolorjb"), false);
    }

    label1_->setGeometry(60, 88, 70, 24);
    text1_->setGeometry(135, 86, 160, 26);
    label2_->setGeometry(60, 128, 70, 24);
    text2_->setGeometry(135, 126, 160, 26);
    buttonLogin_->setGeometry(90, 178, 84, 30);
    buttonQuit_->setGeometry(190, 178, 84, 30);

    // The first event argument is the key code, and 13 is the carriage return sent by Enter. With
    // no argument, value(0) is invalid and reads as 0, so nothing happens.
    component::connectEvent(text1_, QStringLiteral("KeyPress"), this, [this](QVariantList& a) {
        if (a.value(0).toInt() == 13) focusInto(text2_);
    });
    component::connectEvent(text2_, QStringLiteral("KeyPress"), this, [this](QVariantList& a) {
        if (a.value(0).toInt() == 13) buttonlogin_Click();
    });
    component::connectEvent(buttonLogin_, QStringLiteral("Click"), this,
                            [this](QVariantList&) { buttonlogin_Click(); });
    component::connectEvent(buttonQuit_, QStringLiteral("Click"), this, [this](QVariantList&) { buttonquit_Click(); });

    // This must follow the creation of both buttons, since ApplySkin colours them.
    ApplySkin();
    // A zero timer fires only once the event loop runs, which lets the caller show the form before
    // the focus is set. With this as its context, the call is dropped if the form is gone by then.
    QTimer::singleShot(0, this, [this] { focusInto(text1_); });
}

// The two labels are children of the strip, so their positions count from its corner. At the fixed
// width of 360 the strip spans the form and label4_ runs from x = 300 to 350.
void login::resizeEvent(QResizeEvent*) {
    pictitle_->setGeometry(0, 0, width(), 62);
    label3_->setGeometry(20, 12, 200, 36);
    label4_->setGeometry(width() - 60, 32, 50, 20);
}

void login::ApplySkin() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorOf(SkinPalette[ToolbarBackColor]));
    setPalette(pal);
    // Without this a child widget would not paint the Window colour set above as its background.
    setAutoFillBackground(true);
    applyDialogButtonScheme(buttonLogin_);
    applyDialogButtonScheme(buttonQuit_);
}

QString login::textOf(QWidget* box) const { return component::property(box, QStringLiteral("Text")).toString(); }

void login::clearText(QWidget* box) { component::setProperty(box, QStringLiteral("Text"), QString()); }

void login::focusInto(QWidget* box) {
    if (!component::invoke(box, QStringLiteral("SetFocus"))) box->setFocus();
}

void login::buttonlogin_Click() {
    const LoginResult r = tryLogin(textOf(text1_), textOf(text2_));
    switch (r.outcome) {
    case LoginResult::EmptyId:
        dialogs::messageBox(QStringLiteral("用户代号不能为空！\r\n") + kHint, dialogs::Icon::Critical,
                            dialogs::Buttons::Ok, QStringLiteral("错误"));
        clearText(text2_);
        focusInto(text1_);
        // Returning here skips the shared clearing below: the id is already empty, so only the
        // password needed it.
        return;
    case LoginResult::LoggedIn:
        // tryLogin has already stored the user and the rights, so the opener can rely on them. It
        // runs before close() because Qt by default ends the program when its last window closes.
        if (opener()) opener()();
        close();
        return;
    case LoginResult::WrongIdOrPassword:
        dialogs::messageBox(QStringLiteral("用户登录的用户代号或密码错误！\r\n") + kHint, dialogs::Icon::Critical,
                            dialogs::Buttons::Ok, QStringLiteral("错误"));
        break;
    case LoginResult::DatabaseError:
        dialogs::messageBox(r.errorText, dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("系统错误"));
        break;
    }
    // A wrong login and a database error both end here, with both boxes emptied and the focus back
    // on the id.
    clearText(text1_);
    clearText(text2_);
    focusInto(text1_);
}

void login::buttonquit_Click() { close(); }

}  // namespace foundation
