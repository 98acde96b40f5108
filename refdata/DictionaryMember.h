// What one dictionary form is made of: its table, grid columns, fields, messages
// and statements. The one dictionary form and its session read everything from here.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "FormBasics.h"
#include "ModADOconnect.h"
#include "dialogs/MessageBox.h"

namespace refdata {

// A message box: text, icon and title.
struct Message {
    QString text;
    dialogs::Icon icon = dialogs::Icon::Critical;
    QString title;
};

enum class FieldKind { Line, MultiLine, Combo };

// A field of the data panel, with its label; places in twips inside the panel.
struct FieldSpec {
    QString name;       // Text1, Text2, Comboks
    QString labelName;  // Label1
    QString label;
    FieldKind kind = FieldKind::Line;
    int cell = -1;      // the grid column the field shows
    QRect labelPlace;
    QRect place;
    QString emptyText;  // refused when empty with this text; empty: the field may stay empty
    QString column;     // the table column it is written to
};

// An entry of a combo field's list: its text and the number kept beside it.
struct ComboEntry {
    QString text;
    qint64 number = 0;
};

// What the fields hold: the texts (a combo's edit text), the combo's selected entry, the rights.
struct FieldValues {
    QStringList texts;
    int comboIndex = -1;
    qint64 comboNumber = 0;  // the number of the selected entry
    std::array<bool, 8> rights{};
};

// A check that failed: the message and the field that takes the focus.
struct Refusal {
    Message message;
    int field = -1;
    bool selectAll = false;
};

// How a selected row is shown: filled from the row, or left as it was (no such row).
enum class RowShown { Shown, Unchanged };

class DictionaryMember {
public:
    virtual ~DictionaryMember() = default;

    QString formName;
    QString caption;
    QString table;
    QString keyColumn;
    bool autoKey = false;       // the key is numbered by the database, never typed
    QVector<ColumnSpec> columns;
    QVector<FieldSpec> fields;  // in the order Save checks them
    QVector<int> tabOrder;      // field indexes in tab order; empty: the order above
    int comboField = -1;        // the field that is a combo box, or -1
    bool comboMatchesLast = true;  // a row's combo text selects the last equal entry (else the first)
    QString comboRefusedText;      // typed combo text that selects no entry
    bool comboRefusalClears = false;  // that refusal also removes the typed text
    int comboKeyCell = -1;         // a row's cell (past the grid's) holding its entry's number, or -1

    // Message styles: the checks of Save, and Modify without a selected row.
    dialogs::Icon checkIcon = dialogs::Icon::Critical;
    QString checkTitle = QStringLiteral("错误");
    Message modifyNone{QStringLiteral("没有符合条件的数据记录"), dialogs::Icon::Critical, QStringLiteral("错误")};
    QString deleteNoneText;
    QString deletePrefix;
    QString deleteSuffix;
    QString duplicateText;  // a typed code that another row has (typed-code members)

    // The rows of the list, one per record read.
    virtual foundation::StatusCollection list() const;
    // The grid cells of record r.
    virtual QStringList cells(const foundation::RecordSet& rows, int r) const;
    // The entries of the combo field (read when the form opens).
    virtual foundation::StatusCollection comboList(QVector<ComboEntry>& entries) const;
    // Shows a selected row in the fields.
    virtual RowShown showRow(const QStringList& cells, FieldValues& values) const;
    // Fields of a new row.
    virtual void clearForNew(FieldValues& values) const;
    // A refusal of Modify or Delete beyond "no row selected" (the protected administrator).
    virtual std::optional<Message> refuseModify(const FieldValues&) const { return std::nullopt; }
    virtual std::optional<Message> refuseDelete(const FieldValues&) const { return std::nullopt; }
    // A field's own check after its empty check (the numeric department code).
    virtual std::optional<Refusal> checkField(int field, const FieldValues& values) const;
    // Checks after the fields' own: oldKey is the selected key of an update, empty for an insert.
    virtual std::optional<Refusal> checkRow(const FieldValues& values, const QString& oldKey) const;
    // The key the fields write (the code as stored), empty for numbered keys.
    virtual QString typedKey(const FieldValues& values) const;
    // Columns and values a save writes.
    virtual QVector<std::pair<QString, QVariant>> columnValues(const FieldValues& values) const;
    // Values an insert writes beside columnValues (the user's Null password).
    virtual QVector<std::pair<QString, QVariant>> insertOnlyValues() const { return {}; }
    // The grid cells of a saved row; key is the row's key.
    virtual QStringList savedCells(const FieldValues& values, const QString& key, const QStringList& old) const;

    // The key bound in statements: numbered keys as 64-bit numbers.
    QVariant keyValue(const QString& key) const;
    Message check(const QString& text) const { return {text, checkIcon, checkTitle}; }
    // True when a row of the table has this key.
    bool keyExists(const QString& key, QString* error) const;
};

// The members built on the plain two-column design and the term library.
std::unique_ptr<DictionaryMember> sectionMember();
std::unique_ptr<DictionaryMember> stentMember();
std::unique_ptr<DictionaryMember> catheterMember();
std::unique_ptr<DictionaryMember> contrastMember();
std::unique_ptr<DictionaryMember> termMember();

// An update or delete by key that found no row: another workstation removed it meanwhile.
inline const QString kRowGone = QStringLiteral("没有符合条件的数据记录,它可能已被删除,请重新打开窗口");
// True when the last statement on the shared connection changed a row.
bool changedRows();

// A department code as stored: a whole number within 32 bits, blanks around it
// allowed, written as plain decimal digits ("0012" gives "12"). nullopt otherwise.
std::optional<QString> canonicalDepartmentCode(const QString& typed);
// True when text reads as a decimal number (sign, digits, decimal point, exponent).
bool isDecimalNumber(const QString& text);

}  // namespace refdata
