/*
 * Runs the list, edit and save cycle of one dictionary and keeps its rows in memory, so a save or
 * delete changes the row list without reading the table again. open must come first; it reads the
 * combo entries and then the list. EditState drives the cycle: New and Modify set it to insert or
 * update, Save picks its statement by it, and browsing clears it. SelectedCode is the key that
 * updates and deletes address, while selectedRow_ counts from 1 and points into rows_. rows_
 * always has at least one row, a blank one when the list is empty, and filled_ tells the two cases
 * apart.
 */
#include "DictionarySession.h"

namespace refdata {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;
using foundation::StatusCollection;

namespace {
const QString kSystemError = QStringLiteral("系统错误");
const QString kError = QStringLiteral("错误");

void show(const Message& m) { dialogs::messageBox(m.text, m.icon, Buttons::Ok, m.title); }
void showError(const QString& text, const QString& title) { dialogs::messageBox(text, Icon::Critical, Buttons::Ok, title); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
}  // namespace

// Sizing the texts to the fields here lets later code index them without a check.
DictionarySession::DictionarySession(std::unique_ptr<DictionaryMember> member) : member_(std::move(member)) {
    values.texts = QStringList(QVector<QString>(member_->fields.size()));
    rows_ = {QStringList(QVector<QString>(member_->columns.size()))};
}

// The combo entries come first because showing the first row already looks up its entry. If
// reading them fails, the message appears and the list still loads.
void DictionarySession::open() {
    if (member_->comboField >= 0) {
        const StatusCollection s = member_->comboList(comboEntries);
        if (!s.ok() && s.errorNumber() != StatusCollection::kNoRows) showError(s.errorText(), kError);
    }
    LoadList();
}

// With entries A, B, A the text "A" gives 2 when comboMatchesLast is set and 0 otherwise; no match
// gives -1.
int DictionarySession::matchCombo(const QString& text) const {
    int found = -1;
    for (int i = 0; i < comboEntries.size(); ++i) {
        if (comboEntries[i].text != text) continue;
        found = i;
        if (!member_->comboMatchesLast) break;
    }
    return found;
}

// Index and number change together here: an index outside the list becomes -1 with number 0.
void DictionarySession::setComboIndex(int index) {
    values.comboIndex = index >= 0 && index < comboEntries.size() ? index : -1;
    values.comboNumber = values.comboIndex >= 0 ? comboEntries[values.comboIndex].number : 0;
}

// Only records the request. Commands start with field -1 to drop the one left by the command
// before.
void DictionarySession::focus(int field, bool selectAll) {
    focusField = field;
    focusSelectAll = selectAll;
}

void DictionarySession::markEmpty() {
    rows_ = {QStringList(QVector<QString>(member_->columns.size()))};
    filled_ = false;
    selectedRow_ = 1;
}

// Fields locked, New, Modify and Delete on (Modify and Delete only with rows), Save off.
void DictionarySession::browsing(bool rowsListed) {
    fieldsEnabled = false;
    newEnabled = true;
    modifyEnabled = rowsListed;
    deleteEnabled = rowsListed;
    saveEnabled = false;
    // With no edit running, Save answers that the data is already saved.
    EditState.clear();
}

// Fills the fields without asking showRow, so a member cannot decline it. The texts go first,
// since the combo entry may be matched by them.
void DictionarySession::fillFromCells(const QStringList& cells) {
    for (int i = 0; i < member_->fields.size(); ++i)
        if (member_->fields[i].cell >= 0) values.texts[i] = cells.value(member_->fields[i].cell);
    selectComboOfRow(cells);
}

// The entry a row's combo cell stands for: by the key the row keeps, else by its text.
void DictionarySession::selectComboOfRow(const QStringList& cells) {
    const DictionaryMember& m = *member_;
    if (m.comboField < 0) return;
    if (m.comboKeyCell < 0) return setComboIndex(matchCombo(values.texts[m.comboField]));
    int found = -1;
    // Stops at the first entry with the row's number; without one the combo ends up with no
    // selection.
    for (int i = 0; i < comboEntries.size() && found < 0; ++i)
        if (QString::number(comboEntries[i].number) == cells.value(m.comboKeyCell)) found = i;
    setComboIndex(found);
}

void DictionarySession::LoadList() {
    focus(-1, false);
    // The blank state is set before the query, so an empty table and a failed read both end with
    // New as the only command enabled.
    markEmpty();
    browsing(false);
    const StatusCollection s = member_->list();
    if (s.errorNumber() == StatusCollection::kNoRows) return;
    if (!s.ok()) {
        showError(s.errorText(), kSystemError);
        return;
    }
    const auto data = s.data();
    rows_.clear();
    for (int r = 0; r < data->RecordCount(); ++r) rows_.append(member_->cells(*data, r));
    filled_ = true;
    browsing(true);
    selectedRow_ = 1;
    if (member_->showRow(rows_[0], values) == RowShown::Shown) selectComboOfRow(rows_[0]);
    SelectedCode = rows_[0].value(0);
}

// Rows outside the list are ignored. Showing a row also ends a running edit: its cells replace
// what was typed, and browsing clears EditState.
void DictionarySession::ShowSelectedRow(int row) {
    if (row < 1 || row > rows_.size()) return;
    focus(-1, false);
    selectedRow_ = row;
    const QStringList& cells = rows_[row - 1];
    if (member_->showRow(cells, values) == RowShown::Unchanged) return;
    selectComboOfRow(cells);
    SelectedCode = cells.value(0);
    browsing(true);
}

// Nothing reaches the table or rows_ until Save; the selected row stays as it was.
void DictionarySession::New() {
    focus(0, false);
    member_->clearForNew(values);
    setComboIndex(-1);
    fieldsEnabled = true;
    newEnabled = modifyEnabled = deleteEnabled = false;
    saveEnabled = true;
    EditState = QStringLiteral("insert");
}

void DictionarySession::Modify() {
    focus(-1, false);
    if (SelectedCode.isEmpty()) {
        show(member_->modifyNone);
        return;
    }
    if (const auto refusal = member_->refuseModify(values)) {
        show(*refusal);
        return;
    }
    const QStringList& cells = rows_[selectedRow_ - 1];
    // Fills the fields from the stored row again, so the edit starts from its cells.
    fillFromCells(cells);
    focus(0, true);
    fieldsEnabled = true;
    newEnabled = modifyEnabled = deleteEnabled = false;
    saveEnabled = true;
    // Remembers the key before the user can change it; Save needs this old value for the duplicate
    // check and the where clause.
    SelectedCode = member_->autoKey ? cells.value(0) : values.texts[0];
    EditState = QStringLiteral("update");
}

void DictionarySession::Delete() {
    focus(-1, false);
    if (SelectedCode.isEmpty()) {
        showError(member_->deleteNoneText, kSystemError);
        return;
    }
    if (const auto refusal = member_->refuseDelete(values)) {
        show(*refusal);
        return;
    }
    const QString question = member_->deletePrefix + SelectedCode + member_->deleteSuffix;
    if (dialogs::messageBox(question, Icon::None, Buttons::OkCancel, QStringLiteral("提示")) != Answer::Ok) return;
    const StatusCollection s = foundation::ExecuteSQL(
        QStringLiteral("delete from %1 where %2=?").arg(quoted(member_->table), member_->keyColumn),
        {member_->keyValue(SelectedCode)});
    if (!s.ok()) {
        showError(s.errorText(), kSystemError);
        return;
    }
    // Has to follow the delete directly, before another write replaces the count.
    if (!changedRows()) {
        showError(kRowGone, kSystemError);
        return;
    }
    // Removing the last row would leave rows_ empty, so the blank row takes its place and fields,
    // rights and key are cleared.
    if (rows_.size() == 1) {
        markEmpty();
        browsing(false);
        member_->clearForNew(values);
        values.rights = {};
        setComboIndex(-1);
        SelectedCode.clear();
        return;
    }
    rows_.remove(selectedRow_ - 1);
    // The next row moves up into the gap: after deleting row 2 of 5, row 2 is the former third.
    // After deleting row 5 of 5, the minimum picks row 4.
    ShowSelectedRow(std::min<int>(selectedRow_, rows_.size()));
    // ShowSelectedRow can return before browsing when the member leaves the fields unchanged, so
    // the state is cleared here as well.
    EditState.clear();
}

void DictionarySession::Save() {
    focus(-1, false);
    const DictionaryMember& m = *member_;
    if (EditState.isEmpty()) {
        show(m.check(QStringLiteral("数据已经保存")));
        return;
    }
    // EditState is left alone, so the user can correct the field and save again.
    auto refuse = [this](const Refusal& r) {
        show(r.message);
        focus(r.field, r.selectAll);
    };
    // Each field passes its empty check, its own check and the combo check before the next one is
    // looked at, so the first faulty field gives the message.
    for (int i = 0; i < m.fields.size(); ++i) {
        if (!m.fields[i].emptyText.isEmpty() && values.texts[i].isEmpty())
            return refuse({m.check(m.fields[i].emptyText), i, false});
        if (const auto r = m.checkField(i, values)) return refuse(*r);
        if (i == m.comboField && values.comboIndex < 0) {
            if (m.comboRefusalClears) values.texts[i].clear();
            return refuse({m.check(m.comboRefusedText), i, false});
        }
    }
    const bool insert = EditState == QLatin1String("insert");
    // An update hands over its old key so that an unchanged code is not taken for a duplicate.
    if (const auto r = m.checkRow(values, insert ? QString() : SelectedCode)) return refuse(*r);

    QVector<std::pair<QString, QVariant>> columns = m.columnValues(values);
    QStringList names;
    QVariantList params;
    QString sql;
    if (insert) {
        columns += m.insertOnlyValues();
        QStringList marks;
        // For a term this gives insert into "zymc" (name,fl) values (?,?), with names, marks and
        // params in the same order.
        for (const auto& [name, value] : columns) {
            names << name;
            marks << QStringLiteral("?");
            params << value;
        }
        sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(quoted(m.table), names.join(','), marks.join(','));
    } else {
        for (const auto& [name, value] : columns) {
            names << name + QStringLiteral("=?");
            params << value;
        }
        // The old key goes last because its mark stands in the where clause. Changing department 7
        // to 12 binds 12, the name, then 7.
        params << m.keyValue(SelectedCode);
        sql = QStringLiteral("update %1 set %2 where %3=?").arg(quoted(m.table), names.join(','), m.keyColumn);
    }
    const StatusCollection s = foundation::ExecuteSQL(sql, params);
    if (!s.ok()) {
        showError(s.errorText(), kError);
        return;
    }
    if (!insert && !changedRows()) {
        showError(kRowGone, kError);
        return;
    }

    QString key = m.typedKey(values);
    // A new numbered key is known only after the insert, and it must be read before another insert
    // replaces it.
    if (m.autoKey) key = insert ? QString::number(foundation::LastInsertId()) : SelectedCode;
    if (insert) {
        const QStringList cells = m.savedCells(values, key, {});
        // The first record of an empty list takes over the blank row; appending would leave that
        // row above it.
        if (!filled_) {
            rows_[0] = cells;
            filled_ = true;
        } else {
            rows_.append(cells);
        }
        selectedRow_ = rows_.size();
    } else {
        rows_[selectedRow_ - 1] = m.savedCells(values, key, rows_[selectedRow_ - 1]);
    }
    // Shows the row as stored, so a department typed as "0012" now reads "12".
    fillFromCells(rows_[selectedRow_ - 1]);
    browsing(true);
    // After a changed code, the next update or delete must address the new key.
    SelectedCode = rows_[selectedRow_ - 1].value(0);
}

}  // namespace refdata
