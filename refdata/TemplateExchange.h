// The report editor and the template manager: 载入模板 (F8) appends a chosen template to
// the report's fields, 设为模板 opens the manager with the report's texts as a new template.
#pragma once

#include "FormBasics.h"

namespace editor {
class DataRecord;
}

namespace refdata {

// Opens the manager to take a template into the editor (refused while the editor is read-only).
void LoadTemplate(editor::DataRecord& editor, const FormContext& context);
// Opens the manager with the editor's three narrative texts to be saved as a new template.
void SaveAsTemplate(editor::DataRecord& editor, const FormContext& context);

}  // namespace refdata
