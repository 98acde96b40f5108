#include "FrmPassword.h"

#include <QLineEdit>

#include "Mmain.h"
#include "UserAccounts.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"

namespace refdata {

FrmPassword::FrmPassword(QWidget* parent)
    : SmallDialog(QStringLiteral("FrmPassword"), QStringLiteral("密码设置"), {4815, 2910}, {120, 120, 4575, 1980},
                  parent) {
    const char* labels[] = {"原密码：", "新密码：", "确认密码："};
    QLineEdit** edits[] = {&text1_, &text2_, &text3_};
    for (int i = 0; i < 3; ++i) {
        addLabel(QStringLiteral("Label%1").arg(i + 1), QString::fromUtf8(labels[i]), 240, 345 + 480 * i);
        auto* e = new QLineEdit(Picdata());
        e->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        e->setEchoMode(QLineEdit::Password);
        e->setGeometry(tw(1440), tw(270 + 480 * i), tw(2880), tw(360));
        *edits[i] = e;
    }
    setTabOrder(text1_, text2_);
    setTabOrder(text2_, text3_);
    addButton(QStringLiteral("ButtnSave"), QStringLiteral("保 存"), QStringLiteral("S"), 2175, [this] { ButtnSave_Click(); });
    addButton(QStringLiteral("ButtnQuit"), QStringLiteral("退 出"), QStringLiteral("Q"), 3450, [this] { close(); });
}

void FrmPassword::ButtnSave_Click() {
    auto box = [](const QString& text, const char* title) {
        dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, QString::fromUtf8(title));
    };
    const PasswordResult r = changePassword(foundation::CurrentUserId, text1_->text(), text2_->text(), text3_->text());
    switch (r.outcome) {
    case PasswordOutcome::Mismatch:
        box(QStringLiteral("两次输入的新密码不一致，请从新输入"), "错误");
        text2_->clear();
        text3_->clear();
        text2_->setFocus();
        return;
    case PasswordOutcome::WrongOld:
        box(QStringLiteral("输入的原密码不正确，请重新输入"), "错误");
        text1_->setFocus();
        return;
    case PasswordOutcome::ReadFailed:
    case PasswordOutcome::UpdateFailed: box(r.errorText, "系统错误"); return;
    case PasswordOutcome::Changed: close(); return;
    }
}

}  // namespace refdata
