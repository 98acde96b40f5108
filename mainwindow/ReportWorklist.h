// The report list: the reports of one day on the main window's grid.
#pragma once

#include <QDate>

#include "WorklistGrid.h"

namespace mainwindow {

// Columns of the report list that other forms rely on.
enum ReportListColumn {
    ReportColDsaNumber = 0,
    ReportColPhysician = 6,
    ReportColId = 10,
    ReportColPrinted = 11,
    ReportListColumns = 12
};

// The reports of one day, in the columns ShowReportList reads.
ListStatement reportsOfDay(const QDate& day);

// Rebuilds the grid from statement: header, one row per report, or one blank row
// with the empty mark. A failing query shows its text (title "系统错误").
void ShowReportList(grid::FlexGrid& g, const ListStatement& statement, int screenPixels = screenWidthPixels());
// Widens the DSA number, date and in-patient columns to their texts, taking the space from 诊疗建议.
void fitReportColumns(grid::FlexGrid& g);

}  // namespace mainwindow
