// Printing a previewed report and marking it printed; the openers of the preview
// and what the program registers at start.
#pragma once

#include <functional>
#include <QString>

#include "EditorHooks.h"
#include "ReportPrintSettings.h"
#include "ReportRenderer.h"

namespace printing {

enum class PrintOutcome { Printed, Cancelled, Failed };

// Prints the report on the current printer as one document. The printed flag is set
// (and the report list told) only when the job finished; a failed job is discarded
// after its message, a cancelled one changes nothing.
PrintOutcome PrintReport(ReportPrintSettings& settings, const ReportContent& content, const QString& reportId);

// Sets obligate8 = 'Y' for the report; on a database failure shows its text and returns false.
// Otherwise, while the report list shows, hands the row's printed mark to the row updater.
bool MarkReportPrinted(const QString& reportId);

// Who rewrites the report list's row (by default the editor's worklist row updater,
// which the main window sets): column 11 becomes "完成" for the row whose column 10 is the ctid.
void setPrintedRowUpdater(editor::WorklistRowUpdater updater);

// The print settings dialog: shows it modally and answers whether the user saved.
void setPrintSettingsDialog(std::function<bool()> dialog);
bool hasPrintSettingsDialog();
bool runPrintSettingsDialog();

// Opens the preview of a stored report modally; openStatus "frmmain" or "datarecord".
void ShowReportPreview(const QString& openStatus, const QString& reportId);

// True when the catalog lists at least one printer.
bool PrintersInstalled();

// The main window's print command for the selected row of the report list.
void PrintFromReportList(bool listEmpty, const QString& selectedReportId);

// Registers the preview and the printer check with the report editor.
void install();

}  // namespace printing
