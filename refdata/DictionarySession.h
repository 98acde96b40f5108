// The state and commands of one dictionary form, without widgets: the list as the
// grid shows it, the edit state, the selected key, the fields and what is enabled.
#pragma once

#include <memory>
#include <QString>
#include <QStringList>
#include <QVector>

#include "DictionaryMember.h"

namespace refdata {

class DictionarySession {
public:
    explicit DictionarySession(std::unique_ptr<DictionaryMember> member);

    const DictionaryMember& member() const { return *member_; }

    // Reads the combo field's entries and the list (the form's open).
    void open();
    void LoadList();
    // The grid's selection moved to row (1 is the first data row).
    void ShowSelectedRow(int row);
    void New();
    void Modify();
    void Delete();
    void Save();

    // Grid rows 1..n: one list of cells each; an empty list holds one blank placeholder row.
    const QVector<QStringList>& rows() const { return rows_; }
    // True while the list shows records (highlight on, grid lines drawn).
    bool filled() const { return filled_; }
    // The grid row of the selection.
    int selectedRow() const { return selectedRow_; }

    // "", "insert" or "update".
    QString EditState;
    // The key of the row the fields were last filled from (a code, or a numbered key
    // as decimal text); empty when none.
    QString SelectedCode;
    FieldValues values;
    QVector<ComboEntry> comboEntries;

    bool fieldsEnabled = false;
    bool newEnabled = true;
    bool modifyEnabled = false;
    bool deleteEnabled = false;
    bool saveEnabled = false;

    // The field the last command put the focus in (-1: none), and whether its text is selected.
    int focusField = -1;
    bool focusSelectAll = false;

    // The entry a combo text selects (the last or first equal one), or -1.
    int matchCombo(const QString& text) const;
    // Selects entry index of the combo field (-1: none), keeping its number beside it.
    void setComboIndex(int index);

private:
    void browsing(bool rowsListed);
    void fillFromCells(const QStringList& cells);
    void selectComboOfRow(const QStringList& cells);
    void markEmpty();
    void focus(int field, bool selectAll);

    std::unique_ptr<DictionaryMember> member_;
    QVector<QStringList> rows_;
    bool filled_ = false;
    int selectedRow_ = 1;
};

}  // namespace refdata
