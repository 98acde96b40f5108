// Typing in the editor's fields: Enter moves on to the next field, Enter in the DSA
// number or the patient name first offers the earlier reports with that value, the
// department narrows the requesting physicians, and chosen vessels are appended.
#pragma once

#include <optional>
#include <QObject>
#include <QString>

#include "ReportFields.h"

namespace editor {

class DataRecord;
class ListField;

// The number of stored reports whose column (obligate5 or brname) equals value; nullopt
// when the count cannot be read.
std::optional<qint64> countEarlierReports(const QString& column, const QString& value);

// The vessel text after choosing vessel: appended to base with "," (base empty: the vessel alone).
QString appendVessel(const QString& base, const QString& vessel);

class FieldEntry : public QObject {
    Q_OBJECT
public:
    // Watches the form's fields; a child of the form.
    explicit FieldEntry(DataRecord& form);

    // The field after f in tab order that is enabled and shown, wrapping; nullopt when none.
    std::optional<Field> nextField(Field f) const;
    // Enter in the DSA number (Text1) or the patient name (Text2).
    void lookUpEarlierReports(Field f);
    // Fills the requesting physicians: all of them, or the department's (its ksid).
    void reloadDoctors(const std::optional<QString>& ksid);
    // A vessel chosen from the list of Combopart.
    void chooseVessel(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<Field> fieldOf(QObject* watched) const;
    void moveOn(Field f);
    ListField* combo(Field f) const;

    DataRecord& form_;
    QString partTag_;        // Combopart's text after its last change
    QString partTagBefore_;  // and before it
    bool partChangedSincePopup_ = false;
};

}  // namespace editor
