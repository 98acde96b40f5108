#include "TemplateExchange.h"

#include "DataRecord.h"
#include "FrmMBmanager.h"
#include "dialogs/MessageBox.h"

namespace refdata {

using editor::Field;

namespace {
// The editor's information view, through its own command (which keeps what was typed).
void showInformationView(editor::DataRecord& d) {
    if (QWidget* info = d.findChild<QWidget*>(QStringLiteral("Buttninfo"))) QMetaObject::invokeMethod(info, "Click");
}
}  // namespace

void LoadTemplate(editor::DataRecord& d, const FormContext& context) {
    if (!d.fieldWidget(Field::Text1)->isEnabled()) {
        dialogs::messageBox(QStringLiteral("请在可编辑状态载入模板"), dialogs::Icon::Information, dialogs::Buttons::Ok,
                            QStringLiteral("提示"));
        return;
    }
    showInformationView(d);
    FrmMBmanager manager(context);
    manager.Form_Load();
    manager.setOpenStatus(QStringLiteral("load"));
    manager.setLoadReceiver([&d](const TemplateTexts& t) {
        const TemplateTexts now = appendTemplate(
            {d.fieldText(Field::Combopart), d.fieldText(Field::Text14), d.fieldText(Field::Text15),
             d.fieldText(Field::Text16)},
            t);
        d.setFieldText(Field::Combopart, now.vessel);
        d.setFieldText(Field::Text14, now.name);
        d.setFieldText(Field::Text15, now.signs);
        d.setFieldText(Field::Text16, now.opinion);
    });
    dialogs::runModalWindow(&manager);
}

void SaveAsTemplate(editor::DataRecord& d, const FormContext& context) {
    showInformationView(d);
    FrmMBmanager manager(context);
    manager.Form_Load();
    manager.setTexts(d.fieldText(Field::Text14), d.fieldText(Field::Text15), d.fieldText(Field::Text16));
    manager.setSavebj(QStringLiteral("insert"));
    manager.setOpenStatus(QString());
    dialogs::runModalWindow(&manager);
}

}  // namespace refdata
