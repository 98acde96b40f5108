// Shared tooltip of the push buttons: registration count, per-button text on request.
#include "ButtonToolTip.h"

#include <QHelpEvent>
#include <QToolTip>

namespace brissel {

namespace {
// One tooltip and one count per thread, so a button must be removed on the thread that added it.
thread_local SharedToolTip* t_toolTip = nullptr;
thread_local int t_users = 0;
}  // namespace

SharedToolTip* SharedToolTip::current() { return t_toolTip; }

int SharedToolTip::users() { return t_users; }

void SharedToolTip::addButton(QWidget* button, std::function<QString()> tipText) {
    ++t_users;
    if (!t_toolTip) t_toolTip = new SharedToolTip;
    // Inserting a known button replaces its text function while the count still rises;
    // ToolTipRegistration avoids this by registering once.
    t_toolTip->buttons_.insert(button, std::move(tipText));
    button->installEventFilter(t_toolTip);
}

void SharedToolTip::removeButton(QWidget* button) {
    if (t_users > 0) --t_users;
    if (!t_toolTip) return;
    // The button is used here, so it must still exist when its registration is destroyed.
    button->removeEventFilter(t_toolTip);
    t_toolTip->buttons_.remove(button);
    if (t_users == 0) {
        QToolTip::hideText();
        delete t_toolTip;
        t_toolTip = nullptr;
    }
}

bool SharedToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto it = buttons_.constFind(watched);
    if (it == buttons_.constEnd()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Calls the button's function at each request, so a changed text shows without registering
    // again.
    const QString text = it.value()();
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), text, widget, widget->rect());
    }
    // Consumes the request even for an empty text, so the widget's own tooltip handling does not
    // run.
    return true;
}

ToolTipRegistration::~ToolTipRegistration() {
    if (button_) SharedToolTip::removeButton(button_);
}

void ToolTipRegistration::create(QWidget* button, std::function<QString()> tipText) {
    if (button_) return;
    button_ = button;
    SharedToolTip::addButton(button, std::move(tipText));
}

}  // namespace brissel
