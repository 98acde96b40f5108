#include "SmallDialog.h"

#include <QLabel>

#include "Chrome.h"
#include "Mmain.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"

namespace refdata {

using namespace foundation;

SmallDialog::SmallDialog(const QString& name, const QString& caption, QSize client, QRect picdata, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(name);
    setWindowTitle(caption);
    setFixedSize(tw(client.width()), tw(client.height()));
    picdata_ = new drawpanel::DrawPanel(this);
    picdata_->setObjectName(QStringLiteral("Picdata"));
    picdata_->setGeometry(tw(picdata.x()), tw(picdata.y()), tw(picdata.width()), tw(picdata.height()));
    buttonTop_ = picdata.bottom() + 1 + 120;
    ApplySkin();
    // The frame follows the panel's size (a hidden dialog gets it when it is shown).
    connect(picdata_, &drawpanel::DrawPanel::Resize, this, [this] {
        picdata_->Cls();
        DrawDataFrame(*picdata_);
    });
}

QWidget* SmallDialog::button(const QString& name) const { return findChild<QWidget*>(name); }

QWidget* SmallDialog::addButton(const QString& name, const QString& caption, const QString& key, int left,
                                std::function<void()> handler) {
    QWidget* b = makeButton(this, name, caption, key);
    b->setGeometry(tw(left), tw(buttonTop_), tw(1095), tw(405));
    component::setProperty(b, QStringLiteral("Persent"), 0);
    component::setProperty(b, QStringLiteral("BorderStyleOut"), 1);
    applyDialogButtonScheme(b);
    onClick(b, this, std::move(handler));
    return b;
}

QWidget* SmallDialog::addLabel(const QString& name, const QString& text, int left, int top) {
    auto* l = new QLabel(text, picdata_);
    l->setObjectName(name);
    l->move(tw(left), tw(top));
    l->adjustSize();
    return l;
}

// The form in PanelBackColor, the data panel white with its frame (buttons take their colours when added).
void SmallDialog::ApplySkin() {
    setBackground(this, colorOf(SkinPalette[PanelBackColor]));
    picdata_->setBackColor(Qt::white);
    DrawDataFrame(*picdata_);
}

}  // namespace refdata
