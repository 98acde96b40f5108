// The common descriptions without widgets: the grid's columns and rows for a screen,
// a category's phrases from cyms, and storing one edited cell.
#pragma once

#include <optional>
#include <QString>
#include <QVector>

#include "ModADOconnect.h"

namespace editor {

// Column widths and row heights (twips) of the description grid.
struct DescriptionGridLayout {
    QVector<int> colWidths;
    QVector<int> rowHeights;
    bool operator==(const DescriptionGridLayout&) const = default;
};
// For fitToScreen 0 (a screen 1024 pixels wide) or 1 (the real screen); the height
// follows the real screen in both. Empty for another fitToScreen value.
DescriptionGridLayout layoutDescriptionGrid(int fitToScreen, int screenWidthPx, int screenHeightPx,
                                            int picdataWidth, int pictureColumnWidth, int gridLeft);

// One phrase of a category.
struct DescriptionCell {
    int row = 0, col = 0;
    QString text;
};
// The cells of category flid: the status of the query and, when it found rows, the cells.
struct DescriptionLoad {
    foundation::StatusCollection status;
    QVector<DescriptionCell> cells;
};
DescriptionLoad loadDescriptions(int category);

// The in-place editor closed with Enter: nullopt when the text equals the cell's (nothing
// runs); otherwise the status of the one bound UPDATE that stores the trimmed text in the
// cell's row of cyms.
std::optional<foundation::StatusCollection> saveDescriptionCell(int category, int row, int col,
                                                                const QString& cellText, const QString& edited);

// Where the in-place editor opens over cell (r, c), in twips relative to the grid's
// container; nullopt when the cell starts below the grid's visible height. scrollOneRow
// asks the grid to scroll on by one row first.
struct DescriptionEditorPlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool scrollOneRow = false;
    bool operator==(const DescriptionEditorPlace&) const = default;
};
std::optional<DescriptionEditorPlace> placeDescriptionEditor(const QVector<int>& colWidths,
                                                             const QVector<int>& rowHeights, int topRow,
                                                             int leftCol, int r, int c, int gridLeft,
                                                             int gridHeight);

}  // namespace editor
