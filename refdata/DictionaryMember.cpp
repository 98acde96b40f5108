/*
 * Supplies the default behaviour of a dictionary and builds five members: four keyed by a typed
 * code and one numbered by the database. The session takes its grid rows from list and cells and
 * fills or clears its fields through showRow and clearForNew. A save passes checkField and
 * checkRow, then takes the statement's values from columnValues and the finished row from
 * savedCells. In the typed-code members field 0 holds the code, and typedKey alone decides its
 * stored form, so the duplicate check, the statement and the grid agree on it.
 */
#include "DictionaryMember.h"

#include <limits>
#include <QRegularExpression>

namespace refdata {

using foundation::QueryRecords;
using foundation::RecordSet;
using foundation::StatusCollection;

namespace {
constexpr int kCentred = Qt::AlignCenter;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const QString kInfoTitle = QStringLiteral("提示");

// Double quotes make the name an SQL identifier; a quote inside it is not doubled, so only plain
// names such as section fit.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
}  // namespace

// There is no order by, so the grid takes the rows in whatever order the database returns them.
StatusCollection DictionaryMember::list() const {
    return QueryRecords(QStringLiteral("select * from ") + quoted(table));
}

// Reads by position, not by name: grid column c shows column c of the select *, so the table's
// leading columns must stand in the same order as columns.
QStringList DictionaryMember::cells(const RecordSet& rows, int r) const {
    QStringList out;
    for (int c = 0; c < columns.size(); ++c) out << rows.text(r, c);
    return out;
}

StatusCollection DictionaryMember::comboList(QVector<ComboEntry>&) const { return StatusCollection::success(); }

// values.texts must already hold one entry per field. A field with cell -1 keeps its former text,
// and a cell past the end of the row reads as empty.
RowShown DictionaryMember::showRow(const QStringList& cells, FieldValues& values) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].cell >= 0) values.texts[i] = cells.value(fields[i].cell);
    return RowShown::Shown;
}

// Empties the texts but keeps their count, so they can still be indexed by field. comboNumber is
// not reset here; the session does that through setComboIndex.
void DictionaryMember::clearForNew(FieldValues& values) const {
    for (QString& t : values.texts) t.clear();
    values.comboIndex = -1;
}

std::optional<Refusal> DictionaryMember::checkField(int, const FieldValues&) const { return std::nullopt; }

// False means either that no row has the key or that the query failed, so a caller must look at
// error as well, as checkRow does.
bool DictionaryMember::keyExists(const QString& key, QString* error) const {
    const StatusCollection s = QueryRecords(
        QStringLiteral("select count(*) from %1 where %2=?").arg(quoted(table), keyColumn), {keyValue(key)});
    if (!s.ok()) {
        if (error) *error = s.errorText();
        return false;
    }
    return s.data()->value(0, 0).toLongLong() > 0;
}

// Updating code 7, a typed 7 passes without a query, since the row would otherwise count as its
// own duplicate; a typed 12 is looked up. An insert has an empty oldKey, so its code is looked up
// every time.
std::optional<Refusal> DictionaryMember::checkRow(const FieldValues& values, const QString& oldKey) const {
    if (autoKey) return std::nullopt;
    const QString key = typedKey(values);
    if (!oldKey.isEmpty() && key == oldKey) return std::nullopt;
    QString error;
    if (keyExists(key, &error)) return Refusal{check(duplicateText), 0, true};
    // A failed lookup also stops the save; field -1 because no input is to blame.
    if (!error.isEmpty()) return Refusal{{error, dialogs::Icon::Critical, QStringLiteral("错误")}, -1, false};
    return std::nullopt;
}

QString DictionaryMember::typedKey(const FieldValues& values) const {
    return autoKey ? QString() : values.texts.value(0);
}

// A field without a column is shown but not written. The key column takes typedKey instead of the
// raw text, so a department typed as "0012" is written as "12", the same form the duplicate check
// looked for.
QVector<std::pair<QString, QVariant>> DictionaryMember::columnValues(const FieldValues& values) const {
    QVector<std::pair<QString, QVariant>> out;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].column.isEmpty()) continue;
        const bool key = !autoKey && fields[i].column == keyColumn;
        out.append({fields[i].column, key ? typedKey(values) : values.texts.value(i)});
    }
    return out;
}

// Starting from old lets cells without a field survive an update; an insert passes an empty list,
// which is padded. With three columns and comboKeyCell 3 the row gets four cells, the last beyond
// the grid.
QStringList DictionaryMember::savedCells(const FieldValues& values, const QString& key, const QStringList& old) const {
    QStringList out = old;
    while (out.size() < std::max<int>(columns.size(), comboKeyCell + 1)) out << QString();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].cell >= 0) out[fields[i].cell] = values.texts.value(i);
    if (comboKeyCell >= 0) out[comboKeyCell] = QString::number(values.comboNumber);
    // Must come after the field loop, which may have put the raw text "0012" into cell 0; a
    // numbered key reaches the row only here.
    out[0] = key;
    return out;
}

