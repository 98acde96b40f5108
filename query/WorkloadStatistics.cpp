#include "WorkloadStatistics.h"

#include <cstdlib>
#include <limits>

#include "ModADOconnect.h"
#include "ReportQuery.h"
#include "grid/FlexGrid.h"

namespace query {

namespace {
struct Statistic {
    const char* name;
    const char* headers[3];
    const char* key;    // the first column of a result row, and what the rows are grouped by
    bool grouped;
    const char* order;  // empty: rows in the order the database returns them
};

// Fees are added in whole cents so that sums are exact.
constexpr const char* kCents = "cast(round(coalesce(times,0)*100) as integer)";

const Statistic kStatistics[kStatisticCount] = {
    {"工作量明细统计", {"DSA号", "姓名", "金额"}, "obligate5", false, ""},
    {"工作量日分类统计", {"日期", "人次", "金额"}, "substr(rpdate,1,10)", true, "1"},
    {"工作量月分类统计", {"月份", "人次", "金额"},
     "strftime('%Y',rpdate)||'年'||cast(strftime('%m',rpdate) as integer)||'月'", true,
     "strftime('%Y',rpdate),strftime('%m',rpdate)"},
    {"申请医师分类统计", {"申请医师", "人次", "金额"}, "coalesce(utpatientid,'')", true, ""},
    {"报告医师分类统计", {"报告医师", "人次", "金额"}, "coalesce(rpdr,'')", true, ""},
    {"开单科室分类统计", {"开单科室", "人次", "金额"}, "coalesce(sectionoffice,'')", true, ""},
};

QString statement(const Statistic& s) {
    QString sql = QStringLiteral("select %1,%2,%3 from reports where rpdate>=? and rpdate<?")
                      .arg(QString::fromUtf8(s.key),
                           s.grouped ? QStringLiteral("count(*)") : QStringLiteral("brname"),
                           s.grouped ? QStringLiteral("sum(%1)").arg(QLatin1String(kCents)) : QLatin1String(kCents));
    if (s.grouped) {
        sql += QStringLiteral(" group by ") + QString::fromUtf8(s.key);
        if (s.order[0]) sql += QStringLiteral(" order by ") + QString::fromUtf8(s.order);
    }
    return sql;
}

QString longDate(const QDate& d) { return d.toString(QStringLiteral("yyyy年MM月dd日")); }
}  // namespace

QString statisticName(int index) {
    return index >= 0 && index < kStatisticCount ? QString::fromUtf8(kStatistics[index].name) : QString();
}

QStringList statisticHeaders(int index) {
    QStringList h;
    if (index < 0 || index >= kStatisticCount) return h;
    for (const char* c : kStatistics[index].headers) h << QString::fromUtf8(c);
    return h;
}

QString centsText(qint64 cents) {
    const qint64 whole = std::llabs(cents) / 100, rest = std::llabs(cents) % 100;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? QStringLiteral("-") : QString()).arg(whole).arg(rest, 2, 10, QLatin1Char('0'));
}

QString StatisticTable::totalsLine() const {
    return QStringLiteral("金额合计：") + centsText(amountCents) + QStringLiteral("   人次合计：") +
           QString::number(countTotal);
}

StatisticResult runStatistic(int index, const QDate& from, const QDate& to) {
    StatisticResult r;
    if (index < 0 || index >= kStatisticCount) {
        r.errorNumber = -1;
        return r;
    }
    if (from > to) {
        r.errorNumber = -1;
        r.errorText = QStringLiteral("开始日期不能晚于结束日期");
        return r;
    }
    const Statistic& s = kStatistics[index];
    const DayBounds bounds = dayBounds(from, to);
    const auto q = foundation::QueryRecords(statement(s), {bounds.first, bounds.afterLast});
    r.errorNumber = q.errorNumber();
    r.errorText = q.errorText();
    if (!q.ok()) return r;
    StatisticTable& t = r.table;
    t.title = statisticName(index);
    t.dateLine = QStringLiteral("统计日期: ") + longDate(from) + QStringLiteral(" - ") + longDate(to);
    t.headers = statisticHeaders(index);
    const foundation::RecordSet& rs = *q.data();
    const int n = rs.RecordCount();
    t.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qint64 cents = rs.value(i, 2).toLongLong();
        t.amountCents += cents;
        QString second = rs.text(i, 1);
        if (s.grouped) {
            const qint64 count = rs.value(i, 1).toLongLong();
            t.countTotal += count;
            second = QString::number(count);
        }
        t.rows.append({rs.text(i, 0), second, centsText(cents)});
    }
    if (!s.grouped) t.countTotal = n;
    return r;
}

void fillStatisticsGrid(grid::FlexGrid& g, const StatisticTable& t) {
    const int n = static_cast<int>(t.rows.size());
    g.Clear();
    g.setFixedRows(0);
    g.setFixedCols(0);
    // Rows made afresh: no merging, height or cell look of the former table stays.
    g.setRows(0);
    g.setCols(3);
    g.setRows(n + 4);
    g.setMergeCells(true);
    for (int c = 0; c < 3; ++c) {
        g.setColWidth(c, 2000);
        g.setTextMatrix(0, c, t.title);
        g.setTextMatrix(1, c, t.dateLine);
        g.setTextMatrix(2, c, t.headers.value(c));
    }
    QFont small = g.font();
    small.setPointSizeF(9);
    g.setCellFont(1, 0, small);
    g.setMergeRow(1, true);
    QFont big = g.font();
    big.setPointSizeF(18);
    g.setRowHeight(0, 450);
    g.setCellAlignment(0, 0, Qt::AlignCenter);
    g.setCellFont(0, 0, big);
    g.setMergeRow(0, true);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) g.setTextMatrix(i + 3, c, t.rows[i].value(c));
    // The key of each row (a DSA number in the detail) shows whole, so rows never look alike.
    grid::fitColumns(g, {0}, -1, std::numeric_limits<int>::max(), 2);
    for (int c = 0; c < 3; ++c) g.setTextMatrix(n + 3, c, t.totalsLine());
    g.setMergeRow(n + 3, true);
}

}  // namespace query
