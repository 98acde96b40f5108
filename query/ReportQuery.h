// The report query without its form: the statement of the conditions, the result
// columns with their cell texts, and filling the result grid.
#pragma once

#include <array>
#include <optional>
#include <QDate>
#include <QString>
#include <QVariantList>

namespace foundation {
class RecordSet;
}
namespace grid {
class FlexGrid;
}

namespace query {

// The whole days from..to as bounds for column >= first and column < afterLast (ISO
// dates), so a stored date with or without a time of day falls inside.
struct DayBounds {
    QString first;
    QString afterLast;
};
DayBounds dayBounds(const QDate& from, const QDate& to);

// The fifteen inputs of the conditions panel by their control names. A text is a
// condition when it is not the empty string (blanks count).
struct QueryConditions {
    std::optional<QDate> DT1, DT2;
    QString Text3, Text4, Text5, Text6, Text7, Text8, Text9, Text10, Text11, Text12, Text13, Text14, Text15;
};

struct QueryStatement {
    QString Sql;           // the conditions joined, without the leading "and"
    QString statement;     // the whole SELECT
    QVariantList params;   // bound in order
    QString refusal;       // set when an input cannot become a condition (an age that is no number)
};

// The statement of the conditions; Sql is empty when no input is a condition.
QueryStatement buildReportQuery(const QueryConditions& c);

constexpr int kResultColumns = 22;
constexpr int kKeyColumn = 21;  // "序号", the report's ctid, always hidden

struct ResultColumn {
    const char* header;
    int width;       // twips, as a query sets it
    int tickWidth;   // twips, as ticking its box again sets it
    bool ticked;     // ticked when the form opens
};
const std::array<ResultColumn, kResultColumns>& resultColumns();

// The 22 cell texts of result row i.
std::array<QString, kResultColumns> resultCells(const foundation::RecordSet& rs, int i);

// A fee as shown: two decimals, no grouping; Null as the empty text.
QString feeText(const QVariant& stored);
// A stored number without a trailing ".0"; Null as the empty text.
QString numberText(const QVariant& stored);
// A stored date (with or without a time of day) as yyyy-mm-dd; other text as stored.
QString dateText(const QString& stored);

// Puts the rows into the grid (header, widths, header height, filled mark that
// highlights while focused) and hides the columns whose box is not ticked.
void fillResultGrid(grid::FlexGrid& g, const foundation::RecordSet& rs, const std::array<bool, 21>& ticks);

// Widens the DSA number, in- and out-patient number and date columns to their texts.
void fitResultColumns(grid::FlexGrid& g);

// The grid without a result: one column as wide as the grid, header "查询结果".
void resetResultGrid(grid::FlexGrid& g);

}  // namespace query
