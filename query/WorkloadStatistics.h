// The six workload statistics without their form: statements over the report dates,
// the titled table with its totals, and the grid that shows it.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace grid {
class FlexGrid;
}

namespace query {

constexpr int kStatisticCount = 6;

// The statistic's name (button caption and table title) and its three column headers.
QString statisticName(int index);
QStringList statisticHeaders(int index);

struct StatisticTable {
    QString title;
    QString dateLine;
    QStringList headers;
    QVector<QStringList> rows;  // three cells each
    qint64 amountCents = 0;     // the fees, summed exactly
    qint64 countTotal = 0;
    QString totalsLine() const;
};

struct StatisticResult {
    int errorNumber = 0;  // as QueryRecords reports it; 0 when table holds the result
    QString errorText;
    StatisticTable table;
};

// An amount of cents as "0.00".
QString centsText(qint64 cents);

// Runs statistic index over the report dates from..to, both days included. An
// inverted range is refused without a query.
StatisticResult runStatistic(int index, const QDate& from, const QDate& to);

// Title (merged, 18 point, centred, 450 twips high), date line (merged, 9 point),
// headers, rows and totals (merged) in three columns of 2000 twips, the first one widened
// to show every key whole.
void fillStatisticsGrid(grid::FlexGrid& g, const StatisticTable& t);

}  // namespace query