// For a numbered key, text that is not a number turns into 0.
QVariant DictionaryMember::keyValue(const QString& key) const {
    if (autoKey) return key.toLongLong();
    return key;
}

// SQLite's changes() reports on the latest insert, update or delete of the connection, so call
// this before any other write. An update that writes equal values still counts its row. If the
// count cannot be read the answer is true, so a statement that ran is not reported as having
// missed its row.
bool changedRows() {
    const StatusCollection s = QueryRecords(QStringLiteral("select changes()"));
    return !s.ok() || s.data()->value(0, 0).toLongLong() > 0;
}

// At least one digit is required: "12.", ".5" and "-1e3" pass, "." and an empty text do not.
bool isDecimalNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

// Leading zeros are skipped before the digits are counted, so "0000000000012" gives "12", while
// "000" keeps its last zero. Eleven significant digits do not match, and ten always fit the 64-bit
// number, so the conversion cannot overflow.
std::optional<QString> canonicalDepartmentCode(const QString& typed) {
    static const QRegularExpression whole(QStringLiteral(R"(^\s*([+-]?)0*(\d{1,10})\s*$)"));
    const QRegularExpressionMatch m = whole.match(typed);
    if (!m.hasMatch()) return std::nullopt;
    qint64 v = m.captured(2).toLongLong();
    if (m.captured(1) == QLatin1String("-")) v = -v;
    // The sign is applied before this test because the limits are uneven: -2147483648 is accepted,
    // 2147483648 is not.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) return std::nullopt;
    return QString::number(v);
}

namespace {

// The departments: the code must be a whole number and is stored in one form.
class SectionMember : public DictionaryMember {
public:
    // Two tests give two messages: "abc" is no number at all, while "1.5" and "3000000000" are
    // numbers that fail as whole 32-bit codes.
    std::optional<Refusal> checkField(int field, const FieldValues& values) const override {
        if (field != 0) return std::nullopt;
        const QString& code = values.texts.value(0);
        if (!isDecimalNumber(code)) return Refusal{check(QStringLiteral("科室编号必须为数字,请重新输入")), 0, true};
        if (!canonicalDepartmentCode(code))
            return Refusal{check(QStringLiteral("科室编号必须是-2147483648到2147483647之间的整数,请重新输入")), 0,
                           true};
        return std::nullopt;
    }
    // During a save checkField has already refused codes without a canonical form, so the fallback
    // to the raw text is not reached there.
    QString typedKey(const FieldValues& values) const override {
        return canonicalDepartmentCode(values.texts.value(0)).value_or(values.texts.value(0));
    }
};

// The term library: a numbered key, an optional keyword stored as Null when empty.
class TermMember : public DictionaryMember {
public:
    // Lists the columns itself because the default would write an empty keyword as an empty text.
    // The id is left out, as the database assigns it.
    QVector<std::pair<QString, QVariant>> columnValues(const FieldValues& values) const override {
        const QString& keyword = values.texts.value(1);
        return {{QStringLiteral("name"), values.texts.value(0)},
                {QStringLiteral("fl"), keyword.isEmpty() ? QVariant() : QVariant(keyword)}};
    }
};

// The department form and the three type forms share one layout.
struct TwoColumns {
    QString codeLabel, nameLabel, codeEmpty, nameEmpty, codeColumn, nameColumn;
    int fieldWidth;
    FieldKind nameKind;
    int nameHeight;
};
// The code is field 0 and cell 0, the name field 1 and cell 1. typedKey and the duplicate refusal
// count on the code being first, so the two entries must not be swapped.
void twoColumnLayout(DictionaryMember& m, const TwoColumns& t) {
    m.fields = {
        {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label1"), .label = t.codeLabel,
         .kind = FieldKind::Line, .cell = 0, .labelPlace = {240, 300, 975, 255}, .place = {1200, 240, t.fieldWidth, 360},
         .emptyText = t.codeEmpty, .column = t.codeColumn},
        {.name = QStringLiteral("Text2"), .labelName = QStringLiteral("Label2"), .label = t.nameLabel, .kind = t.nameKind,
         .cell = 1, .labelPlace = {240, 780, 975, 255}, .place = {1200, 720, t.fieldWidth, t.nameHeight},
         .emptyText = t.nameEmpty, .column = t.nameColumn},
    };
}

// Form and table names are plain ASCII, but the captions and messages are Chinese and need
// fromUtf8; fromLatin1 would break each character into several. The tables passed in must share
// the columns smjsid and smjs.
std::unique_ptr<DictionaryMember> typeMember(const char* form, const char* caption, const char* table,
                                             const char* nameLabel, const char* header, const char* emptyName) {
    auto m = std::make_unique<DictionaryMember>();
    m->formName = QString::fromLatin1(form);
    m->caption = QString::fromUtf8(caption);
    m->table = QString::fromLatin1(table);
    m->keyColumn = QStringLiteral("smjsid");
    m->columns = {{QStringLiteral("编号"), 1200, kCentred}, {QString::fromUtf8(header), 2400, kLeft}};
    twoColumnLayout(*m, {QStringLiteral("编    号："), QString::fromUtf8(nameLabel), QStringLiteral("编号不能为空,请输入"),
                         QString::fromUtf8(emptyName), QStringLiteral("smjsid"), QStringLiteral("smjs"), 2295,
                         FieldKind::MultiLine, 345});
    // Affects the tab order only; Save still checks the code first, following fields.
    m->tabOrder = {1, 0};  // the name comes first
    m->checkIcon = dialogs::Icon::Information;
    m->checkTitle = kInfoTitle;
    m->deleteNoneText = QStringLiteral("请选择你要删除的记录");
    m->deletePrefix = QStringLiteral("你将删除编号为 ");
    m->deleteSuffix = QStringLiteral(" 的记录,删除后将不能恢复,请确认是否删除?");
    m->duplicateText = QStringLiteral("编号已经存在,请重新输入");
    return m;
}
}  // namespace

