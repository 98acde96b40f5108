// Property pages: dialogs a control offers for editing its properties. A page is a class
// of the control's library, created by its ProgID, that answers three calls by name:
//   SelectionChanged(QVariantList objects)  reads the first object into its fields;
//   ApplyChanges() -> QString              checks every field, then writes them to the first
//                                           object; the empty text, or why nothing was written;
//   signal Changed()                        an edit the user made.
// A control lists its pages by ProgID through GetPages() -> QStringList.
#pragma once

#include <optional>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QWidget;

namespace component {

// The ProgIDs of the property pages the control lists.
QStringList propertyPagesOf(QObject* control);

// Shows the pages in one dialog (a tab each) with OK, Cancel and Apply; Apply is offered
// after a change, OK applies first. The pages edit the first of objects. False when
// no page could be created.
bool showPropertyPages(const QStringList& pageProgIds, const QList<QObject*>& objects, QWidget* parent = nullptr);
// The pages the first of objects lists.
bool showPropertyPages(const QList<QObject*>& objects, QWidget* parent = nullptr);

// Helpers for the pages' fields.
// A text as a whole number of [min, max] (a fraction rounds half to even); nullopt otherwise.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max);
// What a number field refuses: "<label>应该为数字" or "<label>超出范围"; empty when it takes it.
QString numberFieldFault(const QString& text, const QString& label, qint64 min, qint64 max);
// A list whose entry n stands for the value n: the entry shown, or the value as text.
void showListValue(QComboBox* list, int value);
// The value of such a list: the position of the entry its text names, else the whole number
// typed, else -1.
int listValue(const QComboBox* list);

}  // namespace component
