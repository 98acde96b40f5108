// The grid's cells, sizes, selection and geometry without a widget, so tests can drive it directly.
#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

namespace grid {

// Looks of one cell that differ from its grid's.
struct CellFormat {
    std::optional<QFont> font;
    std::optional<QColor> back;
    std::optional<QColor> fore;
    std::optional<int> alignment;
};

// A rectangle of cell indices: rows top..bottom, columns left..right, inclusive.
struct CellRange {
    int top = -1, left = -1, bottom = -1, right = -1;
    bool contains(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
    bool operator==(const CellRange&) const = default;
};

class FlexGridModel {
public:
    static constexpr int kDefaultColWidth = 960;   // twips
    static constexpr int kDefaultRowHeight = 240;  // twips
    static constexpr int kDefaultAlignment = 0x01 | 0x80;  // Qt::AlignLeft | Qt::AlignVCenter

    FlexGridModel();

    // Size. Each setter returns false (and changes nothing) for a value out of range:
    // Rows >= FixedRows >= 0, Cols >= FixedCols >= 0. A grid scrolled to its start stays
    // at its start when FixedRows or FixedCols changes (no fixed column: column 0 first).
    int rows() const { return int(rows_.size()); }
    int cols() const { return int(cols_.size()); }
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    bool setRows(int n);
    bool setCols(int n);
    bool setFixedRows(int n);
    bool setFixedCols(int n);

    // Cells; out of range reads are empty, writes return false.
    QString text(int r, int c) const;
    bool setText(int r, int c, const QString& text);
    // Inserts a row of tab-separated texts before index, or appends when index is -1.
    bool addItem(const QString& tabSeparated, int index);
    // Removes a non-fixed row unless it is the only one.
    bool removeItem(int r);
    void clearTexts();

    const CellFormat* format(int r, int c) const;
    bool setFormat(int r, int c, const CellFormat& f);
    CellFormat* formatFor(int r, int c);  // created on demand; nullptr when out of range

    // Sizes in twips (a negative value restores the default) and in pixels.
    int colWidth(int c) const;
    bool setColWidth(int c, int twips);
    int rowHeight(int r) const;
    bool setRowHeight(int r, int twips);
    int colPixels(int c) const;
    int rowPixels(int r) const;

    int colAlignment(int c) const;
    bool setColAlignment(int c, int alignment);
    int colAlignmentFixed(int c) const;
    bool setColAlignmentFixed(int c, int alignment);
    // Alignment a cell is drawn with: its own, else its column's.
    int cellAlignment(int r, int c) const;

    bool mergeRow(int r) const;
    bool setMergeRow(int r, bool on);
    bool mergeCol(int c) const;
    bool setMergeCol(int c, bool on);
    // The block of equal neighbouring texts that (r, c) belongs to. Runs stop at the
    // border between fixed and scrolling cells; empty texts never merge.
    CellRange mergedRange(int r, int c, bool mergeCells) const;

    // Current cell, selection end and scroll position.
    int row() const { return row_; }
    int col() const { return col_; }
    int rowSel() const { return rowSel_; }
    int colSel() const { return colSel_; }
    int topRow() const { return topRow_; }
    int leftCol() const { return leftCol_; }
    int selectionMode() const { return selectionMode_; }
    // Setting the current row or column collapses the selection onto it.
    bool setRow(int r);
    bool setCol(int c);
    bool setRowSel(int r);
    bool setColSel(int c);
    void setSelectionMode(int mode) { selectionMode_ = mode; }
    // Row 0 (any fixed row) as current row selects nothing.
    bool hasSelection() const;
    bool isSelected(int r, int c) const;
    CellRange selection() const;

    // Scroll position, clamped to what the viewport size allows.
    bool setTopRow(int r, int viewportHeight);
    bool setLeftCol(int c, int viewportWidth);
    int maxTopRow(int viewportHeight) const;
    int maxLeftCol(int viewportWidth) const;
    // Keeps the scroll position valid after a change of size or viewport.
    void clampScroll(int viewportWidth, int viewportHeight);

    // Geometry in pixels against a viewport (the cell area in widget coordinates).
    int fixedHeight() const;
    int fixedWidth() const;
    int totalHeight() const;
    int totalWidth() const;
    // A cell's box (its last column and row of pixels are its grid lines); empty when out of view.
    QRect cellRect(int r, int c, const QRect& viewport) const;
    // The cell under a point, or (-1, -1) (x = column, y = row).
    QPoint cellAt(const QPoint& pos, const QRect& viewport) const;
    // Scrolls so that cell (r, c) is in full view where possible; true when anything moved.
    bool ensureVisible(int r, int c, const QRect& viewport);

private:
    struct RowData {
        QVector<QString> texts;
        QHash<int, CellFormat> formats;
        int height = -1;
        bool merge = false;
    };
    struct ColData {
        int width = -1;
        int alignment = kDefaultAlignment;
        int alignmentFixed = kDefaultAlignment;
        bool merge = false;
    };
    bool inRange(int r, int c) const { return r >= 0 && r < rows() && c >= 0 && c < cols(); }
    void clampSelection();
    bool sameText(int r1, int c1, int r2, int c2) const;
    CellRange rowRun(int r, int c, bool merge) const;

    std::vector<RowData> rows_;
    std::vector<ColData> cols_;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1;
    int topRow_ = 1, leftCol_ = 1;
    int selectionMode_ = 0;
};

}  // namespace grid
