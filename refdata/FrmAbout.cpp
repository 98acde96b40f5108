#include "FrmAbout.h"

namespace refdata {

FrmAbout::FrmAbout(QWidget* parent)
    : SmallDialog(QStringLiteral("FrmAbout"), QStringLiteral("关于本软件"), {4815, 2340}, {120, 120, 4575, 1500},
                  parent) {
    QWidget* name = addLabel(QStringLiteral("Label1"), QStringLiteral("Vastrel"), 480, 240);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2);
    name->setFont(big);
    name->adjustSize();
    addLabel(QStringLiteral("Label2"), QStringLiteral("版  本： V4.0"), 480, 1020);
    addButton(QStringLiteral("ButtnSave"), QStringLiteral("关 闭"), QStringLiteral("C"), 3450, [this] { close(); });
}

}  // namespace refdata
