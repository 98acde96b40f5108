#include "ReportQuery.h"

#include <cmath>

#include "GridMarks.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "grid/FlexGrid.h"

namespace query {

namespace {
// The columns a result reads, in grid order, then the key.
const char* const kSelect =
    "select obligate5,brname,sex,age,ageunit,bedid,sectionoffice,utpatientid,obligate2,inpatientid,obligate3,"
    "pgdate,obligate1,pgdr,rpdr,times,obligate4,part,checktechnique,checksymptom,checkconclusion,checkname,ctid "
    "from reports where ";

}  // namespace

DayBounds dayBounds(const QDate& from, const QDate& to) {
    return {from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate)};
}

QueryStatement buildReportQuery(const QueryConditions& c) {
    QueryStatement q;
    QString sql;
    auto add = [&](const QString& fragment, const QVariant& value) {
        sql += QStringLiteral("and ") + fragment + QLatin1Char(' ');
        q.params << value;
    };
    auto equal = [&](const char* column, const QString& text) {
        if (!text.isEmpty()) add(QString::fromLatin1(column) + QStringLiteral("=?"), text);
    };
    auto contains = [&](const char* column, const QString& text) {
        if (!text.isEmpty()) add(QString::fromLatin1(column) + QStringLiteral(" like ?"), QLatin1Char('%') + text + QLatin1Char('%'));
    };
    auto age = [&](const char* op, const QString& text, const char* caption) {
        if (text.isEmpty()) return;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            if (q.refusal.isEmpty()) q.refusal = QString::fromUtf8(caption) + QStringLiteral("应该为数字");
            return;
        }
        add(QStringLiteral("age") + QLatin1String(op) + QStringLiteral("?"), v);
    };
    if (c.DT1) add(QStringLiteral("pgdate>=?"), c.DT1->toString(Qt::ISODate));
    if (c.DT2) add(QStringLiteral("pgdate<?"), c.DT2->addDays(1).toString(Qt::ISODate));
    equal("sectionoffice", c.Text3);
    contains("part", c.Text4);
    contains("checkconclusion", c.Text5);
    contains("brname", c.Text6);
    equal("obligate5", c.Text7);
    equal("inpatientid", c.Text8);
    // The box captioned "年龄上限" bounds the age from above, "年龄下限" from below.
    age("<=", c.Text9, "年龄上限");
    age(">=", c.Text10, "年龄下限");
    equal("sex", c.Text11);
    contains("checksymptom", c.Text12);
    contains("rpdr", c.Text13);
    contains("checkname", c.Text14);
    equal("obligate3", c.Text15);
    if (sql.isEmpty()) return q;
    q.Sql = sql.mid(3);
    q.statement = QString::fromLatin1(kSelect) + q.Sql.trimmed();
    return q;
}

const std::array<ResultColumn, kResultColumns>& resultColumns() {
    static const std::array<ResultColumn, kResultColumns> c{{
        {"DSA号", 900, 900, true},        {"病人姓名", 1000, 1000, true}, {"性别", 600, 600, true},
        {"年龄", 600, 600, true},         {"联系方式", 1000, 1000, false}, {"科室", 1000, 1000, true},
        {"申请医师", 1000, 1000, true},   {"床号", 1000, 1000, false},    {"住院号", 900, 900, true},
        {"门诊号", 1000, 1000, false},    {"诊疗日期", 1300, 1200, true}, {"诊疗次数", 950, 1000, false},
        {"复核医师", 950, 1000, false},   {"报告医师", 1000, 1000, true}, {"收费金额", 1000, 1000, true},
        {"临床诊断", 1000, 1000, false},  {"造影血管", 1200, 1200, true}, {"支架类型", 2000, 2000, false},
        {"DSA征象", 3500, 3500, false},   {"诊疗建议", 3500, 3500, false}, {"诊疗名称", 3500, 3500, false},
        {"序号", 0, 0, false},
    }};
    return c;
}

QString numberText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

QString dateText(const QString& stored) {
    const QDate d = QDate::fromString(stored.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : stored;
}
QString feeText(const QVariant& stored) {
    if (stored.isNull() || !stored.isValid()) return QString();
    bool ok = false;
    const double v = stored.toDouble(&ok);
    return ok ? QString::number(v, 'f', 2) : stored.toString();
}

std::array<QString, kResultColumns> resultCells(const foundation::RecordSet& rs, int i) {
    std::array<QString, kResultColumns> cells;
    const QString crlf = QStringLiteral("\r\n");
    cells[0] = rs.text(i, 0);
    cells[1] = rs.text(i, 1);
    cells[2] = rs.text(i, 2);
    cells[3] = numberText(rs.value(i, 3)) + rs.text(i, 4);
    for (int c = 4; c <= 9; ++c) cells[c] = rs.text(i, c + 1);
    cells[10] = dateText(rs.text(i, 11));
    cells[11] = numberText(rs.value(i, 12));
    cells[12] = rs.text(i, 13);
    cells[13] = rs.text(i, 14);
    cells[14] = feeText(rs.value(i, 15));
    cells[15] = rs.text(i, 16);
    for (int c = 16; c <= 20; ++c) cells[c] = rs.text(i, c + 1) + crlf;
    cells[21] = rs.text(i, 22);
    return cells;
}

void fillResultGrid(grid::FlexGrid& g, const foundation::RecordSet& rs, const std::array<bool, 21>& ticks) {
    const int n = rs.RecordCount();
    g.setRows(n + 1);
    g.setFixedRows(1);
    g.setCols(kResultColumns);
    g.setFixedCols(0);
    g.setCol(kKeyColumn);
    const auto& columns = resultColumns();
    for (int c = 0; c < kResultColumns; ++c) {
        g.setColWidth(c, columns[c].width);
        g.setTextMatrix(0, c, QString::fromUtf8(columns[c].header));
        if (c > 0) {
            g.setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
            g.setColAlignmentFixed(c, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    g.setRowHeight(0, grid::pixelsToTwips(foundation::SkinPalette[foundation::BandHeight]));
    foundation::setFilledMark(g, 2);
    g.setFocusRect(0);
    for (int i = 0; i < n; ++i) {
        const auto cells = resultCells(rs, i);
        for (int c = 0; c < kResultColumns; ++c) g.setTextMatrix(i + 1, c, cells[c]);
    }
    for (int c = 0; c < 21; ++c)
        if (!ticks[c]) g.setColWidth(c, 0);
    g.setColWidth(kKeyColumn, 0);
    fitResultColumns(g);
}

void fitResultColumns(grid::FlexGrid& g) { grid::fitColumns(g, {0, 8, 9, 10}); }

void resetResultGrid(grid::FlexGrid& g) {
    g.Clear();
    g.setFixedCols(0);
    g.setRows(2);
    g.setFixedRows(1);
    g.setCols(1);
    g.setTextMatrix(0, 0, QStringLiteral("查询结果"));
    g.setColWidth(0, grid::pixelsToTwips(g.clientRect().width()));
    g.setColAlignment(0, Qt::AlignCenter);
    g.setColAlignmentFixed(0, Qt::AlignCenter);
    foundation::setEmptyMark(g);
    g.setFocusRect(0);
    g.setRowSel(g.Rows() - 1);
}

}  // namespace query
