// The main window: routing of menus, pop-ups and buttons, enabling, list switching,
// unload and the new-study message from another thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include "ImageWorklist.h"
#include "MainCommands.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "component/ComponentHost.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"
#include "winmsg/WindowMessages.h"

using namespace mainwindow;

using mwtest::kAllRights;

namespace {


class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), 1);
    }
    void TearDown() override {
        delete w;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("login")) delete top;
    }
    frmMain* open() {
        w = new frmMain;
        return w;
    }
    static bool enabled(QWidget* button) { return component::property(button, "Enabled").toBool(); }
    static void click(QWidget* button) { ASSERT_TRUE(QMetaObject::invokeMethod(button, "Click")); }
    QString listIndex() const { return foundation::ReadIni("system", "listindex", "", fx.settings()); }

    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
};

TEST_F(MainWindow, CaptionUserAndTimer) {
    open();
    EXPECT_EQ(QString("frmMain"), w->objectName());
    EXPECT_EQ(QString("Vastrel"), w->windowTitle());
    EXPECT_EQ(QString("用户: 管理员"), w->LabUser()->text());
    EXPECT_EQ(QDate::currentDate(), w->DTPicker1()->date());
    EXPECT_EQ(250, w->Timer1()->interval());
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_EQ(w, frmMain::instance());
    // The buttons are the real push-button control.
    EXPECT_TRUE(component::property(w->button("ButtnNew"), "Caption").isValid());
    EXPECT_EQ(QString("新建报告"), component::property(w->button("ButtnNew"), "Caption").toString());
}

TEST_F(MainWindow, SharedGridSkinLivesWithTheWindow) {
    open();
    QObject* skin = frmMain::SharedSkinForm();
    if (!skin) GTEST_SKIP() << "the grid skin library is not registered in this build";
    EXPECT_EQ(foundation::SkinPalette[foundation::FrameColor], component::property(skin, "ColF").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::GradientColorA], component::property(skin, "ColjbA").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::GradientColorB], component::property(skin, "ColjbB").toInt());
    EXPECT_FALSE(component::property(skin, "Appearance").toBool());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(nullptr, frmMain::SharedSkinForm());
}

TEST_F(MainWindow, MenuBarInOrder) {
    open();
    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << a->text();
    EXPECT_EQ((QStringList{"报告(&R)", "图像(&P)", "设置(&S)", "模板(&M)", "维护(&F)", "系统(&Y)"}), titles);
    QStringList report;
    for (QAction* a : w->menu("报告")->actions()) report << a->objectName();
    EXPECT_EQ((QStringList{"新建报告", "查看报告m", "修改报告m", "删除报告m", "复制报告m", "打印报告m"}), report);
    QStringList skins;
    for (QAction* a : w->menu("皮肤选择")->actions()) skins << a->text();
    EXPECT_EQ((QStringList{"金属时代", "山野春色", "海洋世界"}), skins);
    EXPECT_TRUE(w->menuItem("金属")->isChecked());
    EXPECT_FALSE(w->menuItem("海洋")->isChecked());
    EXPECT_FALSE(w->menuItem("秋实")->isChecked());
    QStringList popup;
    for (QAction* a : w->menu("PopmenuPic")->actions()) popup << a->objectName();
    EXPECT_EQ((QStringList{"浏览图像", "删除图像", "图文报告"}), popup);
}

// Every item and button: caption, shortcut, handler; enabled only where the handler's
// target exists (and the rules allow it).
struct Route {
    const char* control;
    const char* caption;
    const char* shortcut;
    const char* handler;
    bool enabled;  // for a user with every right in the report list
};

