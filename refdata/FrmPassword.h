// The password dialog: the logged-in user changes or removes their own password.
#pragma once

#include "SmallDialog.h"

class QLineEdit;

namespace refdata {

class FrmPassword : public SmallDialog {
    Q_OBJECT
public:
    explicit FrmPassword(QWidget* parent = nullptr);

    QLineEdit* Text1() const { return text1_; }
    QLineEdit* Text2() const { return text2_; }
    QLineEdit* Text3() const { return text3_; }

    void ButtnSave_Click();

private:
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
};

}  // namespace refdata
