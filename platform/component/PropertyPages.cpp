/*
 * Runs the property page dialog and supplies the conversions its number and list fields use. The
 * pages are created by ProgID and driven purely by name: each is given the selected objects,
 * reports edits through Changed, and is told to write through ApplyChanges. The Apply button's
 * enabled state is the dialog's only record of unsaved edits: an edit sets it, a complete apply
 * clears it, and both OK and Apply consult it.
 */
#include "PropertyPages.h"

#include <cmath>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace component {

QStringList propertyPagesOf(QObject* control) {
    QVariant pages;
    if (!invoke(control, QStringLiteral("GetPages"), {}, &pages)) return {};
    return pages.toStringList();
}

bool showPropertyPages(const QStringList& pageProgIds, const QList<QObject*>& objects, QWidget* parent) {
    // Lives on the stack and owns the tabs, which own the pages, so all of them are destroyed on
    // return.
    QDialog frame(parent);
    frame.setObjectName(QStringLiteral("PropertyPageFrame"));
    auto* tabs = new QTabWidget(&frame);
    QList<QWidget*> pages;
    QVariantList selected;
    for (QObject* o : objects) selected << QVariant::fromValue(o);
    for (const QString& progId : pageProgIds) {
        QWidget* page = ComponentHost::createControl(progId, tabs);
        if (!page) continue;
        // The list is wrapped in a QVariant to arrive as one argument instead of one per object.
        // The pages fill their fields here, before Changed is connected, so that this filling does
        // not count as an edit.
        invoke(page, QStringLiteral("SelectionChanged"), {QVariant(selected)});
        tabs->addTab(page, page->windowTitle());
        pages << page;
    }
    if (pages.isEmpty()) return false;
    frame.setWindowTitle(pages.first()->windowTitle());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply,
                                         &frame);
    QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
    apply->setObjectName(QStringLiteral("Apply"));
    apply->setText(QStringLiteral("应用(&A)"));
    apply->setEnabled(false);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    for (QWidget* page : pages)
        connectEvent(page, QStringLiteral("Changed"), &frame, [apply](QVariantList&) { apply->setEnabled(true); });

    // Every page checks and writes its fields; the first refusal is shown and stops.
    auto applyAll = [&]() {
        // Without edits there is nothing to write, and OK simply closes the dialog.
        if (!apply->isEnabled()) return true;
        // With three pages and a refusal from the second, the first has already written and the
        // third is not asked. Apply stays enabled, so the next attempt goes through all pages
        // again.
        for (QWidget* page : pages) {
            QVariant fault;
            invoke(page, QStringLiteral("ApplyChanges"), {}, &fault);
            // A page that has no ApplyChanges leaves this empty and counts as accepted.
            if (!fault.toString().isEmpty()) {
                tabs->setCurrentWidget(page);
                dialogs::messageBox(fault.toString(), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                                    QStringLiteral("错误"));
                return false;
            }
        }
        apply->setEnabled(false);
        return true;
    };
    QObject::connect(apply, &QPushButton::clicked, &frame, [&] { applyAll(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, [&] {
        // A refusal keeps the dialog open on the page at fault.
        if (applyAll()) frame.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);

    auto* layout = new QVBoxLayout(&frame);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    dialogs::runModal(&frame);
    // Says that the dialog was shown, not that anything was accepted.
    return true;
}

bool showPropertyPages(const QList<QObject*>& objects, QWidget* parent) {
    if (objects.isEmpty()) return false;
    // Only the first object is asked for pages, but all objects are passed on to them.
    return showPropertyPages(propertyPagesOf(objects.first()), objects, parent);
}

// Rounds first and checks the range afterwards: with a maximum of 10, "10.4" gives 10 and "10.6"
// is refused as 11. In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Forms such as "1e3"
// are numbers too.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // The parser also accepts "inf" and "nan", which are no use as whole numbers.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);
    if (r < static_cast<double>(min) || r > static_cast<double>(max)) return std::nullopt;
    return static_cast<qint64>(r);
}

QString numberFieldFault(const QString& text, const QString& label, qint64 min, qint64 max) {
    bool ok = false;
    // Parsed here as well, because wholeNumber gives the same nullopt for both faults. For 0 to
    // 255, "abc" gets the first message and "300" the second.
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return label + QStringLiteral("应该为数字");
    if (!wholeNumber(text, min, max)) return label + QStringLiteral("超出范围");
    return {};
}

void showListValue(QComboBox* list, int value) {
    if (value >= 0 && value < list->count()) {
        list->setCurrentIndex(value);
        return;
    }
    // Clearing the selection also clears the edit text, so it has to come before the text is set.
    // In a list of five entries, 7 appears as the text "7".
    list->setCurrentIndex(-1);
    list->setEditText(QString::number(value));
}

int listValue(const QComboBox* list) {
    // Goes by the text, since typing need not move the current index. Entries come before numbers:
    // if the entry at position 2 reads "10", the value is 2, not 10.
    const int entry = list->findText(list->currentText(), Qt::MatchExactly);
    if (entry >= 0) return entry;
    if (const auto n = wholeNumber(list->currentText(), INT32_MIN, INT32_MAX)) return static_cast<int>(*n);
    // A typed "-1" gives the same result, so callers cannot tell the two apart.
    return -1;
}

}  // namespace component
