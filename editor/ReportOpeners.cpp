#include "ReportOpeners.h"

#include "DataRecord.h"
#include "dialogs/MessageBox.h"

namespace editor {

namespace {
void show(DataRecord& form) {
    form.refresh();
    dialogs::runModalWindow(&form);
}
}  // namespace

void LoadReportIntoEditor(const QString& ctid, OpenProfile profile) {
    DataRecord form;
    if (LoadReportIntoEditor(ctid, profile, form.session())) show(form);
}

void NewReport() {
    DataRecord form;
    if (NewBlankReport(form.session())) show(form);
}

void NewReportFromStudy(qint64 patientUid) {
    DataRecord form;
    if (NewReportFromStudy(patientUid, form.session())) show(form);
}

bool LoadReportIntoOpenEditor(const QString& ctid, OpenProfile profile) {
    DataRecord* form = DataRecord::current();
    if (!form || !LoadReportIntoEditor(ctid, profile, form->session())) return false;
    form->refresh();
    if (DataRecord::hooks().clearViewer) DataRecord::hooks().clearViewer(*form);
    return true;
}

}  // namespace editor
