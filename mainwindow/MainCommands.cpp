#include "MainCommands.h"

#include <QSet>

#include "CommandRights.h"
#include "RefdataForms.h"

namespace mainwindow {

namespace {
const MenuDef kMenus[] = {
    {"报告", "报告(&R)", false},  {"图像", "图像(&P)", false},           {"设置", "设置(&S)", false},
    {"模板", "模板(&M)", false},  {"维护", "维护(&F)", false},           {"系统", "系统(&Y)", false},
    {"popupmenut", "popupmenut", true}, {"PopmenuPic", "PopmenuPic", true},
};

const MenuItemDef kItems[] = {
    {"报告", "新建报告", "新建报告", "F2", "新建报告_Click", nullptr},
    {"报告", "查看报告m", "查看报告", "F4", "查看报告_Click", nullptr},
    {"报告", "修改报告m", "修改报告", "F3", "修改报告_Click", nullptr},
    {"报告", "删除报告m", "删除报告", "Del", "删除报告_Click", nullptr},
    {"报告", "复制报告m", "复制报告", "Ctrl+F5", "复制报告_Click", nullptr},
    {"报告", "打印报告m", "打印报告", "F8", "打印报告_Click", nullptr},

    {"图像", "图像接收", "图像接收...", "Ctrl+P", "StartReceiver", nullptr},
    {"图像", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"图像", "浏览图像m", "浏览图像", "Ctrl+W", "buttnPicview_Click", nullptr},
    {"图像", "删除图像m", "删除图像", "Ctrl+D", "DeleteStudyImages", nullptr},
    {"图像", "图文报告m", "图文报告", "Ctrl+R", "buttnPicreport_Click", nullptr},

    {"设置", "用户设置", "用户设置", "Ctrl+U", "OpenForm", "FrmJCdoctor"},
    {"设置", "科室设置", "科室设置", "Ctrl+K", "OpenForm", "FrmJCsection"},
    {"设置", "开单医师设置", "申请医师设置", "Ctrl+M", "OpenForm", "FrmJCbgdc"},
    {"设置", "支架类型设置", "支架类型设置", "Ctrl+J", "OpenForm", "FrmJCsmjs"},
    {"设置", "导管类型设置", "导管类型设置", "Ctrl+Y", "OpenForm", "FrmJCsmxl"},
    {"设置", "造影剂类型设置", "造影剂类型设置", "Ctrl+N", "OpenForm", "FrmJCzyj"},
    {"设置", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"设置", "报告项目设置", "报告项目设置", "", "OpenForm", "Frmbgxm"},
    {"设置", "系统设置", "系统设置...", "", "OpenForm", "FrmJCpz"},
    {"设置", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"设置", "打印纸张设置", "打印选项设置", "", "打印纸张设置_Click", nullptr},
    {"设置", "密码设置", "密码设置...", "", "OpenForm", "FrmPassword"},

    {"模板", "造影血管设置", "造影血管设置", "Ctrl+B", "OpenForm", "FrmMBpart"},
    {"模板", "部位分类设置", "部位分类设置", "Ctrl+L", "OpenForm", "FrmMBassort"},
    {"模板", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"模板", "模板管理", "模板管理", "", "模板管理_Click", nullptr},
    {"模板", "词库维护", "词库维护", "", "OpenForm", "Frmck"},

    {"维护", "查询报告", "查询报告", "F9", "查询报告_Click", nullptr},
    {"维护", "统计报告", "统计报告", "F12", "统计报告_Click", nullptr},
    {"维护", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"维护", "备份数据", "备份数据", "", "BackupDatabase", nullptr},
    {"维护", "还原数据", "还原数据", "", "RestoreDatabase", nullptr},
    {"维护", "清空数据", "清空数据", "", "ClearAllReports", nullptr},

    {"系统", "关于本软件", "关于本软件", "Ctrl+A", "OpenForm", "FrmAbout"},
    {"系统", "主题帮助", "主题帮助", "F1", "主题帮助_Click", nullptr},
    {"系统", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"系统", "皮肤选择", "皮肤选择", "", nullptr, nullptr},
    {"皮肤选择", "金属", "金属时代", "", "SetSkin", "1"},
    {"皮肤选择", "秋实", "山野春色", "", "SetSkin", "3"},
    {"皮肤选择", "海洋", "海洋世界", "", "SetSkin", "2"},
    {"系统", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"系统", "重新登录", "重新登录", "", "Relogin", nullptr},
    {"系统", "退出", "退出", "Ctrl+E", "ExitProgram", nullptr},

    {"popupmenut", "查看报告", "查看报告", "", "查看报告_Click", nullptr},
    {"popupmenut", "修改报告", "修改报告", "", "修改报告_Click", nullptr},
    {"popupmenut", "删除报告", "删除报告", "", "删除报告_Click", nullptr},
    {"popupmenut", "复制报告", "复制报告", "", "复制报告_Click", nullptr},
    {"popupmenut", "打印报告", "打印报告", "", "打印报告_Click", nullptr},

    {"PopmenuPic", "浏览图像", "浏览图像", "", "buttnPicview_Click", nullptr},
    {"PopmenuPic", "删除图像", "删除图像", "", "DeleteStudyImages", nullptr},
    {"PopmenuPic", "图文报告", "图文报告", "", "buttnPicreport_Click", nullptr},
};

const ButtonDef kToolbar[] = {
    {"ButtnNew", "新建报告", "新建报告_Click"},
    {"buttnview", "查看报告", "查看报告_Click"},
    {"buttnfix", "修改报告", "修改报告_Click"},
    {"ButtnDel", "删除报告", "删除报告_Click"},
    {"ButtnPrint", "打印报告", "打印报告_Click"},
    {"ButtnFind", "查询报告", "查询报告_Click"},
    {"ButtnGraph", "统计报告", "统计报告_Click"},
    {"buttnPicview", "浏览图像", "buttnPicview_Click"},
    {"ButtnPicDel", "删除图像", "DeleteStudyImages"},
    {"buttnPicreport", "图文报告", "buttnPicreport_Click"},
};

const ButtonDef kListButtons[] = {
    {"BtnList1", "报告信息管理      ", "BtnList1_Click"},
    {"BtnList2", "图像接收管理      ", "BtnList2_Click"},
};

const char* const kHandlers[] = {
    "新建报告_Click", "查看报告_Click", "修改报告_Click", "删除报告_Click", "复制报告_Click", "打印报告_Click",
    "查询报告_Click", "统计报告_Click", "主题帮助_Click", "打印纸张设置_Click", "模板管理_Click",
    "buttnPicview_Click", "DeleteStudyImages", "buttnPicreport_Click", "StartReceiver", "BackupDatabase",
    "RestoreDatabase", "ClearAllReports", "Relogin", "ExitProgram", "SetSkin", "OpenForm", "BtnList1_Click",
    "BtnList2_Click",
};

// Handlers whose work this build can do; the others wait for their forms.
const QSet<QString>& available() {
    static const QSet<QString> s{QStringLiteral("Relogin"), QStringLiteral("ExitProgram"),
                                 QStringLiteral("BtnList1_Click"), QStringLiteral("BtnList2_Click"),
                                 QStringLiteral("新建报告_Click"), QStringLiteral("查看报告_Click"),
                                 QStringLiteral("修改报告_Click"), QStringLiteral("删除报告_Click"),
                                 QStringLiteral("复制报告_Click"), QStringLiteral("buttnPicreport_Click"),
                                 QStringLiteral("StartReceiver"), QStringLiteral("BackupDatabase"),
                                 QStringLiteral("RestoreDatabase"), QStringLiteral("ClearAllReports"),
                                 QStringLiteral("主题帮助_Click"), QStringLiteral("SetSkin"),
                                 QStringLiteral("打印报告_Click"), QStringLiteral("buttnPicview_Click"),
                                 QStringLiteral("DeleteStudyImages"), QStringLiteral("打印纸张设置_Click"),
                                 QStringLiteral("查询报告_Click"), QStringLiteral("统计报告_Click"),
                                 QStringLiteral("模板管理_Click")};
    return s;
}

// Forms an "OpenForm" item can open in this build.
const QSet<QString>& availableForms() {
    static const QSet<QString> s{QStringLiteral("Frmbgxm")};
    return s;
}

}  // namespace

std::span<const MenuDef> mainMenus() { return kMenus; }
std::span<const MenuItemDef> mainMenuItems() { return kItems; }
std::span<const ButtonDef> toolbarButtons() { return kToolbar; }
std::span<const ButtonDef> listButtons() { return kListButtons; }
std::span<const char* const> commandHandlers() { return kHandlers; }

bool handlerAvailable(const QString& handler, const QString& argument) {
    if (handler == QLatin1String("OpenForm")) return availableForms().contains(argument) || refdata::hasForm(argument);
    return available().contains(handler);
}

namespace {
// The handler and argument a menu item or button runs.
std::pair<QString, QString> commandOfControl(const QString& control) {
    for (const MenuItemDef& it : kItems)
        if (it.name && it.handler && control == QString::fromUtf8(it.name))
            return {QString::fromUtf8(it.handler), QString::fromUtf8(it.argument ? it.argument : "")};
    for (const ButtonDef& b : kToolbar)
        if (control == QString::fromUtf8(b.name)) return {QString::fromUtf8(b.handler), QString()};
    return {};
}

CommandGate gateOfControl(const QString& control) {
    const auto [handler, argument] = commandOfControl(control);
    return gateOfCommand(handler, argument);
}
}  // namespace

bool switchedByListMode(const QString& control) { return gateOfControl(control).list != ListGate::Any; }

bool commandAllowed(const QString& control, int listMode, const std::array<bool, 8>& rights) {
    const CommandGate gate = gateOfControl(control);
    if (gate.list == ListGate::Reports && listMode == 2) return false;
    if (gate.list == ListGate::Received && listMode != 2) return false;
    for (int r : gate.rights)
        if (!rights[r]) return false;
    return true;
}

}  // namespace mainwindow