const Route kRoutes[] = {
    {"新建报告", "新建报告", "F2", "新建报告_Click", true},
    {"查看报告m", "查看报告", "F4", "查看报告_Click", true},
    {"修改报告m", "修改报告", "F3", "修改报告_Click", true},
    {"删除报告m", "删除报告", "Del", "删除报告_Click", true},
    {"复制报告m", "复制报告", "Ctrl+F5", "复制报告_Click", true},
    {"打印报告m", "打印报告", "F8", "打印报告_Click", true},
    {"图像接收", "图像接收...", "Ctrl+P", "StartReceiver", true},
    {"浏览图像m", "浏览图像", "Ctrl+W", "buttnPicview_Click", false},
    {"删除图像m", "删除图像", "Ctrl+D", "DeleteStudyImages", false},
    {"图文报告m", "图文报告", "Ctrl+R", "buttnPicreport_Click", false},
    {"用户设置", "用户设置", "Ctrl+U", "OpenForm", true},
    {"科室设置", "科室设置", "Ctrl+K", "OpenForm", true},
    {"开单医师设置", "申请医师设置", "Ctrl+M", "OpenForm", true},
    {"支架类型设置", "支架类型设置", "Ctrl+J", "OpenForm", true},
    {"导管类型设置", "导管类型设置", "Ctrl+Y", "OpenForm", true},
    {"造影剂类型设置", "造影剂类型设置", "Ctrl+N", "OpenForm", true},
    {"报告项目设置", "报告项目设置", "", "OpenForm", true},
    {"系统设置", "系统设置...", "", "OpenForm", true},
    {"打印纸张设置", "打印选项设置", "", "打印纸张设置_Click", true},
    {"密码设置", "密码设置...", "", "OpenForm", true},
    {"造影血管设置", "造影血管设置", "Ctrl+B", "OpenForm", true},
    {"部位分类设置", "部位分类设置", "Ctrl+L", "OpenForm", true},
    {"模板管理", "模板管理", "", "模板管理_Click", true},
    {"词库维护", "词库维护", "", "OpenForm", true},
    {"查询报告", "查询报告", "F9", "查询报告_Click", true},
    {"统计报告", "统计报告", "F12", "统计报告_Click", true},
    {"备份数据", "备份数据", "", "BackupDatabase", true},
    {"还原数据", "还原数据", "", "RestoreDatabase", true},
    {"清空数据", "清空数据", "", "ClearAllReports", true},
    {"关于本软件", "关于本软件", "Ctrl+A", "OpenForm", true},
    {"主题帮助", "主题帮助", "F1", "主题帮助_Click", true},
    {"金属", "金属时代", "", "SetSkin", true},
    {"秋实", "山野春色", "", "SetSkin", true},
    {"海洋", "海洋世界", "", "SetSkin", true},
    {"重新登录", "重新登录", "", "Relogin", true},
    {"退出", "退出", "Ctrl+E", "ExitProgram", true},
    {"查看报告", "查看报告", "", "查看报告_Click", true},
    {"修改报告", "修改报告", "", "修改报告_Click", true},
    {"删除报告", "删除报告", "", "删除报告_Click", true},
    {"复制报告", "复制报告", "", "复制报告_Click", true},
    {"打印报告", "打印报告", "", "打印报告_Click", true},
    {"浏览图像", "浏览图像", "", "buttnPicview_Click", false},
    {"删除图像", "删除图像", "", "DeleteStudyImages", false},
    {"图文报告", "图文报告", "", "buttnPicreport_Click", false},
    // Buttons (no shortcut of their own).
    {"ButtnNew", "新建报告", nullptr, "新建报告_Click", true},
    {"buttnview", "查看报告", nullptr, "查看报告_Click", true},
    {"ButtnDel", "删除报告", nullptr, "删除报告_Click", true},
    {"ButtnPrint", "打印报告", nullptr, "打印报告_Click", true},
    {"ButtnFind", "查询报告", nullptr, "查询报告_Click", true},
    {"ButtnGraph", "统计报告", nullptr, "统计报告_Click", true},
    {"buttnfix", "修改报告", nullptr, "修改报告_Click", true},
    {"buttnPicview", "浏览图像", nullptr, "buttnPicview_Click", false},
    {"ButtnPicDel", "删除图像", nullptr, "DeleteStudyImages", false},
    {"buttnPicreport", "图文报告", nullptr, "buttnPicreport_Click", false},
    {"BtnList1", "报告信息管理      ", nullptr, "BtnList1_Click", true},
    {"BtnList2", "图像接收管理      ", nullptr, "BtnList2_Click", true},
};

