// The main window's skins, its chrome and menu bar, and which commands the rights and
// list modes open: in the menus and buttons and in the handlers themselves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyle>
#include <QUuid>

#include "CommandRights.h"
#include "ImageWorklist.h"
#include "MainCommands.h"
#include "MainSkin.h"
#include "Maintenance.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

using namespace mainwindow;

namespace {


QColor bgr(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QColor pixel(QWidget* panel, int x, int y) {
    return static_cast<drawpanel::DrawPanel*>(panel)->image().pixelColor(x, y);
}

class MainWindowBase : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), 1);
    }
    void TearDown() override {
        delete w;
        setFileChooser(nullptr);
    }
    frmMain* open() {
        w = new frmMain;
        w->setWindowState(Qt::WindowNoState);
        w->show();
        w->resize(1100, 760);
        QCoreApplication::processEvents();
        return w;
    }
    QWidget* panel(const char* name) const { return w->findChild<QWidget*>(QString::fromLatin1(name)); }
    QString barStyle() const { return QString::fromLatin1(w->menuBar()->style()->metaObject()->className()); }
    // A pixel of the menu bar right of its last item.
    QColor barFill() const {
        const QImage bar = w->menuBar()->grab().toImage();
        return bar.pixelColor(bar.width() - 4, bar.height() / 2);
    }

    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
};

// ---- skins ----

struct SkinCase {
    const char* name;
    const char* item;
    int skin;
    std::int32_t frame, toolbar, statusTop, bandBottom, barFill;
};

const SkinCase kSkinCases[] = {
    {"metal", "金属", 1, 0x404040, 0xE0E0E0, 0xF0F0F0, 0xA0A0A0, 0xF8F8F8},
    {"ocean", "海洋", 2, 0x9C3801, 0xFFEAD0, 0xFFEDD5, 0xF2BA6F, 0xFFF7EB},
    {"spring", "秋实", 3, 0x004000, 0xA0FFF0, 0xA0FFF0, 0x00D080, 0xC0FFFF},
};

class SkinSwitch : public MainWindowBase, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinSwitch, WritesTicksRecoloursAndConvertsAgain) {
    const SkinCase& c = GetParam();
    // Start from another skin so every value has to change.
    foundation::SkinId = c.skin == 3 ? 1 : 3;
    foundation::SetSkinColors(foundation::SkinId);
    open();
    w->menuItem(QString::fromUtf8(c.item))->trigger();

    EXPECT_EQ(QString::number(c.skin), foundation::ReadIni("system", "skinid", "", fx.settings()));
    EXPECT_EQ(c.skin, foundation::SkinId);
    for (const char* item : {"金属", "海洋", "秋实"})
        EXPECT_EQ(QString::fromUtf8(item) == QString::fromUtf8(c.item), w->menuItem(QString::fromUtf8(item))->isChecked())
            << item;

    // Toolbar: the rule on its top row, its back colour below.
    QWidget* tool = panel("Pictool");
    EXPECT_EQ(bgr(c.frame), pixel(tool, 0, 0));
    EXPECT_EQ(bgr(c.frame), pixel(tool, tool->width() - 1, 0));
    EXPECT_EQ(bgr(c.toolbar), pixel(tool, tool->width() / 2, 1));
    // Status bar: shading from its top row, side and bottom edges.
    QWidget* status = panel("PicStatusBar");
    EXPECT_EQ(bgr(c.statusTop), pixel(status, status->width() / 2, 0));
    EXPECT_EQ(bgr(c.frame), pixel(status, status->width() / 2, status->height() - 1));
    EXPECT_EQ(bgr(c.frame), pixel(status, status->width() - 1, 3));
    // List console: band rows 0 and 21, its last shaded row, the rule at 200, white elsewhere, side edges.
    QWidget* console = panel("Picgl");
    EXPECT_EQ(bgr(c.frame), pixel(console, 5, 0));
    EXPECT_EQ(bgr(c.frame), pixel(console, 5, 21));
    EXPECT_EQ(bgr(c.bandBottom), pixel(console, 5, 20));
    EXPECT_EQ(bgr(c.frame), pixel(console, 5, 200));
    EXPECT_EQ(QColor(Qt::white), pixel(console, 5, 230));
    EXPECT_EQ(bgr(c.frame), pixel(console, 0, console->height() - 5));
    EXPECT_EQ(bgr(c.frame), pixel(console, console->width() - 1, console->height() - 5));
    QWidget* line = w->findChild<QWidget*>("Picglline");
    EXPECT_EQ(console->height() - 1, line->y());
    EXPECT_EQ(bgr(c.frame), line->palette().color(QPalette::Window));

