// The two fixed colourings of a Brissel button from the skin palette.
#pragma once

class QObject;

namespace foundation {

void applyToolbarButtonScheme(QObject* button);
void applyDialogButtonScheme(QObject* button);

}  // namespace foundation
