#include "ReportFields.h"

#include <cmath>
#include <QDate>
#include <QRegularExpression>

namespace editor {

namespace {
constexpr std::array<FieldInfo, kFieldCount> kInfos{{
    {Field::Text1, "Text1", 24, "obligate5", FieldKind::Text, ValueKind::Text},
    {Field::Text2, "Text2", 1, "brname", FieldKind::Text, ValueKind::Text},
    {Field::Text3, "Text3", 2, "sex", FieldKind::Combo, ValueKind::Text},
    {Field::Text4, "Text4", 3, "age", FieldKind::Text, ValueKind::Number},
    {Field::ComboAge, "ComboAge", 4, "ageunit", FieldKind::Combo, ValueKind::Text},
    {Field::Text5, "Text5", 5, "bedid", FieldKind::Text, ValueKind::Text},
    {Field::Text6, "Text6", 6, "sectionoffice", FieldKind::Combo, ValueKind::Text},
    {Field::Text7, "Text7", 7, "utpatientid", FieldKind::Combo, ValueKind::Text},
    {Field::Text17, "Text17", 21, "obligate2", FieldKind::Text, ValueKind::Text},
    {Field::Text8, "Text8", 8, "inpatientid", FieldKind::Text, ValueKind::Text},
    {Field::Text18, "Text18", 22, "obligate3", FieldKind::Text, ValueKind::Text},
    {Field::Text9, "Text9", 9, "pgdate", FieldKind::Text, ValueKind::Date},
    {Field::Text10, "Text10", 20, "obligate1", FieldKind::Text, ValueKind::Number},
    {Field::Text12, "Text12", 12, "rpdr", FieldKind::Combo, ValueKind::Text},
    {Field::Text11, "Text11", 11, "pgdr", FieldKind::Combo, ValueKind::Text},
    {Field::Text13, "Text13", 14, "times", FieldKind::Text, ValueKind::Fee},
    {Field::Text19, "Text19", 23, "obligate4", FieldKind::Text, ValueKind::Text},
    {Field::Combopart, "Combopart", 15, "part", FieldKind::Combo, ValueKind::Text},
    {Field::Comboyw, "Comboyw", 34, "obligate7", FieldKind::Combo, ValueKind::Text},
    {Field::Combojs, "Combojs", 16, "checktechnique", FieldKind::Combo, ValueKind::Text},
    {Field::Text14, "Text14", 17, "checkname", FieldKind::Text, ValueKind::Text},
    {Field::Combozy, "Combozy", 36, "obligate9", FieldKind::Combo, ValueKind::Text},
    {Field::Text15, "Text15", 18, "checksymptom", FieldKind::MultiLine, ValueKind::Text},
    {Field::Text16, "Text16", 19, "checkconclusion", FieldKind::MultiLine, ValueKind::Text},
}};
}  // namespace

const std::array<FieldInfo, kFieldCount>& fieldInfos() { return kInfos; }
const FieldInfo& fieldInfo(Field f) { return kInfos[index(f)]; }

std::optional<Field> fieldByName(const QString& objectName) {
    for (const FieldInfo& s : kInfos)
        if (objectName == QLatin1String(s.objectName)) return s.field;
    return std::nullopt;
}

QString sexFromCode(const QString& code) {
    const QString c = code.trimmed();
    if (c == QLatin1String("M")) return QStringLiteral("男");
    if (c == QLatin1String("F")) return QStringLiteral("女");
    return {};
}

QString sexFieldText(const QString& code) {
    if (code.trimmed() == QLatin1String("O")) return {};
    const QString sex = sexFromCode(code);
    return sex.isEmpty() ? code : sex;
}

QString todayText() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

void writeBlankReport(ReportRecord& r, const QString& user, bool keepCatheterAndContrast) {
    for (const FieldInfo& s : kInfos) {
        if (keepCatheterAndContrast && (s.field == Field::Comboyw || s.field == Field::Combozy)) continue;
        r[s.field].clear();
    }
    r[Field::Text3] = QStringLiteral("男");
    r[Field::Text9] = todayText();
    r[Field::Text10] = QStringLiteral("1");
    r[Field::Text12] = user;
    r[Field::ComboAge] = QStringLiteral("岁");
}

std::optional<double> readNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<QDate> readDate(const QString& text) {
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

namespace {
QVariant numberValue(double d) {
    if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QVariant::fromValue(static_cast<qlonglong>(d));
    return d;
}
}  // namespace

QVariant columnValue(const ReportRecord& r, Field f) {
    const QString& t = r[f];
    const ValueKind kind = fieldInfo(f).value;
    if (t.isEmpty()) return kind == ValueKind::Fee ? QVariant(0) : QVariant();
    switch (kind) {
    case ValueKind::Text: return t;
    case ValueKind::Number:
    case ValueKind::Fee:
        if (auto d = readNumber(t)) return numberValue(*d);
        return QVariant();
    case ValueKind::Date:
        if (auto d = readDate(t)) return d->toString(QStringLiteral("yyyy-MM-dd"));
        return QVariant();
    }
    return QVariant();
}

QString fieldText(Field f, const QVariant& stored) {
    if (stored.isNull() || !stored.isValid()) return QString();
    QString t = stored.toString();
    switch (fieldInfo(f).value) {
    case ValueKind::Fee:
        if (auto d = readNumber(t)) return QString::number(*d, 'f', 2);
        return t;
    case ValueKind::Date:
        if (t.endsWith(QLatin1String(" 00:00:00"))) t.chop(9);
        return t;
    case ValueKind::Number:
        if (stored.typeId() == QMetaType::Double) {
            const double d = stored.toDouble();
            if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qlonglong>(d));
            return QString::number(d, 'g', 15);
        }
        return t;
    case ValueKind::Text: return t;
    }
    return t;
}

}  // namespace editor
