// The hierarchical grid every list form uses: rows and columns of text cells,
// fixed (header) rows and columns, widths and heights in twips, merged cells,
// and a current cell. Row 0 is the header row; a current row of 0 means "no selection".
#pragma once

#include <functional>
#include <initializer_list>

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>
#include <QWidget>

#include "grid/FlexGridModel.h"

class QPainter;

namespace grid {

// Twips per pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;
// Pixels of a length in twips, rounded half to even as the platform does.
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
// The widest a column grows when it is fitted to its texts (200 pixels).
constexpr int kMaxFitTwips = 3000;

class FlexGrid : public QWidget {
    Q_OBJECT
    // Names as the platform's grid has them, so forms and the grid skin bind by name.
    Q_PROPERTY(int Rows READ Rows WRITE setRows)
    Q_PROPERTY(int Cols READ Cols WRITE setCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE setFixedRows)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE setFixedCols)
    Q_PROPERTY(int Row READ Row WRITE setRow)
    Q_PROPERTY(int Col READ Col WRITE setCol)
    Q_PROPERTY(int RowSel READ RowSel WRITE setRowSel)
    Q_PROPERTY(int ColSel READ ColSel WRITE setColSel)
    Q_PROPERTY(int TopRow READ TopRow WRITE setTopRow)
    Q_PROPERTY(int LeftCol READ LeftCol WRITE setLeftCol)
    Q_PROPERTY(int HighLight READ HighLight WRITE setHighLight)      // 0 never, 1 always, 2 with focus
    Q_PROPERTY(int SelectionMode READ SelectionMode WRITE setSelectionMode)  // 0 free, 1 by row, 2 by column
    Q_PROPERTY(bool MergeCells READ MergeCells WRITE setMergeCells)
    Q_PROPERTY(int FocusRect READ FocusRect WRITE setFocusRect)  // 0 none, 1 dotted on the current cell
    Q_PROPERTY(QColor GridColor READ GridColor WRITE setGridColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor BackColorFixed READ BackColorFixed WRITE setBackColorFixed)
    Q_PROPERTY(QColor BackColorBkg READ BackColorBkg WRITE setBackColorBkg)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)

