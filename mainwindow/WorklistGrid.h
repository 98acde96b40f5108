// What the two worklists share on the main window's grid: the empty mark, the
// header row, the column that takes up a wide screen, and the statement type.
#pragma once

#include <cstdint>
#include <memory>
#include <QString>
#include <QVariantList>

#include "GridMarks.h"

namespace foundation {
class RecordSet;
}

namespace grid {
class FlexGrid;
}

namespace mainwindow {

// A SELECT with its values, bound in order.
struct ListStatement {
    QString sql;
    QVariantList params;
};

using foundation::kButtonShadowColor;
using foundation::kWhite;

struct ListColumn {
    const char* header;
    int width;      // twips
    int alignment;  // Qt::Alignment of the data cells
};

// Width in twips of a column of baseTwips that takes up the screen beyond 1024 pixels.
int widenedColumnWidth(int baseTwips, int screenPixels);
// Width of the primary screen in pixels (1024 without a screen).
int screenWidthPixels();

using foundation::setEmptyMark;
using foundation::setFilledMark;
using foundation::hasEmptyMark;

// Runs a list's statement and sizes the grid for its rows with the filled mark; nullptr when
// nothing was found (the list stays empty) or the query failed (its text was shown).
std::shared_ptr<const foundation::RecordSet> fillListRows(grid::FlexGrid& g, const ListStatement& statement);

// Clears the grid to a header row and one blank row with these columns, at its first column;
// column wideColumn takes up a wide screen. Sets the empty mark and the header height.
void resetList(grid::FlexGrid& g, const ListColumn* columns, int count, int wideColumn, int screenPixels);

}  // namespace mainwindow
