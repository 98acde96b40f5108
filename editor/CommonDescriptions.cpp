/*
 * Sizes the phrase grid, reads and stores its cells in the table cyms, and places the in-place
 * editor over a cell. No state is kept between calls: the widths and heights worked out for the
 * grid are what the editor placement expects back, and a loaded cell's row and column identify it
 * again when it is saved.
 */
#include "CommonDescriptions.h"

#include <cmath>

#include "EditorLayout.h"

namespace editor {

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int even(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

DescriptionGridLayout layoutDescriptionGrid(int fitToScreen, int screenWidthPx, int screenHeightPx,
                                            int picdataWidth, int pictureColumnWidth, int gridLeft) {
    if (fitToScreen != 0 && fitToScreen != 1) return {};
    const double widthPx = fitToScreen == 0 ? 1024 : screenWidthPx;
    const double availableW = layout::tw(widthPx) - picdataWidth - pictureColumnWidth - 290 - gridLeft;
    const int availableH = even((screenHeightPx - 768) / 2.0 * 15 + 1905);
    double growW = 0, growH = 0;
    if (fitToScreen == 1) {
        growW = (screenWidthPx / 1024.0 - 1) * 2 / 5;
        growH = (screenHeightPx / 768.0 - 1) / 2;
    }
    const double colWidth = (growW + 1) * 1600;
    const int rowHeight = even((growH + 1) * 270);
    const int aw = even(availableW), cw = even(colWidth);
    if (cw <= 0 || rowHeight <= 0) return {};
    const int cols = aw > 0 ? aw / cw : 0;
    const int restW = aw > 0 ? aw % cw : 0;
    const int rows = availableH > 0 ? availableH / rowHeight : 0;
    const int restH = availableH > 0 ? availableH % rowHeight : 0;

    DescriptionGridLayout l;
    // The last two columns each take half of the leftover width, less 5 twips; the others keep the
    // plain width.
    for (int i = 0; i < cols; ++i)
        l.colWidths.append(i >= cols - 2 ? even(colWidth + restW / 2.0 - 5) : cw);
    // The leftover height is spread over the rows. With fitToScreen 0 and a screen 1080 high, 4245
    // twips hold 15 rows of 270 with 195 left, so each row becomes 283.
    for (int i = 0; i < rows; ++i) l.rowHeights.append(even(rowHeight + static_cast<double>(restH) / rows));
    return l;
}

DescriptionLoad loadDescriptions(int category) {
    DescriptionLoad out;
    out.status = foundation::QueryRecords(QStringLiteral("select * from cyms where flid=?"), {category});
    if (!out.status.ok()) return out;
    const auto rows = out.status.data();
    for (int i = 0; i < rows->RecordCount(); ++i)
        out.cells.append({rows->value(i, 1).toInt(), rows->value(i, 2).toInt(), rows->text(i, 3)});
    return out;
}

std::optional<foundation::StatusCollection> saveDescriptionCell(int category, int row, int col,
                                                                const QString& cellText, const QString& edited) {
    if (edited == cellText) return std::nullopt;
    return foundation::ExecuteSQL(QStringLiteral("update cyms set txtms=? where flid=? and \"row\"=? and col=?"),
                                  {edited.trimmed(), category, row, col});
}

std::optional<DescriptionEditorPlace> placeDescriptionEditor(const QVector<int>& colWidths,
                                                             const QVector<int>& rowHeights, int topRow,
                                                             int leftCol, int r, int c, int gridLeft,
                                                             int gridHeight) {
    int x = 0, y = 0;
    // An index outside the vector counts as width or height 0, because value() then returns a
    // default int.
    for (int i = leftCol; i < c; ++i) x += colWidths.value(i);
    for (int i = topRow; i < r; ++i) y += rowHeights.value(i);
    DescriptionEditorPlace place;
    place.left = gridLeft + x;
    place.height = rowHeights.value(r) - 10;
    place.width = colWidths.value(c) - 10;
    if (gridHeight < y) return std::nullopt;
    // With gridHeight 1000, y 800 and a row of 270, the editor is 260 high and would end at 1061,
    // so a scroll is asked for and top becomes 539.
    if (gridHeight < y + place.height + 1) {
        place.scrollOneRow = true;
        y -= place.height + 1;
    }
    place.top = y;
    return place;
}

}  // namespace editor
