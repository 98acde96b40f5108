/*
 * Shows message boxes and runs modal windows, with a hook in front of each: an installed answerer
 * or runner takes the call, and only without one does a Qt event loop block the caller. The hooks
 * and the list of recorded messages are process-wide and have no lock, so they belong to the GUI
 * thread like the widgets themselves.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "StandardDialogs.h"

namespace dialogs {

namespace {
// These three are local statics, built at first use, so a hook can be set during static
// initialisation in any order.
Answerer& answerer() {
    static Answerer a;
    return a;
}
ModalRunner& runner() {
    static ModalRunner r;
    return r;
}
QList<MessageRecord>& shown() {
    static QList<MessageRecord> s;
    return s;
}

// Used when exec() returns none of the buttons messageBox maps. The default branch serves the
// three sets that have a Cancel button.
Answer defaultAnswer(Buttons b) {
    switch (b) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Cancel;
    }
}
}  // namespace

Answer messageBox(const QString& text, Icon icon, Buttons buttons, const QString& title,
                  std::optional<Answer> defaultButton) {
    const QString shownTitle = title.isEmpty() ? QApplication::applicationName() : title;
    MessageRecord rec{text, icon, buttons, shownTitle, defaultButton};
    if (answerer()) {
        // Recorded before the answerer runs, so boxes it opens in turn are listed after this one.
        shown().append(rec);
        return answerer()(rec);
    }
    QMessageBox box;
    box.setWindowTitle(shownTitle);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case Buttons::Ok: sb = QMessageBox::Ok; break;
    case Buttons::OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(sb);
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"},
        {QMessageBox::No, "否"}, {QMessageBox::Retry, "重试"}};
    // button() gives null for a button the box lacks, so one table serves every set.
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* b = box.button(button)) b->setText(QString::fromUtf8(caption));
    // A default the box has no button for is ignored: Retry on a Yes/No box leaves the choice to
    // Qt.
    if (defaultButton) {
        const std::pair<Answer, QMessageBox::StandardButton> standard[] = {
            {Answer::Ok, QMessageBox::Ok}, {Answer::Cancel, QMessageBox::Cancel}, {Answer::Yes, QMessageBox::Yes},
            {Answer::No, QMessageBox::No}, {Answer::Retry, QMessageBox::Retry}};
        for (const auto& [answer, button] : standard)
            if (answer == *defaultButton && box.button(button)) box.setDefaultButton(button);
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return defaultAnswer(buttons);
    }
}

int runModal(QDialog* dialog) {
    // Done before the runner is asked, so a runner gets the file dialog prepared in the same way.
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) showInUsersLocale(files);
    if (runner()) return runner()(dialog);
    return dialog->exec();
}

// Blocks in a local event loop that ends when the window is hidden or destroyed. A runner's result
// is dropped, as a plain window has none.
void runModalWindow(QWidget* window) {
    if (runner()) {
        runner()(window);
        return;
    }
    // Turns null if the window is destroyed while the loop runs; the filter is then not removed
    // from a dead object.
    QPointer<QWidget> w(window);
    window->setWindowModality(Qt::ApplicationModal);
    // Closing must only hide the window, so the caller can still read it after the return. The
    // attribute is not restored.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    struct CloseWatcher : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            // Closing a visible window hides it, so this one event covers both close() and hide().
            // Returning false lets the window handle the event as usual.
            if (e->type() == QEvent::Hide) loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    window->installEventFilter(&watcher);
    window->show();
    loop.exec();
    if (w) w->removeEventFilter(&watcher);
}

// An empty answerer brings the real boxes back. Either way the record starts afresh, so messages
// not yet taken are lost.
void setAnswerer(Answerer a) {
    answerer() = std::move(a);
    shown().clear();
}

// An empty runner restores the blocking behaviour.
void setModalRunner(ModalRunner r) { runner() = std::move(r); }

QList<MessageRecord> takeShownMessages() {
    QList<MessageRecord> s = shown();
    shown().clear();
    return s;
}

}  // namespace dialogs