class Routing : public MainWindow, public ::testing::WithParamInterface<Route> {};

TEST_P(Routing, ItemRunsItsHandler) {
    const Route& r = GetParam();
    open();
    ASSERT_TRUE(w->hasHandler(QString::fromUtf8(r.handler)));
    QObject* control = w->menuItem(QString::fromUtf8(r.control));
    if (r.shortcut) {
        QAction* a = w->menuItem(QString::fromUtf8(r.control));
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(QString::fromUtf8(r.caption), a->text());
        EXPECT_EQ(QKeySequence(QString::fromLatin1(r.shortcut)), a->shortcut());
        EXPECT_EQ(r.enabled, a->isEnabled());
    } else {
        QWidget* b = w->button(QString::fromUtf8(r.control));
        ASSERT_NE(nullptr, b);
        control = b;
        EXPECT_EQ(QString::fromUtf8(r.caption), component::property(b, "Caption").toString());
        EXPECT_EQ(r.enabled, enabled(b));
    }
    EXPECT_EQ(QString::fromUtf8(r.handler), control->property("handler").toString());
}

INSTANTIATE_TEST_SUITE_P(, Routing, ::testing::ValuesIn(kRoutes), [](const auto& i) {
    std::string n = QString::fromUtf8(i.param.control).toUtf8().toHex().toStdString();
    return (i.param.shortcut ? "item_" : "button_") + n;
});

TEST_F(MainWindow, EveryHandlerOfTheTableExists) {
    open();
    for (const char* h : commandHandlers()) EXPECT_TRUE(w->hasHandler(QString::fromUtf8(h))) << h;
}

TEST_F(MainWindow, ExitClosesAndUnloads) {
    open();
    w->menuItem("退出")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(nullptr, frmMain::instance());
    EXPECT_FALSE(foundation::IsConnected());
}

TEST_F(MainWindow, ReloginShowsTheLoginWithTheConnectionOpen) {
    open();
    w->menuItem("重新登录")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(foundation::IsConnected());
    bool loginShown = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("login") && top->isVisible()) loginShown = true;
    EXPECT_TRUE(loginShown);
}

// ---- enabling by list mode and rights ----

struct RuleCase {
    const char* name;
    const char* control;
    int mode;
    std::array<bool, 8> rights;
    bool want;
};

constexpr std::array<bool, 8> kOnly(std::initializer_list<int> held) {
    std::array<bool, 8> r{};
    for (int i : held) r[i] = true;
    return r;
}

const RuleCase kRules[] = {
    {"newNeedsRight1", "新建报告", 1, kOnly({0}), false},
    {"newWithRight1", "ButtnNew", 1, kOnly({1}), true},
    {"newInReceivedList", "新建报告", 2, kAllRights, false},
    {"viewNeedsRight0", "buttnview", 1, kOnly({1}), false},
    {"viewWithRight0", "查看报告", 1, kOnly({0}), true},
    {"browseInReportList", "浏览图像m", 1, kAllRights, false},
    {"browseWithRight3", "buttnPicview", 2, kOnly({3}), true},
    {"browseWithoutRight3", "浏览图像", 2, kOnly({0, 1}), false},
    {"reportFromStudyNeeds1And3", "图文报告m", 2, kOnly({3}), false},
    {"reportFromStudyWith1And3", "buttnPicreport", 2, kOnly({1, 3}), true},
    {"printSetupReportListNoRight0", "打印纸张设置", 1, kOnly({1}), false},
    {"printSetupReceivedListNoRight0", "打印纸张设置", 2, kOnly({1}), false},
    {"settingsNeedRight4", "科室设置", 1, kOnly({0, 1, 2, 3, 5, 6, 7}), false},
    {"templatesNeedRight5", "词库维护", 2, kOnly({4}), false},
    {"queryNeedsRight6", "ButtnFind", 1, kOnly({0, 1}), false},
    {"queryWithRight6", "统计报告", 2, kOnly({6}), true},
    {"backupNeedsRight7", "还原数据", 1, kOnly({6}), false},
    {"exitAlways", "退出", 1, kOnly({}), true},
    {"receiverStartNotGated", "图像接收", 2, kOnly({}), true},
};

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, Allowed) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(c.want, commandAllowed(QString::fromUtf8(c.control), c.mode, c.rights));
}

