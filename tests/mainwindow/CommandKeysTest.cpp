// The main window's command keys run their command whichever control has the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include "Maintenance.h"
#include "MainWindowFixtures.h"
#include "Mmain.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace {

using mainwindow::frmMain;

struct KeyCase {
    const char* name;
    const char* item;  // the menu item whose command the key runs
    const char* keys;
    int listMode;      // a list in which the command is open
};

// Every command key of the menu bar.
const KeyCase kKeys[] = {
    {.name = "F2", .item = "新建报告", .keys = "F2", .listMode = 1},
    {.name = "F4", .item = "查看报告m", .keys = "F4", .listMode = 1},
    {.name = "F3", .item = "修改报告m", .keys = "F3", .listMode = 1},
    {.name = "Del", .item = "删除报告m", .keys = "Del", .listMode = 1},
    {.name = "CtrlF5", .item = "复制报告m", .keys = "Ctrl+F5", .listMode = 1},
    {.name = "F8", .item = "打印报告m", .keys = "F8", .listMode = 1},
    {.name = "CtrlP", .item = "图像接收", .keys = "Ctrl+P", .listMode = 1},
    {.name = "CtrlW", .item = "浏览图像m", .keys = "Ctrl+W", .listMode = 2},
    {.name = "CtrlD", .item = "删除图像m", .keys = "Ctrl+D", .listMode = 2},
    {.name = "CtrlR", .item = "图文报告m", .keys = "Ctrl+R", .listMode = 2},
    {.name = "CtrlU", .item = "用户设置", .keys = "Ctrl+U", .listMode = 1},
    {.name = "CtrlK", .item = "科室设置", .keys = "Ctrl+K", .listMode = 1},
    {.name = "CtrlM", .item = "开单医师设置", .keys = "Ctrl+M", .listMode = 1},
    {.name = "CtrlJ", .item = "支架类型设置", .keys = "Ctrl+J", .listMode = 1},
    {.name = "CtrlY", .item = "导管类型设置", .keys = "Ctrl+Y", .listMode = 1},
    {.name = "CtrlN", .item = "造影剂类型设置", .keys = "Ctrl+N", .listMode = 1},
    {.name = "CtrlB", .item = "造影血管设置", .keys = "Ctrl+B", .listMode = 1},
    {.name = "CtrlL", .item = "部位分类设置", .keys = "Ctrl+L", .listMode = 1},
    {.name = "F9", .item = "查询报告", .keys = "F9", .listMode = 1},
    {.name = "F12", .item = "统计报告", .keys = "F12", .listMode = 1},
    {.name = "CtrlA", .item = "关于本软件", .keys = "Ctrl+A", .listMode = 1},
    {.name = "F1", .item = "主题帮助", .keys = "F1", .listMode = 1},
    {.name = "CtrlE", .item = "退出", .keys = "Ctrl+E", .listMode = 2},
};

enum class FocusIn { DatePicker, List };

class CommandKeys : public ::testing::TestWithParam<std::tuple<KeyCase, FocusIn>> {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), std::get<0>(GetParam()).listMode);
        fx.answerWith(dialogs::Answer::No);
        dialogs::setModalRunner([this](QWidget* form) {
            opened << form->objectName();
            return 0;
        });
        mainwindow::setProgramStarter([](const QString&, const QString&) { return true; });
        mainwindow::setUrlOpener([](const QUrl&) { return true; });
    }
    void TearDown() override {
        delete w;
        dialogs::setModalRunner(nullptr);
        mainwindow::setProgramStarter(nullptr);
        mainwindow::setUrlOpener(nullptr);
    }

    testsupport::ProgramFixture fx;
    QPointer<frmMain> w;
    QStringList opened;
};

TEST_P(CommandKeys, RunTheCommandAndLeaveTheControlAlone) {
    const auto& [c, focusIn] = GetParam();
    w = new frmMain;
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QAction* item = w->menuItem(QString::fromUtf8(c.item));
    ASSERT_NE(nullptr, item);
    ASSERT_TRUE(item->isEnabled());
    int runs = 0;
    QObject::connect(item, &QAction::triggered, [&runs] { ++runs; });

    QDateEdit* picker = w->DTPicker1();
    QWidget* target = focusIn == FocusIn::DatePicker ? static_cast<QWidget*>(picker) : w->MSHFlexGrid1();
    target->setFocus();
    ASSERT_EQ(target, QApplication::focusWidget());
    if (focusIn == FocusIn::DatePicker) picker->setCurrentSection(QDateTimeEdit::YearSection);
    const QString dateText = picker->text();
    const QString selected = picker->findChild<QLineEdit*>()->selectedText();

    QTest::keySequence(target, QKeySequence(QString::fromLatin1(c.keys)));

    EXPECT_EQ(1, runs) << c.keys;
    if (!w) return;  // 退出 closed the window
    EXPECT_EQ(dateText, picker->text());
    EXPECT_EQ(selected, picker->findChild<QLineEdit*>()->selectedText());
}

INSTANTIATE_TEST_SUITE_P(, CommandKeys,
                         ::testing::Combine(::testing::ValuesIn(kKeys),
                                            ::testing::Values(FocusIn::DatePicker, FocusIn::List)),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) == FocusIn::DatePicker ? "_inDatePicker" : "_inList");
                         });

}  // namespace