    // Buttons and menu bar take the new palette; the bar is converted again and shows it.
    EXPECT_EQ(c.frame, component::property(w->button("ButtnNew"), "bordercolor").toInt());
    QObject* bar = w->findChild<QWidget*>("ucCorvella1");
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(c.barFill, component::property(bar, "MenuBarcolA").toInt());
    EXPECT_EQ(c.frame, component::property(w->button("BtnList1"), "bordercolor").toInt());
    EXPECT_EQ(QString("corvella::MenuStyle"), barStyle());
    EXPECT_EQ(bgr(c.barFill), barFill());
    for (const char* m : {"报告", "图像", "设置", "模板", "维护", "系统"})
        EXPECT_TRUE(w->menu(QString::fromUtf8(m))->menuAction()->isVisible()) << m;
    if (QObject* skin = frmMain::SharedSkinForm()) {
        EXPECT_EQ(c.frame, component::property(skin, "ColF").toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(, SkinSwitch, ::testing::ValuesIn(kSkinCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The skin is applied while the window is built, before it is shown: the list console
// comes out whole, band and rule across its full width, with no skin switch needed.
TEST_F(MainWindowBase, ListConsoleDrawnAtLoadIsWhole) {
    open();
    QWidget* console = panel("Picgl");
    const QColor frame = bgr(foundation::SkinPalette[foundation::FrameColor]);
    for (int x : {1, console->width() / 2, console->width() - 2}) {
        EXPECT_EQ(frame, pixel(console, x, 0)) << x;
        EXPECT_EQ(frame, pixel(console, x, 21)) << x;
        EXPECT_EQ(frame, pixel(console, x, 200)) << x;
        EXPECT_EQ(bgr(foundation::SkinPalette[foundation::GradientColorA]), pixel(console, x, 20)) << x;
    }
}

TEST_F(MainWindowBase, SkinChangeInReceivedListKeepsTheModeAndItsLooks) {
    foundation::ListMode = 2;
    open();
    w->SetSkin(2);
    EXPECT_FALSE(component::property(w->button("ButtnNew"), "Enabled").toBool());
    EXPECT_EQ(handlerAvailable("buttnPicreport_Click"),
              component::property(w->button("buttnPicreport"), "Enabled").toBool());
    EXPECT_EQ(1, component::property(w->button("BtnList2"), "BorderStyleOut").toInt());
    EXPECT_EQ(0xFFF7EB, component::property(w->button("BtnList2"), "ColorPnormal").toInt());
    EXPECT_EQ(0xFFFFFF, component::property(w->button("BtnList1"), "ColorPnormal").toInt());
}

// ---- the menu bar ----

TEST_F(MainWindowBase, MenuBarConvertedAtLoadAndGivenBackAtUnload) {
    const QString plain = QString::fromLatin1(QApplication::style()->metaObject()->className());
    open();
    QWidget* corvella = w->findChild<QWidget*>("ucCorvella1");
    ASSERT_NE(nullptr, corvella) << "Corvella.ucCorvella is not registered";
    EXPECT_FALSE(corvella->isVisible());
    // Palette colours set before the conversion, and in effect on the bar.
    EXPECT_EQ(foundation::SkinPalette[foundation::MenuIconColor], component::property(corvella, "ColorLeft").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::MenuSelectedBorder],
              component::property(corvella, "BorderColor").toInt());
    EXPECT_EQ(foundation::SkinPalette[foundation::GradientColorA], component::property(corvella, "MenuLineCol").toInt());
    EXPECT_EQ(QString("corvella::MenuStyle"), barStyle());
    EXPECT_EQ(bgr(foundation::SkinPalette[foundation::GradientColorB]), barFill());

    w->close();  // unload runs now; the window goes later
    EXPECT_NE(QString("corvella::MenuStyle"), barStyle());
    EXPECT_EQ(plain, barStyle());
}

TEST_F(MainWindowBase, GridPopupMenusAreDrawnByTheMenuBarControlAndGivenBackAtUnload) {
    open();
    for (const char* name : {"popupmenut", "PopmenuPic"}) {
        QMenu* popup = w->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(nullptr, popup) << name;
        popup->popup(w->mapToGlobal(QPoint(200, 200)));
        QCoreApplication::processEvents();
        EXPECT_EQ(QString("corvella::MenuStyle"), QString::fromLatin1(popup->style()->metaObject()->className()))
            << name;
        // The icon column on the left of the first item, in the skin's icon colour.
        const QImage shot = popup->grab().toImage();
        const QRect first = popup->actionGeometry(popup->actions().value(0));
        EXPECT_EQ(bgr(foundation::SkinPalette[foundation::MenuIconColor]),
                  shot.pixelColor(first.left() + 2, first.bottom() - 1))
            << name;
        popup->hide();
    }
    QMenu* popup = w->findChild<QMenu*>(QStringLiteral("popupmenut"));
    w->close();  // unload gives the menus back
    EXPECT_NE(QString("corvella::MenuStyle"), QString::fromLatin1(popup->style()->metaObject()->className()));
}

TEST_F(MainWindowBase, MenuIconsAreOursForEveryCaptionOfTheImageList) {
    const QVariantList list = menuImageList();
    ASSERT_EQ(30, list.size());
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        const QPixmap pm = m.value("Tag").isValid() ? m.value("Image").value<QPixmap>() : QPixmap();
        EXPECT_EQ(QSize(16, 16), pm.size()) << m.value("Tag").toString().toStdString();
    }
    EXPECT_EQ(QString("图像接收..."), list.at(5).toMap().value("Tag").toString());
    EXPECT_TRUE(commandIcon("退出", 32).pixelColor(16, 8).alpha() > 0 || commandIcon("退出", 32).pixelColor(10, 16).alpha() > 0);
    EXPECT_TRUE(commandIcon("金属时代", 16).isNull());
    open();
    for (const ButtonDef& b : toolbarButtons()) {
        QWidget* button = w->button(QString::fromLatin1(b.name));
        EXPECT_EQ(QSize(32, 32), component::property(button, "Image").value<QPixmap>().size()) << b.name;
        EXPECT_EQ(1, component::property(button, "Style").toInt()) << b.name;  // picture above the caption
    }
}

// ---- rights and list modes ----

constexpr int kNever = -1;
constexpr int bit(int r) { return 1 << r; }

// Every command the rights or the list mode gate: the rights it needs in the report list
// and in the received-study list (kNever: not in that list).
struct Gate {
    const char* control;
    const char* handler;
    const char* argument;
    int reportList;
    int receivedList;
};

const Gate kGates[] = {
    {"新建报告", "新建报告_Click", "", bit(1), kNever},
    {"ButtnNew", "新建报告_Click", "", bit(1), kNever},
    {"查看报告m", "查看报告_Click", "", bit(0), kNever},
    {"查看报告", "查看报告_Click", "", bit(0), kNever},
    {"buttnview", "查看报告_Click", "", bit(0), kNever},
    {"修改报告m", "修改报告_Click", "", bit(1), kNever},
    {"修改报告", "修改报告_Click", "", bit(1), kNever},
    {"buttnfix", "修改报告_Click", "", bit(1), kNever},
    {"删除报告m", "删除报告_Click", "", bit(1), kNever},
    {"删除报告", "删除报告_Click", "", bit(1), kNever},
    {"ButtnDel", "删除报告_Click", "", bit(1), kNever},
    {"复制报告m", "复制报告_Click", "", bit(1), kNever},
    {"复制报告", "复制报告_Click", "", bit(1), kNever},
    {"打印报告m", "打印报告_Click", "", bit(0), kNever},
    {"打印报告", "打印报告_Click", "", bit(0), kNever},
    {"ButtnPrint", "打印报告_Click", "", bit(0), kNever},
    {"浏览图像m", "buttnPicview_Click", "", kNever, bit(3)},
    {"浏览图像", "buttnPicview_Click", "", kNever, bit(3)},
    {"buttnPicview", "buttnPicview_Click", "", kNever, bit(3)},
    {"删除图像m", "DeleteStudyImages", "", kNever, bit(3)},
    {"删除图像", "DeleteStudyImages", "", kNever, bit(3)},
    {"ButtnPicDel", "DeleteStudyImages", "", kNever, bit(3)},
    {"图文报告m", "buttnPicreport_Click", "", kNever, bit(1) | bit(3)},
    {"图文报告", "buttnPicreport_Click", "", kNever, bit(1) | bit(3)},
    {"buttnPicreport", "buttnPicreport_Click", "", kNever, bit(1) | bit(3)},
    {"打印纸张设置", "打印纸张设置_Click", "", bit(0), bit(0)},
    {"用户设置", "OpenForm", "FrmJCdoctor", bit(4), bit(4)},
    {"科室设置", "OpenForm", "FrmJCsection", bit(4), bit(4)},
    {"开单医师设置", "OpenForm", "FrmJCbgdc", bit(4), bit(4)},
    {"支架类型设置", "OpenForm", "FrmJCsmjs", bit(4), bit(4)},
    {"导管类型设置", "OpenForm", "FrmJCsmxl", bit(4), bit(4)},
    {"造影剂类型设置", "OpenForm", "FrmJCzyj", bit(4), bit(4)},
    {"报告项目设置", "OpenForm", "Frmbgxm", bit(4), bit(4)},
    {"系统设置", "OpenForm", "FrmJCpz", bit(4), bit(4)},
    {"造影血管设置", "OpenForm", "FrmMBpart", bit(4), bit(4)},
    {"部位分类设置", "OpenForm", "FrmMBassort", bit(4), bit(4)},
    {"词库维护", "OpenForm", "Frmck", bit(5), bit(5)},
    {"模板管理", "模板管理_Click", "", bit(5), bit(5)},
    {"查询报告", "查询报告_Click", "", bit(6), bit(6)},
    {"ButtnFind", "查询报告_Click", "", bit(6), bit(6)},
    {"统计报告", "统计报告_Click", "", bit(6), bit(6)},
    {"ButtnGraph", "统计报告_Click", "", bit(6), bit(6)},
    {"备份数据", "BackupDatabase", "", bit(7), bit(7)},
    {"还原数据", "RestoreDatabase", "", bit(7), bit(7)},
    {"清空数据", "ClearAllReports", "", bit(7), bit(7)},
    // Open to everybody in both lists.
    {"图像接收", "StartReceiver", "", 0, 0},
    {"密码设置", "OpenForm", "FrmPassword", 0, 0},
    {"关于本软件", "OpenForm", "FrmAbout", 0, 0},
    {"主题帮助", "主题帮助_Click", "", 0, 0},
    {"金属", "SetSkin", "1", 0, 0},
    {"重新登录", "Relogin", "", 0, 0},
    {"退出", "ExitProgram", "", 0, 0},
};

std::array<bool, 8> rightsOf(int mask) {
    std::array<bool, 8> r{};
    for (int i = 0; i < 8; ++i) r[i] = (mask & bit(i)) != 0;
    return r;
}
bool opens(int need, int held) { return need != kNever && (held & need) == need; }
int handlerNeeds(const Gate& g) { return g.reportList != kNever ? g.reportList : g.receivedList; }

// Enabling and the handler's own check agree for every set of rights in both lists.
TEST(RightsMatrix, EnablingAndHandlersFollowTheTable) {
    for (const Gate& g : kGates) {
        const QString control = QString::fromUtf8(g.control);
        for (int held = 0; held < 256; ++held) {
            const auto rights = rightsOf(held);
            EXPECT_EQ(opens(g.reportList, held), commandAllowed(control, 1, rights)) << g.control << " rights " << held;
            EXPECT_EQ(opens(g.receivedList, held), commandAllowed(control, 2, rights)) << g.control << " rights " << held;
            EXPECT_EQ(opens(handlerNeeds(g), held),
                      commandRightsHeld(QString::fromUtf8(g.handler), QString::fromUtf8(g.argument), rights))
                << g.handler << " rights " << held;
        }
    }
}

struct RightsCase {
    std::string name;
    int held;
};

std::vector<RightsCase> rightsCases() {
    std::vector<RightsCase> v{{"all", 0xFF}, {"none", 0}};
    for (int r = 0; r < 8; ++r) {
        v.push_back({"without" + std::to_string(r), 0xFF & ~bit(r)});
        v.push_back({"only" + std::to_string(r), bit(r)});
    }
    v.push_back({"only1and3", bit(1) | bit(3)});
    return v;
}

class WindowMatrix : public MainWindowBase, public ::testing::WithParamInterface<RightsCase> {
protected:
    bool isEnabled(const QString& name) const {
        if (QAction* a = w->menuItem(name)) return a->isEnabled();
        return component::property(w->button(name), "Enabled").toBool();
    }
    void expectMatrix(const char* step) {
        const int mode = foundation::ListMode;
        for (const Gate& g : kGates) {
            const QString name = QString::fromUtf8(g.control);
            QObject* control = w->menuItem(name) ? static_cast<QObject*>(w->menuItem(name)) : w->button(name);
            ASSERT_NE(nullptr, control) << g.control;
            ASSERT_EQ(QString::fromUtf8(g.handler), control->property("handler").toString()) << g.control;
            const bool want = handlerAvailable(QString::fromUtf8(g.handler), QString::fromUtf8(g.argument)) &&
                              opens(mode == 1 ? g.reportList : g.receivedList, GetParam().held);
            EXPECT_EQ(want, isEnabled(name)) << step << ": " << g.control << " in list " << mode;
        }
    }
    void click(const char* button) { ASSERT_TRUE(QMetaObject::invokeMethod(w->button(button), "Click")); }
};

TEST_P(WindowMatrix, ListSwitchesAndSkinChangesKeepTheTable) {
    foundation::UserRights = rightsOf(GetParam().held);
    open();
    expectMatrix("load");
    click("BtnList2");
    expectMatrix("to received list");
    w->SetSkin(2);
    expectMatrix("skin in received list");
    click("BtnList1");
    expectMatrix("back to report list");
    w->SetSkin(3);
    expectMatrix("skin in report list");
}

TEST_P(WindowMatrix, LoadInReceivedList) {
    foundation::UserRights = rightsOf(GetParam().held);
    foundation::ListMode = 2;
    open();
    expectMatrix("load");
    click("BtnList1");
    expectMatrix("to report list");
}

INSTANTIATE_TEST_SUITE_P(, WindowMatrix, ::testing::ValuesIn(rightsCases()),
                         [](const auto& i) { return i.param.name; });

// ---- handlers refuse on their own ----

struct Refusal {
    const char* name;
    std::function<void(frmMain&)> run;
    std::vector<int> missing;
    int listMode;
};

const Refusal kRefusals[] = {
    {"newReport", [](frmMain& w) { w.新建报告_Click(); }, {1}, 1},
    {"viewReport", [](frmMain& w) { w.查看报告_Click(); }, {0}, 1},
    {"modifyReport", [](frmMain& w) { w.修改报告_Click(); }, {1}, 1},
    {"deleteReport", [](frmMain& w) { w.删除报告_Click(); }, {1}, 1},
    {"copyReport", [](frmMain& w) { w.复制报告_Click(); }, {1}, 1},
    {"printReport", [](frmMain& w) { w.打印报告_Click(); }, {0}, 1},
    {"printSetup", [](frmMain& w) { w.打印纸张设置_Click(); }, {0}, 2},
    {"browseImages", [](frmMain& w) { w.buttnPicview_Click(); }, {3}, 2},
    {"deleteImages", [](frmMain& w) { w.DeleteStudyImages(); }, {3}, 2},
    {"reportFromStudyWithout1", [](frmMain& w) { w.buttnPicreport_Click(); }, {1}, 2},
    {"reportFromStudyWithout3", [](frmMain& w) { w.buttnPicreport_Click(); }, {3}, 2},
    {"query", [](frmMain& w) { w.查询报告_Click(); }, {6}, 1},
    {"statistics", [](frmMain& w) { w.统计报告_Click(); }, {6}, 2},
    {"templates", [](frmMain& w) { w.模板管理_Click(); }, {5}, 1},
    {"termLibrary", [](frmMain& w) { w.OpenForm("Frmck"); }, {5}, 1},
    {"users", [](frmMain& w) { w.OpenForm("FrmJCdoctor"); }, {4}, 2},
    {"itemNames", [](frmMain& w) { w.OpenForm("Frmbgxm"); }, {4}, 1},
    {"backup", [](frmMain& w) { w.BackupDatabase(); }, {7}, 1},
    {"restore", [](frmMain& w) { w.RestoreDatabase(); }, {7}, 2},
    {"clear", [](frmMain& w) { w.ClearAllReports(); }, {7}, 1},
};

class HandlerRefuses : public MainWindowBase, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HandlerRefuses, WithoutItsRightEvenWhenCalledDirectly) {
    const Refusal& c = GetParam();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    fx.exec("insert into reports(obligate5,brname,rpdate,rpdr) values('D1','病人',?,?)",
            {today, foundation::CurrentUserName});
    mwtest::addStudy(fx, {.uid = 5, .accessDate = today});
    for (int r : c.missing) foundation::UserRights[r] = false;
    foundation::ListMode = c.listMode;
    open();
    w->MSHFlexGrid1()->setRow(1);
    fx.messages();
    bool asked = false;
    setFileChooser([&](const QString&, bool) {
        asked = true;
        return QString();
    });
    c.run(*w);
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(QString("提示"), shown[0].title);
    EXPECT_TRUE(QRegularExpression("^你没有.*的权限，操作取消$").match(shown[0].text).hasMatch())
        << shown[0].text.toStdString();
    EXPECT_FALSE(asked);
    EXPECT_EQ(1, foundation::QueryRecords("select count(*) from reports").data()->value(0, 0).toInt());
}

INSTANTIATE_TEST_SUITE_P(, HandlerRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

class PrintForms : public MainWindowBase {};

TEST_F(PrintForms, SettingsMenuOpensThePrintSettingsAndItemNames) {
    open();
    fx.messages();
    QStringList opened;
    dialogs::setModalRunner([&](QWidget* form) {
        opened << form->objectName();
        return 0;
    });
    w->menuItem("打印纸张设置")->trigger();
    w->menuItem("报告项目设置")->trigger();
    dialogs::setModalRunner(nullptr);
    EXPECT_EQ((QStringList{"Frmprintset", "Frmbgxm"}), opened);
    EXPECT_TRUE(fx.messages().isEmpty());
}

}  // namespace