INSTANTIATE_TEST_SUITE_P(, Rules, ::testing::ValuesIn(kRules),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- list modes ----

TEST_F(MainWindow, SwitchingListsPersistsAndRefills) {
    mwtest::addStudy(fx, {.uid = 7, .accessDate = QDate::currentDate().toString("yyyy-MM-dd")});
    open();
    EXPECT_EQ(QString("DSA号"), w->MSHFlexGrid1()->TextMatrix(0, 0));
    click(w->button("BtnList2"));
    EXPECT_EQ(2, foundation::ListMode);
    EXPECT_EQ(QString("2"), listIndex());
    EXPECT_EQ(QString("编号"), w->MSHFlexGrid1()->TextMatrix(0, 0));
    EXPECT_EQ(QStringList{"7"}, mwtest::column(*w->MSHFlexGrid1(), 0));
    EXPECT_EQ(1, component::property(w->button("BtnList2"), "BorderStyleOut").toInt());
    EXPECT_EQ(0, component::property(w->button("BtnList1"), "BorderStyleOut").toInt());
    EXPECT_EQ(0xFFFFFF, component::property(w->button("BtnList1"), "ColorTnormal").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::SelectedButtonColor],
              component::property(w->button("BtnList2"), "ColorPmove").toInt());
    click(w->button("BtnList1"));
    EXPECT_EQ(1, foundation::ListMode);
    EXPECT_EQ(QString("1"), listIndex());
    EXPECT_EQ(QString("DSA号"), w->MSHFlexGrid1()->TextMatrix(0, 0));
}

TEST_F(MainWindow, ClickingTheCurrentListChangesNothing) {
    open();
    foundation::WriteIni("system", "listindex", "untouched", fx.settings());
    w->MSHFlexGrid1()->setTextMatrix(1, 0, "kept");
    click(w->button("BtnList1"));
    EXPECT_EQ(QString("untouched"), listIndex());
    EXPECT_EQ(QString("kept"), w->MSHFlexGrid1()->TextMatrix(1, 0));
}

TEST_F(MainWindow, UnknownListModeShowsTheReportList) {
    foundation::ListMode = 3;
    open();
    EXPECT_EQ(1, foundation::ListMode);
    EXPECT_EQ(QString("DSA号"), w->MSHFlexGrid1()->TextMatrix(0, 0));
    EXPECT_EQ(1, component::property(w->button("BtnList1"), "BorderStyleOut").toInt());
}

TEST_F(MainWindow, DateChangeReloadsTheReceivedList) {
    foundation::ListMode = 2;
    mwtest::addStudy(fx, {.uid = 7, .accessDate = "2023-01-01", .status = "5"});
    open();
    EXPECT_EQ(0, w->MSHFlexGrid1()->HighLight());
    w->DTPicker1()->setDate(QDate(2023, 1, 1));
    EXPECT_EQ(QStringList{"7"}, mwtest::column(*w->MSHFlexGrid1(), 0));
    EXPECT_EQ(QString("完成"), w->MSHFlexGrid1()->TextMatrix(1, ImageColState));
}

