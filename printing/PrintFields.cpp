#include "PrintFields.h"

#include <QDate>

namespace printing {

namespace {
constexpr int kFieldOfPosition[kItemCount] = {24, 1, 2, 3, 5, 6, 7, 21, 8, 22, 9, 20, 12,
                                               11, 14, 23, 15, 16, 18, 19, 17, 13, 10, 25, 26};
constexpr int kObligate7 = 34;
constexpr int kObligate9 = 36;
constexpr int kAgeUnit = 4;

// A number as decimal text: point as separator, no leading blank, no needless zeros.
QString numberText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return v.toString().trimmed();
    return QString::number(d, 'g', 15);
}

QString dateText(const QVariant& v) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return s;
    for (const char* f : {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(s.left(10), QString::fromLatin1(f));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return s;
}
}  // namespace

int printFieldOfPosition(int position) {
    return position >= 1 && position <= kItemCount ? kFieldOfPosition[position - 1] : 0;
}

int columnOfPrintField(int field) {
    if (field >= 1 && field <= 24) return field;
    if (field == 25) return kObligate7;
    if (field == 26) return kObligate9;
    return -1;
}

foundation::StatusCollection ReadItemRows() {
    return foundation::QueryRecords(QStringLiteral("select * from bgxm order by xmid"));
}

foundation::StatusCollection RenameItem(const QString& code, const QString& name) {
    return foundation::ExecuteSQL(QStringLiteral("update bgxm set xmmc=? where xmid=?"), {name, code});
}

foundation::StatusCollection ReadItemNames(QStringList& names) {
    names.clear();
    auto result = ReadItemRows();
    if (result.errorNumber() == 0 && result.hasData()) {
        const auto& rs = *result.data();
        for (int r = 0; r < rs.RecordCount(); ++r) names.append(rs.text(r, 1));
    }
    return result;
}

FieldTexts FieldTextsOfRow(const foundation::RecordSet& rows, int r) {
    FieldTexts t;
    for (int field = 1; field <= 26; ++field) t[field] = rows.text(r, columnOfPrintField(field));
    t[3] = numberText(rows.value(r, 3)) + rows.text(r, kAgeUnit);
    t[9] = dateText(rows.value(r, 9));
    t[10] = dateText(rows.value(r, 10));
    t[14] = numberText(rows.value(r, 14));
    t[20] = numberText(rows.value(r, 20));
    return t;
}

}  // namespace printing