public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // Size. Growing keeps existing cells; shrinking drops the cells cut off.
    int Rows() const;
    void setRows(int n);
    int Cols() const;
    void setCols(int n);
    int FixedRows() const;
    void setFixedRows(int n);
    int FixedCols() const;
    void setFixedCols(int n);

    // Cells. Out-of-range reads give an empty text; out-of-range writes are ignored.
    Q_INVOKABLE QString TextMatrix(int row, int col) const;
    Q_INVOKABLE void setTextMatrix(int row, int col, const QString& text);
    // Appends a row (cells separated by tabs), or inserts it before index when index >= 0.
    Q_INVOKABLE void AddItem(const QString& tabSeparated, int index = -1);
    // Removes one row; the last non-fixed row of a grid cannot be removed (as the platform refuses).
    Q_INVOKABLE bool RemoveItem(int row);
    // Empties every cell's text, keeping the size.
    Q_INVOKABLE void Clear();

    // Geometry in twips.
    Q_INVOKABLE int ColWidth(int col) const;
    Q_INVOKABLE void setColWidth(int col, int twips);
    Q_INVOKABLE int RowHeight(int row) const;
    Q_INVOKABLE void setRowHeight(int row, int twips);
    // Alignment of a column's cells (Qt::Alignment flags) and of its fixed cells.
    Q_INVOKABLE void setColAlignment(int col, int alignment);
    Q_INVOKABLE int ColAlignment(int col) const;
    Q_INVOKABLE void setColAlignmentFixed(int col, int alignment);
    Q_INVOKABLE int ColAlignmentFixed(int col) const;
    // Merging of equal neighbouring cells, by row and by column (with MergeCells on).
    Q_INVOKABLE void setMergeRow(int row, bool merge);
    Q_INVOKABLE void setMergeCol(int col, bool merge);
    Q_INVOKABLE bool MergeRow(int row) const;
    Q_INVOKABLE bool MergeCol(int col) const;
    // Per-cell look (the platform's CellFont..., CellBackColor, CellForeColor on the current cell).
    Q_INVOKABLE void setCellFont(int row, int col, const QFont& font);
    Q_INVOKABLE void setCellBackColor(int row, int col, const QColor& color);
    Q_INVOKABLE void setCellForeColor(int row, int col, const QColor& color);
    Q_INVOKABLE void setCellAlignment(int row, int col, int alignment);
    // What a cell is drawn with: its own look, else the grid's (or its column's alignment).
    Q_INVOKABLE QFont CellFont(int row, int col) const;
    Q_INVOKABLE QColor CellBackColor(int row, int col) const;
    Q_INVOKABLE QColor CellForeColor(int row, int col) const;
    Q_INVOKABLE int CellAlignment(int row, int col) const;
    // The text a cell shows: line breaks as blanks, cut at its end with "…" when it is
    // wider than the cell (or its merged block).
    Q_INVOKABLE QString DisplayedText(int row, int col) const;
    // The whole text of a cell that shows it cut (its tooltip, line by line whatever its breaks);
    // empty when it shows whole.
    Q_INVOKABLE QString CellToolTip(int row, int col) const;
    // Pixels a column needs to show the cell's text whole: the text in its font and the margins.
    Q_INVOKABLE int TextExtent(int row, int col) const;
    // The widest TextExtent of a column's cells from firstRow down.
    Q_INVOKABLE int ColTextExtent(int col, int firstRow = 0) const;

    // Current cell and selection.
    int Row() const;
    void setRow(int row);
    int Col() const;
    void setCol(int col);
    int RowSel() const;
    void setRowSel(int row);
    int ColSel() const;
    void setColSel(int col);
    int TopRow() const;
    void setTopRow(int row);
    int LeftCol() const;
    void setLeftCol(int col);
    int HighLight() const;
    void setHighLight(int mode);
    int SelectionMode() const;
    void setSelectionMode(int mode);
    bool MergeCells() const;
    void setMergeCells(bool on);
    int FocusRect() const;
    void setFocusRect(int mode);

    QColor GridColor() const;
    void setGridColor(const QColor& c);
    QColor BackColor() const;
    void setBackColor(const QColor& c);
    QColor BackColorFixed() const;
    void setBackColorFixed(const QColor& c);
    QColor BackColorBkg() const;
    void setBackColorBkg(const QColor& c);
    QColor ForeColor() const;
    void setForeColor(const QColor& c);

    // Pixel rectangle of a cell in widget coordinates (empty when scrolled out).
    Q_INVOKABLE QRect cellRect(int row, int col) const;
    // The cell under a widget point (x = column, y = row), or (-1, -1).
    Q_INVOKABLE QPoint cellAt(const QPoint& pos) const;
    // Height in pixels of the fixed rows at the top.
    Q_INVOKABLE int fixedHeight() const;
    // The cell area in widget coordinates: inside the border, without the scroll bars.
    Q_INVOKABLE QRect clientRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Cells, sizes and selection, for tests and printing.
    const FlexGridModel& model() const;

signals:
    void Click();
    void DblClick();
    void SelChange();
    void EnterCell();
    void RowColChange();
    void KeyPress(int& KeyAscii);
    void MouseUp(int Button, int Shift, double x, double y);
    // After the grid painted itself, with the painter still active: the grid skin draws here.
    void afterPaint(QPainter* painter);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void invalidateLayout();
    void ensureLayout() const;
    void layoutScrollBars();
    void syncScrollBars();
    void moveCurrent(const std::function<void()>& change);
    void clickCell(QMouseEvent* e);

    struct Impl;
    Impl* d;
};

// Widens each of the columns to the widest text it shows from firstRow down (the header
// included by default), at most to maxTwips and never narrower than it is; a hidden column
// (width 0) stays hidden. What they gain is taken from column giver (-1: none), which
// keeps its header's width.
void fitColumns(FlexGrid& g, std::initializer_list<int> cols, int giver = -1, int maxTwips = kMaxFitTwips,
                int firstRow = 0);

}  // namespace grid
