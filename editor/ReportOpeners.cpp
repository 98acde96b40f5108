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
    if (!form) return false;
    // A report with input of its own is offered for saving first, as closing the editor
    // does; the value that found the related reports alone is no such input.
    if (form->session().isEnabled(Button::ButtnSave) && form->holdsUnsavedInput() &&
        dialogs::messageBox(QStringLiteral("报告未保存，是否保存？"), dialogs::Icon::Information,
                            dialogs::Buttons::YesNo, QStringLiteral("提示")) == dialogs::Answer::Yes &&
        !form->ButtnSave_Click())
        return false;
    if (!LoadReportIntoEditor(ctid, profile, form->session())) return false;
    form->refresh();
    if (DataRecord::hooks().clearViewer) DataRecord::hooks().clearViewer(*form);
    return true;
}

}  // namespace editor
