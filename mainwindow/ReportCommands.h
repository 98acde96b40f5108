// The report commands of the main window: new, view, modify, copy and delete on the
// report list, the report from a received study, and the list rows the editor rewrites.
#pragma once

#include <QDate>
#include <QString>

class QDateEdit;

namespace grid {
class FlexGrid;
}
namespace editor {
struct WorklistRowUpdate;
enum class OpenProfile;
}  // namespace editor

namespace mainwindow {

// "新建报告": moves the report list to today when it shows another day, then opens
// the editor on a new report. Refused without right 1; nothing outside the report list.
void NewReportCommand(grid::FlexGrid& g, QDateEdit& picker);
// "查看报告" (View, right 0), "修改报告" (Modify), "复制报告" (Copy, right 1): opens the
// selected report of the report list. An empty list is refused with its message.
void OpenReportCommand(const grid::FlexGrid& g, editor::OpenProfile profile);
// "删除报告": checks right 1 and the owner, asks, then deletes the selected report and
// releases its study in one transaction, and removes its row.
void DeleteReportCommand(grid::FlexGrid& g);
// "图文报告": a new report from a "新" study, the stored report of a "完成" one. Needs
// rights 1 and 3 and a study selected in the received-study list.
void ReportFromStudyCommand(const grid::FlexGrid& g);

// Removes a row of the report list; removing its only report leaves the blank row and
// the empty mark.
void removeReportRow(grid::FlexGrid& g, int row);
// The row of the report list whose key (column 10) is ctid, or -1.
int findReportRow(const grid::FlexGrid& g, const QString& ctid);
// The row of the received-study list whose PatientUID (column 0) is uid, or -1.
int findStudyRow(const grid::FlexGrid& g, const QString& uid);

// Writes an editor's row update into the list shown (listMode: the report list or the
// received-study list). Rows are found by their key, never by the current row; a new
// report is added (whatever day the list shows) and becomes the selected row; an update
// for the other list or an unknown key changes nothing.
void applyRowUpdate(grid::FlexGrid& g, int listMode, const editor::WorklistRowUpdate& u);

// Hands the editor the main window's row updater and the study-tree builder.
void installEditorHooks();

}  // namespace mainwindow
