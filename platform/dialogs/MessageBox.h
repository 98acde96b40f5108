// The one routine for message boxes and the one runner for modal dialogs.
// Tests install an answerer so forms run offscreen without blocking.
#pragma once

#include <functional>
#include <optional>
#include <QString>

class QDialog;
class QWidget;

namespace dialogs {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct MessageRecord {
    QString text;
    Icon icon;
    Buttons buttons;
    QString title;  // as shown: an empty title becomes the program's title
    std::optional<Answer> defaultButton{};  // unset: the box's own (the first of its buttons)
};

// Shows a message box and returns the button pressed. Closing the box counts as
// Cancel (or No for Yes/No, Ok for a lone Ok). defaultButton is the button Enter
// presses (a question that destroys data defaults to No or Cancel).
Answer messageBox(const QString& text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                  const QString& title = QString(), std::optional<Answer> defaultButton = std::nullopt);

// Runs a dialog modally; returns its result code (QDialog::Accepted or Rejected). A file
// dialog shows its sizes and dates in the users' locale.
int runModal(QDialog* dialog);
// Runs any widget as a modal window (a form shown modally) until it closes.
void runModalWindow(QWidget* window);

// Test hooks. With an answerer set, no box is shown: the answerer decides.
using Answerer = std::function<Answer(const MessageRecord&)>;
void setAnswerer(Answerer answerer);
// With a runner set, runModal and runModalWindow call it instead of blocking.
using ModalRunner = std::function<int(QWidget*)>;
void setModalRunner(ModalRunner runner);

// Every box shown since the last call (kept while an answerer is set).
QList<MessageRecord> takeShownMessages();

}  // namespace dialogs
