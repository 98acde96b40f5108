#include "CommandRights.h"

#include <QHash>

#include "Mmain.h"
#include "dialogs/MessageBox.h"

namespace mainwindow {

namespace {
const QHash<QString, std::vector<int>>& handlerRights() {
    static const QHash<QString, std::vector<int>> h{
        {QStringLiteral("新建报告_Click"), {1}},     {QStringLiteral("修改报告_Click"), {1}},
        {QStringLiteral("删除报告_Click"), {1}},     {QStringLiteral("复制报告_Click"), {1}},
        {QStringLiteral("查看报告_Click"), {0}},     {QStringLiteral("打印报告_Click"), {0}},
        {QStringLiteral("打印纸张设置_Click"), {0}}, {QStringLiteral("buttnPicview_Click"), {3}},
        {QStringLiteral("DeleteStudyImages"), {3}},  {QStringLiteral("buttnPicreport_Click"), {1, 3}},
        {QStringLiteral("查询报告_Click"), {6}},     {QStringLiteral("统计报告_Click"), {6}},
        {QStringLiteral("模板管理_Click"), {5}},     {QStringLiteral("BackupDatabase"), {7}},
        {QStringLiteral("RestoreDatabase"), {7}},    {QStringLiteral("ClearAllReports"), {7}},
    };
    return h;
}

// Forms opened from the settings and template menus.
const QHash<QString, std::vector<int>>& formRights() {
    static const QHash<QString, std::vector<int>> f{
        {QStringLiteral("FrmJCdoctor"), {4}}, {QStringLiteral("FrmJCsection"), {4}}, {QStringLiteral("FrmJCbgdc"), {4}},
        {QStringLiteral("FrmJCsmjs"), {4}},   {QStringLiteral("FrmJCsmxl"), {4}},    {QStringLiteral("FrmJCzyj"), {4}},
        {QStringLiteral("Frmbgxm"), {4}},     {QStringLiteral("FrmJCpz"), {4}},      {QStringLiteral("FrmMBpart"), {4}},
        {QStringLiteral("FrmMBassort"), {4}}, {QStringLiteral("Frmck"), {5}},
    };
    return f;
}
}  // namespace

std::vector<int> rightsOfCommand(const QString& handler, const QString& argument) {
    if (handler == QLatin1String("OpenForm")) return formRights().value(argument);
    return handlerRights().value(handler);
}

bool commandRightsHeld(const QString& handler, const QString& argument, const std::array<bool, 8>& rights) {
    for (int r : rightsOfCommand(handler, argument))
        if (!rights[r]) return false;
    return true;
}

bool checkCommandRight(const QString& handler, const QString& argument) {
    if (commandRightsHeld(handler, argument, foundation::UserRights)) return true;
    dialogs::messageBox(kNoRightText, dialogs::Icon::Information, dialogs::Buttons::Ok, QStringLiteral("提示"));
    return false;
}

}  // namespace mainwindow
