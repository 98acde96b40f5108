// What the query, statistics and grid print forms share: their push buttons and the
// grid skin they attach to.
#pragma once

#include <functional>
#include <initializer_list>
#include <QString>

class QObject;
class QWidget;

namespace query {

// A Brissel push button with its name, caption, access key and tip text. A toolbar
// button shows the picture of its command above its caption.
QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key = {},
                    const QString& tip = {}, const QString& command = {});

// A toolbar button: name, caption, access key, tip text and the command of its picture.
struct ToolButton {
    const char* name;
    const char* caption;
    const char* key;
    const char* tip;
    const char* icon;
};
// Puts the buttons side by side on a toolbar panel of the given height and runs
// handler(name) on each button's click.
void addToolbarButtons(QWidget* pictool, std::initializer_list<ToolButton> buttons, int height,
                       const std::function<void(const QString& name)>& handler);

// The colours of a dialog's push buttons from the skin palette: caption colours and
// hot text and picture colours (the grid print settings and related-reports dialogs).
void applyDialogButtonColors(QWidget* button);

// The shared grid skin: attaches a form's grids and detaches them (nothing without a skin).
void attachGridSkin(QObject* skin, QObject* form);
void detachGridSkin(QObject* skin, QObject* form);

// Shows a message under "提示" with the information icon, or under a title with the critical icon.
void notice(const QString& text);
void failure(const QString& text, const QString& title);

}  // namespace query
