// What the editor hands to the main window and to the print preview: the worklist
// row to rewrite after a save or delete, the printer check and the preview itself.
#pragma once

#include <functional>
#include <map>
#include <QString>

namespace editor {

// One row of the main window's worklist to write after a save or delete.
struct WorklistRowUpdate {
    enum class Action {
        Append,   // list 1: add the row (it takes the place of the blank row of an empty list)
        Rewrite,  // write the given cells into the row found by key
        Remove,   // list 1: remove the row found by key (the list becomes empty after its last row)
    };
    Action action = Action::Rewrite;
    int listMode = 1;               // 1 report list, 2 received-study list
    QString key;                    // list 1: the report's ctid (column 10); list 2: the PatientUID (column 0)
    std::map<int, QString> cells;   // column -> text; other columns keep their contents
};
using WorklistRowUpdater = std::function<void(const WorklistRowUpdate&)>;

// Set by the main window; the editor calls it after each save and delete that changes its list.
void setWorklistRowUpdater(WorklistRowUpdater updater);
void updateWorklistRow(const WorklistRowUpdate& update);

// Printing: whether a printer is installed (default: yes, the PDF printer always is)
// and the preview of the stored report with the given ctid (default: none yet).
void setPrinterCheck(std::function<bool()> check);
void setPrintPreview(std::function<void(const QString& reportId)> preview);
bool printersInstalled();
bool hasPrintPreview();
void showPrintPreview(const QString& reportId);

}  // namespace editor
