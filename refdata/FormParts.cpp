#include "FormParts.h"

#include <QWidget>

#include "component/ComponentHost.h"
#include "grid/FlexGrid.h"

namespace refdata {

QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key,
                    const QString& tip) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);
    w->setObjectName(name);
    component::setProperty(w, QStringLiteral("Caption"), caption);
    if (!key.isEmpty()) component::setProperty(w, QStringLiteral("Keys"), key);
    if (!tip.isEmpty()) component::setProperty(w, QStringLiteral("TipText"), tip);
    return w;
}

int tw(int twips) { return grid::twipsToPixels(twips); }

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setButtonEnabled(QWidget* button, bool enabled) {
    if (!component::setProperty(button, QStringLiteral("Enabled"), enabled)) button->setEnabled(enabled);
}

bool buttonEnabled(const QWidget* button) {
    const QVariant v = component::property(button, QStringLiteral("Enabled"));
    return v.isValid() ? v.toBool() : button->isEnabled();
}

void onClick(QWidget* button, QObject* context, std::function<void()> handler) {
    component::connectEvent(button, QStringLiteral("Click"), context,
                            [handler = std::move(handler)](QVariantList&) { handler(); });
}

}  // namespace refdata