TEST_F(MainWindow, MouseUpSelectsTheReleaseRowAndOpensThePopup) {
    foundation::ListMode = 2;
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    for (qint64 id : {1, 2, 3, 4, 5}) mwtest::addStudy(fx, {.uid = id, .accessDate = today});
    open();
    grid::FlexGrid* g = w->MSHFlexGrid1();
    g->setRow(2);
    g->setRowSel(5);
    w->MSHFlexGrid1_MouseUp(1, 0, 300, 300);
    EXPECT_EQ(5, g->Row());
    EXPECT_EQ(g->Cols() - 1, g->ColSel());
    EXPECT_FALSE(w->menu("PopmenuPic")->isVisible());
    w->MSHFlexGrid1_MouseUp(2, 0, 300, 300);
    EXPECT_TRUE(w->menu("PopmenuPic")->isVisible());
    w->menu("PopmenuPic")->hide();
}

TEST_F(MainWindow, NoPopupOnAnEmptyList) {
    open();
    w->MSHFlexGrid1()->setRow(1);
    w->MSHFlexGrid1_MouseUp(2, 0, 300, 300);
    EXPECT_FALSE(w->menu("popupmenut")->isVisible());
}

TEST_F(MainWindow, ListFollowsTheWindowUnlessItIsTooSmall) {
    open();
    w->setWindowState(Qt::WindowNoState);
    w->show();
    w->resize(900, 700);
    QCoreApplication::processEvents();
    QWidget* client = w->centralWidget();
    const int top = grid::twipsToPixels(1000), left = grid::twipsToPixels(2445), status = grid::twipsToPixels(375);
    const QRect fitted(left, top, client->width() - left, client->height() - top - status);
    EXPECT_EQ(fitted, w->MSHFlexGrid1()->geometry());
    EXPECT_EQ(fitted.height(), w->findChild<QWidget*>("Picgl")->height());
    w->resize(300, 200);  // below 5600 x 4000 twips
    QCoreApplication::processEvents();
    ASSERT_LT(client->height(), fitted.bottom());  // the window did shrink
    EXPECT_EQ(fitted, w->MSHFlexGrid1()->geometry());
    EXPECT_EQ(client->width(), w->findChild<QWidget*>("Pictool")->width());
    w->resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(client->width() - left, w->MSHFlexGrid1()->width());
}

// ---- the new-study message ----

class MessageToWindow : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        title = "T" + QUuid::createUuid().toString(QUuid::Id128);
        frmMain::setMessageWindowTitle(title);
    }
    // Sends from a second thread while this thread runs the window's event loop.
    bool send(qint64 id) {
        bool ok = false;
        QThread* t = QThread::create([&] { ok = winmsg::sendMessage(title, winmsg::WM_NEW_STUDY, id, 0); });
        t->start();
        while (!t->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        t->wait();
        delete t;
        return ok;
    }
    QString title;
};

TEST_F(MessageToWindow, ReceivedListQueuesAndTheTickLists) {
    foundation::ListMode = 2;
    open();
    const qint64 id = (qint64(1) << 31) + 9;
    mwtest::addStudy(fx, {.uid = id});
    ASSERT_TRUE(send(id));
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_EQ(QVector<qint64>{id}, PendingStudyIds().ids());
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_EQ(QStringList{QString::number(id)}, mwtest::column(*w->MSHFlexGrid1(), 0));
    EXPECT_EQ(QString("新"), w->MSHFlexGrid1()->TextMatrix(1, ImageColState));
}

TEST_F(MessageToWindow, ReportListIgnoresIt) {
    open();
    ASSERT_TRUE(send(7));  // still answered
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_TRUE(PendingStudyIds().isEmpty());
}

TEST_F(MessageToWindow, UnloadStopsListening) {
    open();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(send(7));
}

TEST_F(MainWindow, QueryAndStatisticsOpenTheirForms) {
    open();
    QStringList shown;
    dialogs::setModalRunner([&](QWidget* form) {
        shown << form->objectName();
        EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
        return 0;
    });
    click(w->button("ButtnFind"));
    click(w->button("ButtnGraph"));
    w->menuItem("查询报告")->trigger();
    w->menuItem("统计报告")->trigger();
    dialogs::setModalRunner(nullptr);
    EXPECT_EQ((QStringList{"Frmfind", "FrmQZ", "Frmfind", "FrmQZ"}), shown);
}

}  // namespace
