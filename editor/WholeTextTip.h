// A line edit too narrow for its text offers the whole text as its tip on hover.
#pragma once

class QLineEdit;

namespace editor {

// True when field shows all of its text at once, with nothing scrolled out of sight.
bool showsWholeText(const QLineEdit& field);

// From now on field's tip is its whole text while the text does not fit and empty while
// it does, following every change of the text, size, font or style. Disabled fields
// show it too.
void tipWholeTextWhenCut(QLineEdit* field);

}  // namespace editor
