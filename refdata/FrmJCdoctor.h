// The user form: the dictionary form over table user with the rights panel Picqx.
#pragma once

#include <array>

#include "DictionaryForm.h"

class QCheckBox;

namespace refdata {

class FrmJCdoctor : public DictionaryForm {
    Q_OBJECT
public:
    explicit FrmJCdoctor(const FormContext& context, QWidget* parent = nullptr);

    QWidget* Picqx() const { return picqx_; }
    // Checkqx1 to Checkqx8 by index 0 to 7.
    QCheckBox* Checkqx(int index) const { return checks_[index]; }

protected:
    void showExtras() override;
    void pullExtras() override;

private:
    QWidget* picqx_ = nullptr;
    std::array<QCheckBox*, 8> checks_{};
};

}  // namespace refdata
