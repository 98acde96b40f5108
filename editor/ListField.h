// An editable list of the report editor: typed text stays exactly as typed, and only a
// choice from the list counts as one.
#pragma once

#include <QComboBox>

namespace editor {

class ListField : public QComboBox {
    Q_OBJECT
public:
    // Editable, inserts nothing into its list, completes nothing.
    explicit ListField(QWidget* parent = nullptr);

signals:
    // An item was chosen from the list (the drop-down, the arrow keys, the wheel). Not
    // raised when the typed text merely equals an item as the field loses the focus or
    // takes Enter.
    void listChosen(int index);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool finishingEdit_ = false;
};

}  // namespace editor
