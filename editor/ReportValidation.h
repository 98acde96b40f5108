// The checks a report passes before it is written.
#pragma once

#include <optional>
#include <QString>

#include "ReportFields.h"

namespace editor {

struct ValidationFailure {
    QString message;
    Field field;        // the field to focus
    bool selectAll;     // a value in the wrong form: select the whole text
    bool infoView;      // the field lies in the information view
};

// The first failing check in order, or nullopt when the report may be saved.
std::optional<ValidationFailure> CheckReport(const ReportRecord& r);

}  // namespace editor
