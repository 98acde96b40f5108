#include "FrmJCpz.h"

#include <QCheckBox>
#include <QLineEdit>

#include "SystemSettings.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"
#include "ini/SettingText.h"

namespace refdata {

FrmJCpz::FrmJCpz(QWidget* parent)
    : SmallDialog(QStringLiteral("FrmJCpz"), QStringLiteral("系统设置"), {5535, 2925}, {120, 120, 5295, 1995}, parent) {
    addLabel(QStringLiteral("Label1"), QStringLiteral("医院名称："), 240, 345);
    addLabel(QStringLiteral("Label2"), QStringLiteral("机器名称："), 240, 825);
    text1_ = new QLineEdit(Picdata());
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(tw(1320), tw(270), tw(3735), tw(360));
    text1_->setValidator(new ini::SettingTextValidator(text1_));
    text2_ = new QLineEdit(Picdata());
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setGeometry(tw(1320), tw(750), tw(3735), tw(360));
    text2_->setValidator(new ini::SettingTextValidator(text2_));
    checkkz_ = new QCheckBox(QStringLiteral("编辑报告框适应窗口大小"), Picdata());
    checkkz_->setObjectName(QStringLiteral("Checkkz"));
    checkkz_->setGeometry(tw(1320), tw(1290), tw(3735), tw(300));
    addButton(QStringLiteral("ButtnSave"), QStringLiteral("保 存"), QStringLiteral("S"), 2895, [this] { ButtnSave_Click(); });
    addButton(QStringLiteral("ButtnQuit"), QStringLiteral("退 出"), QStringLiteral("Q"), 4170, [this] { close(); });
    LoadSettings();
}

void FrmJCpz::LoadSettings() {
    const SystemSettings s = refdata::LoadSettings();
    text1_->setText(s.hospitalName);
    text2_->setText(s.machineName);
    checkkz_->setChecked(s.fitEditor);
}

void FrmJCpz::ButtnSave_Click() {
    auto error = [](const QString& text) {
        dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
    };
    switch (SaveSettings({text1_->text(), text2_->text(), checkkz_->isChecked()})) {
    case SettingsOutcome::HospitalEmpty: return error(QStringLiteral("医院名称不能为空"));
    case SettingsOutcome::MachineEmpty: return error(QStringLiteral("机器名称不能为空"));
    case SettingsOutcome::WriteFailed: return error(QStringLiteral("系统设置不能写入设置文件options.ini,没有保存"));
    case SettingsOutcome::Saved: close(); return;
    }
}

}  // namespace refdata
