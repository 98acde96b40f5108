// Pieces every form of the reference data shares: what the main window hands over
// (the grid skin, the toolbar pictures), the push buttons, twips and background colours.
#pragma once

#include <functional>
#include <QColor>
#include <QImage>
#include <QString>

class QObject;
class QWidget;

namespace refdata {

// What the main window gives a form it opens.
struct FormContext {
    QObject* sharedSkin = nullptr;  // SharedSkinForm, or nullptr
    // The picture of a toolbar command ("new", "modify", "delete", "save", "quit") at a size.
    std::function<QImage(const QString& command, int size)> icon;
};

// A Brissel push button (an empty place holder when the library is missing).
QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key = {},
                    const QString& tip = {});
// Pixels of a length in twips.
int tw(int twips);
void setBackground(QWidget* w, const QColor& c);
// Sets or reads the Enabled of a Brissel button (or of a plain widget).
void setButtonEnabled(QWidget* button, bool enabled);
bool buttonEnabled(const QWidget* button);
// Runs handler on the button's Click event.
void onClick(QWidget* button, QObject* context, std::function<void()> handler);

}  // namespace refdata
