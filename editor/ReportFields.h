// The 24 data fields of the report editor and the reports columns they map to.
#pragma once

#include <array>
#include <optional>
#include <QDate>
#include <QString>
#include <QVariant>

#include "dicomviewer/PersonName.h"

namespace editor {

// In tab order.
enum class Field {
    Text1, Text2, Text3, Text4, ComboAge, Text5, Text6, Text7, Text17, Text8, Text18, Text9,
    Text10, Text12, Text11, Text13, Text19, Combopart, Comboyw, Combojs, Text14, Combozy,
    Text15, Text16
};
constexpr int kFieldCount = 24;

enum class FieldKind { Text, Combo, MultiLine };
enum class ValueKind { Text, Number, Fee, Date };

struct FieldInfo {
    Field field;
    const char* objectName;
    int ordinal;           // reports column ordinal
    const char* column;    // reports column name
    FieldKind kind;
    ValueKind value;
};

const std::array<FieldInfo, kFieldCount>& fieldInfos();
const FieldInfo& fieldInfo(Field f);
inline int index(Field f) { return static_cast<int>(f); }
std::optional<Field> fieldByName(const QString& objectName);

// The texts of the 24 fields.
class ReportRecord {
public:
    QString& operator[](Field f) { return values_[index(f)]; }
    const QString& operator[](Field f) const { return values_[index(f)]; }
    bool operator==(const ReportRecord&) const = default;

private:
    std::array<QString, kFieldCount> values_;
};

// Today as yyyy-mm-dd.
QString todayText();
// The blank report of New, Clear and the reset after Delete (user = reporting physician).
void writeBlankReport(ReportRecord& r, const QString& user, bool keepCatheterAndContrast = false);

// The sex a received DICOM code stands for: "男" for "M", "女" for "F" (blanks around
// ignored); any other code, "O" included, gives the empty text so that it is never
// saved as a sex.
QString sexFromCode(const QString& code);
// The sex box's text for a new report from a received study: "M", "F" and "O" (blanks
// around ignored) give "男", "女" and the empty text; any other code stays as received.
QString sexFieldText(const QString& code);

// A received DICOM person name as a person reads it, as the viewer shows it.
using dicomviewer::personName;

// A number as the editor reads one: blanks around, a sign and a decimal point allowed.
std::optional<double> readNumber(const QString& text);
// A calendar date written yyyy-mm-dd (or with "/"); nullopt for an impossible date.
std::optional<QDate> readDate(const QString& text);

// The value stored for a field: Null for empty text, numbers and dates converted.
QVariant columnValue(const ReportRecord& r, Field f);
// A stored value as the field shows it: Null as empty, a fee as "0.00", a date as yyyy-mm-dd.
QString fieldText(Field f, const QVariant& stored);

}  // namespace editor
