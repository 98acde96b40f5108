// The small fixed dialogs (system settings, password, About): the form in the panel
// colour, a white data panel with its frame, and dialog buttons below it.
#pragma once

#include <QWidget>

#include "FormBasics.h"

namespace drawpanel {
class DrawPanel;
}

namespace refdata {

class SmallDialog : public QWidget {
    Q_OBJECT
public:
    drawpanel::DrawPanel* Picdata() const { return picdata_; }
    QWidget* button(const QString& name) const;

protected:
    // Client size and the data panel's place, in twips.
    SmallDialog(const QString& name, const QString& caption, QSize client, QRect picdata, QWidget* parent);
    // A dialog button below the data panel; its Click runs handler.
    QWidget* addButton(const QString& name, const QString& caption, const QString& key, int left,
                       std::function<void()> handler);
    // A label on the data panel at (left, top) twips.
    QWidget* addLabel(const QString& name, const QString& text, int left, int top);

private:
    void ApplySkin();

    drawpanel::DrawPanel* picdata_ = nullptr;
    int buttonTop_ = 0;
};

}  // namespace refdata
