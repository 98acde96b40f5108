// The one tooltip shared by every button of the user-interface thread.
#pragma once

#include <functional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace brissel {

// Exists while at least one button is registered; shows the tip text that the
// registered button hands over at each request, and no tip for an empty text.
class SharedToolTip : public QObject {
public:
    // The shared tooltip of this thread, or nullptr when no button is registered.
    static SharedToolTip* current();
    // Number of registered buttons of this thread.
    static int users();

    // Registers a button whose tip text is read anew at each request.
    static void addButton(QWidget* button, std::function<QString()> tipText);
    // Undoes addButton; the last registered button takes the shared tooltip with it.
    static void removeButton(QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SharedToolTip() = default;
    QHash<QObject*, std::function<QString()>> buttons_;
};

// A button's registration with the shared tooltip; idempotent, undone on destruction.
class ToolTipRegistration {
public:
    ToolTipRegistration() = default;
    ToolTipRegistration(const ToolTipRegistration&) = delete;
    ToolTipRegistration& operator=(const ToolTipRegistration&) = delete;
    ~ToolTipRegistration();

    void create(QWidget* button, std::function<QString()> tipText);
    bool registered() const { return button_ != nullptr; }

private:
    QWidget* button_ = nullptr;
};

}  // namespace brissel
