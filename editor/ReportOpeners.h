// The ways other windows open the report editor. Each creates the editor, fills it,
// sets its state and members, and shows it modally; it returns when the editor closed
// (or at once, after its message, when the report cannot be opened).
#pragma once

#include <QString>

#include "ReportLoader.h"

namespace editor {

class DataRecord;

// A stored report by its ctid: "查看报告" (View), "修改报告" (Modify), "复制报告" (Copy),
// "图文报告" on a study with a report (StudyReport), the query form's view (QueryView).
void LoadReportIntoEditor(const QString& ctid, OpenProfile profile);
// "新建报告": a blank report.
void NewReport();
// "图文报告" on a study without a report: a new report filled from Patient and Study.
void NewReportFromStudy(qint64 patientUid);
// The related-reports window's view and copy commands on the open editor.
bool LoadReportIntoOpenEditor(const QString& ctid, OpenProfile profile);

}  // namespace editor
