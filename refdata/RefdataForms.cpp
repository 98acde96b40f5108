#include "RefdataForms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include "DictionaryForm.h"
#include "FrmAbout.h"
#include "FrmJCpz.h"
#include "FrmMBmanager.h"
#include "FrmPassword.h"
#include "dialogs/MessageBox.h"

namespace refdata {

namespace {
const QSet<QString>& dictionaryForms() {
    static const QSet<QString> s{QStringLiteral("FrmJCdoctor"), QStringLiteral("FrmJCsection"),
                                 QStringLiteral("FrmJCsmjs"),   QStringLiteral("FrmJCsmxl"),
                                 QStringLiteral("FrmJCzyj"),    QStringLiteral("FrmJCbgdc"),
                                 QStringLiteral("Frmck"),       QStringLiteral("FrmMBpart"),
                                 QStringLiteral("FrmMBassort")};
    return s;
}

void showCentred(QWidget* form) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    dialogs::runModalWindow(form);
}
}  // namespace

bool hasForm(const QString& name) {
    return dictionaryForms().contains(name) || name == QLatin1String("FrmJCpz") || name == QLatin1String("FrmMBmanager") ||
           name == QLatin1String("FrmPassword") || name == QLatin1String("FrmAbout");
}

bool openForm(const QString& name, const FormContext& context) {
    if (dictionaryForms().contains(name)) {
        const auto form = makeDictionaryForm(name, context);
        showCentred(form.get());
    } else if (name == QLatin1String("FrmJCpz")) {
        FrmJCpz form;
        showCentred(&form);
    } else if (name == QLatin1String("FrmPassword")) {
        FrmPassword form;
        showCentred(&form);
    } else if (name == QLatin1String("FrmMBmanager")) {
        FrmMBmanager form(context);
        form.Form_Load();
        showCentred(&form);
    } else if (name == QLatin1String("FrmAbout")) {
        FrmAbout form;
        showCentred(&form);
    } else {
        return false;
    }
    return true;
}

}  // namespace refdata
