// The About box: the product name and its version.
#pragma once

#include "SmallDialog.h"

namespace refdata {

class FrmAbout : public SmallDialog {
    Q_OBJECT
public:
    explicit FrmAbout(QWidget* parent = nullptr);
};

}  // namespace refdata
