// Filling the editor: a stored report with its pictures, a received study, or a
// blank new report; each with the opener's state and members.
#pragma once

#include <optional>
#include <QString>

#include "ReportSession.h"

namespace editor {

enum class OpenProfile {
    View,         // main window "查看报告": read-only, list kept in step
    QueryView,    // query form's view command: read-only, list untouched
    Modify,       // main window "修改报告": editing, update
    Copy,         // main window "复制报告": editing, insert, today and the current user
    StudyReport,  // "图文报告" on a study with a report: read-only, picture view
    RelatedView,  // related-reports view command on the open editor
    RelatedCopy,  // related-reports copy command on the open editor
};

// Reads report ctid into the session: fields, sources, picture files and flags,
// study root, then the profile's state and members. False after a message when the
// row cannot be read or the user may not open it so; nothing is touched then.
bool LoadReportIntoEditor(const QString& ctid, OpenProfile profile, ReportSession& s);

// The age of a received study ("045Y", "002W", "45") as field text and unit;
// nullopt leaves the field as it was.
struct DicomAge {
    std::optional<QString> value;
    std::optional<QString> unit;
};
DicomAge convertDicomAge(const QString& age);
// The same age as one text, number and unit as the editor shows them ("065Y" gives
// "65岁"); a text without a number stays as received.
QString dicomAgeText(const QString& age);

// Fills the session from the Patient and Study rows of a received study and sets it
// up as a new report of that study. False after a message when the rows cannot be read.
bool NewReportFromStudy(qint64 patientUid, ReportSession& s);

// The main window's new report: flags cleared, load defaults kept, editing, insert.
bool NewBlankReport(ReportSession& s);

}  // namespace editor
