// The system settings dialog: hospital name, machine name, editor layout flag.
#pragma once

#include "SmallDialog.h"

class QCheckBox;
class QLineEdit;

namespace refdata {

class FrmJCpz : public SmallDialog {
    Q_OBJECT
public:
    explicit FrmJCpz(QWidget* parent = nullptr);

    QLineEdit* Text1() const { return text1_; }
    QLineEdit* Text2() const { return text2_; }
    QCheckBox* Checkkz() const { return checkkz_; }

    void LoadSettings();
    void ButtnSave_Click();

private:
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QCheckBox* checkkz_ = nullptr;
};

}  // namespace refdata
