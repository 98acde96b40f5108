#include "ListField.h"

#include <utility>
#include <QKeyEvent>
#include <QLineEdit>

namespace editor {

ListField::ListField(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // QComboBox also announces its line edit's finished text when it equals an item.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!finishingEdit_) emit listChosen(index);
    });
}

void ListField::focusOutEvent(QFocusEvent* event) {
    const bool was = std::exchange(finishingEdit_, true);
    QComboBox::focusOutEvent(event);
    finishingEdit_ = was;
}

void ListField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool was = std::exchange(finishingEdit_, finishingEdit_ || enter);
    QComboBox::keyPressEvent(event);
    finishingEdit_ = was;
}

}  // namespace editor