// Needs a class of its own for the numeric code, unlike the type members, which use
// DictionaryMember as it is.
std::unique_ptr<DictionaryMember> sectionMember() {
    auto m = std::make_unique<SectionMember>();
    m->formName = QStringLiteral("FrmJCsection");
    m->caption = QStringLiteral("科室设置");
    m->table = QStringLiteral("section");
    m->keyColumn = QStringLiteral("ksid");
    m->columns = {{QStringLiteral("科室编号"), 1200, kCentred}, {QStringLiteral("科室名称"), 2000, kCentred}};
    twoColumnLayout(*m, {QStringLiteral("科室编号："), QStringLiteral("科室名称："), QStringLiteral("科室编号不能为空,请输入"),
                         QStringLiteral("科室名称名称不能为空,请输入"), QStringLiteral("ksid"), QStringLiteral("ksname"),
                         2175, FieldKind::Line, 360});
    m->checkIcon = dialogs::Icon::Information;
    m->checkTitle = kInfoTitle;
    m->modifyNone = {QStringLiteral("没有符合条件的数据记录"), dialogs::Icon::Information, kInfoTitle};
    m->deleteNoneText = QStringLiteral("请先选择你要删除的科室");
    m->deletePrefix = QStringLiteral("你将删除科室编号为 ");
    m->deleteSuffix = QStringLiteral(" 的科室,删除后将不能恢复,请确认是否删除?");
    m->duplicateText = QStringLiteral("科室编号已经存在,请重新输入");
    return m;
}

std::unique_ptr<DictionaryMember> stentMember() {
    return typeMember("FrmJCsmjs", "支架类型设置", "checkjs", "支架类型：", "支架类型", "支架名称不能为空,请输入");
}
std::unique_ptr<DictionaryMember> catheterMember() {
    return typeMember("FrmJCsmxl", "导管类型设置", "checkxl", "导管类型：", "导管类型", "导管名称描述不能为空,请输入");
}
std::unique_ptr<DictionaryMember> contrastMember() {
    return typeMember("FrmJCzyj", "造影剂类型设置", "checkzy", "造 影 剂：", "造影剂", "造影剂名称不能为空,请输入");
}

std::unique_ptr<DictionaryMember> termMember() {
    auto m = std::make_unique<TermMember>();
    m->formName = QStringLiteral("Frmck");
    m->caption = QStringLiteral("词库维护");
    m->table = QStringLiteral("zymc");
    m->keyColumn = QStringLiteral("id");
    // Makes checkRow pass at once and typedKey return nothing, which is why no duplicateText is
    // set below.
    m->autoKey = true;
    m->columns = {{QStringLiteral("编号"), 650, kCentred},
                  {QStringLiteral("专业词汇"), 2030, kLeft},
                  {QStringLiteral("关键词"), 1000, kLeft}};
    // Cell 0 is the number and has no field, so the fields start at cell 1. The empty emptyText
    // lets a term be saved without a keyword.
    m->fields = {
        {.name = QStringLiteral("Text1"), .labelName = QStringLiteral("Label2"), .label = QStringLiteral("专业词汇:"),
         .kind = FieldKind::Line, .cell = 1, .labelPlace = {120, 450, 975, 255}, .place = {1080, 360, 2055, 360},
         .emptyText = QStringLiteral("专业名词不能为空,请输入"), .column = QStringLiteral("name")},
        {.name = QStringLiteral("Text2"), .labelName = QStringLiteral("Label1"), .label = QStringLiteral("关键词："),
         .kind = FieldKind::Line, .cell = 2, .labelPlace = {240, 915, 1095, 255}, .place = {1080, 840, 2055, 375},
         .emptyText = QString(), .column = QStringLiteral("fl")},
    };
    m->deleteNoneText = QStringLiteral("请先选择你要删除的词汇");
    m->deletePrefix = QStringLiteral("你将删除编号为 ");
    m->deleteSuffix = QStringLiteral(" 的词汇,删除后将不能恢复,请确认是否删除?");
    return m;
}

}  // namespace refdata
