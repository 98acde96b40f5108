// The forms of the reference data that the main window's menus open, by name.
#pragma once

#include <QString>

#include "FormBasics.h"

namespace refdata {

// True when name is one of the forms below.
bool hasForm(const QString& name);
// Shows the form modally (made on use, freed when it closes); false for an unknown name.
bool openForm(const QString& name, const FormContext& context);

}  // namespace refdata
