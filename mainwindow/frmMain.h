// The main window: menus, toolbar, list console, worklist grid, status bar, the
// new-study notification and the routing of every command to its one handler.
#pragma once

#include <functional>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "FormBasics.h"

class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QTimer;

namespace grid {
class FlexGrid;
}
namespace drawpanel {
class DrawPanel;
}
namespace winmsg {
class MessageWindow;
}

namespace mainwindow {

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The loaded main window, or nullptr.
    static frmMain* instance();
    // The shared grid skin while the main window is loaded (nullptr when it could not be created).
    static QObject* SharedSkinForm();
    // The title the message endpoint listens under ("Vastrel"); tests use their own.
    static void setMessageWindowTitle(const QString& title);

    grid::FlexGrid* MSHFlexGrid1() const { return grid_; }
    QDateEdit* DTPicker1() const { return picker_; }
    QTimer* Timer1() const { return timer_; }
    QLabel* LabUser() const { return labUser_; }
    // A toolbar or list button by name.
    QWidget* button(const QString& name) const { return buttons_.value(name); }
    // A menu or pop-up item by name, and a menu by name.
    QAction* menuItem(const QString& name) const { return items_.value(name); }
    QMenu* menu(const QString& name) const { return menus_.value(name); }
    // True when the window has a handler of that name.
    bool hasHandler(const QString& handler) const { return handlers_.contains(handler); }

    // Commands; every menu item, pop-up item and button of a command runs the same one.
    void 新建报告_Click();
    void 查看报告_Click();
    void 修改报告_Click();
    void 删除报告_Click();
    void 复制报告_Click();
    void 打印报告_Click();
    void 查询报告_Click();
    void 统计报告_Click();
    void 主题帮助_Click();
    void 打印纸张设置_Click();
    void 模板管理_Click();
    void buttnPicview_Click();
    void DeleteStudyImages();
    void buttnPicreport_Click();
    void StartReceiver();
    void BackupDatabase();
    void RestoreDatabase();
    void ClearAllReports();
    void Relogin();
    void ExitProgram();
    void SetSkin(int skin);
    void OpenForm(const QString& form);
    void BtnList1_Click();
    void BtnList2_Click();

    // The new-study message hook, installed at load and removed at unload.
    void LoadHotkey();
    void UnloadHotkey();
    // Handles a window message (WM_NEW_STUDY queues the study while the received-study list shows).
    void MainWndProc(unsigned message, qint64 wParam, qint64 lParam);
    void Timer1_Timer();
    void DTPicker1_Change();
    void MSHFlexGrid1_MouseUp(int button, int shift, double x, double y);

    // Refills the list of the current list mode for the picker's date.
    void ShowCurrentList();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The list the handler works in and the rights it needs, from the one rights table.
    bool commandOpen(const QString& handler, const QString& argument = {}) const;
    void buildMenus();
    void buildToolbar();
    void buildListConsole();
    void buildStatusBar();
    void route(QObject* sender, const QString& handler, const QString& argument);
    void run(const QString& handler, const QString& argument);
    void setControlEnabled(const QString& name, bool enabled);
    void ApplySkin();
    void ApplyRights();
    void disableRefused(const std::function<bool(const QString&)>& picks);
    void applyListModeEnabling();
    void styleListButtons();
    void tickSkinItem();
    void createGridSkin();
    void convertMenu();
    void layoutClient();
    void Unload();
    refdata::FormContext formContext() const;

    QWidget* client_ = nullptr;
    drawpanel::DrawPanel* pictool_ = nullptr;
    drawpanel::DrawPanel* picgl_ = nullptr;
    QWidget* picglline_ = nullptr;
    drawpanel::DrawPanel* statusBar_ = nullptr;
    QWidget* corvella_ = nullptr;  // ucCorvella1
    QLabel* labUser_ = nullptr;
    QDateEdit* picker_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    QTimer* timer_ = nullptr;
    winmsg::MessageWindow* hook_ = nullptr;
    QPointer<QObject> skinForm_;
    bool unloaded_ = false;

    QHash<QString, QWidget*> buttons_;
    QHash<QString, QAction*> items_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, std::function<void(const QString&)>> handlers_;
};

}  // namespace mainwindow
