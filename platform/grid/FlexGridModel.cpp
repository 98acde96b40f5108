/*
 * Holds a grid's rows and columns in two vectors and works out merging, selection and pixel
 * geometry from them on each call, with no cached layout. Sizes stay in twips and pass through
 * colPixels and rowPixels, so cell boxes, hit tests and scroll limits add up the same pixels.
 * Changing the number of rows or columns limits the current cell and selection but not the scroll
 * position, which depends on a viewport; clampScroll has to follow before the geometry is used.
 */
#include "grid/FlexGridModel.h"

#include <algorithm>
#include <cmath>

#include "grid/FlexGrid.h"

namespace grid {

// A whole number of twips never lands on an exact half pixel, as 15 is odd, so this gives the
// nearest pixel: 247 twips are 16, 248 are 17.
int twipsToPixels(int twips) { return int(std::nearbyint(double(twips) / kTwipsPerPixel)); }
int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

FlexGridModel::FlexGridModel() : rows_(2), cols_(2) {}

bool FlexGridModel::setRows(int n) {
    if (n < fixedRows_) return false;
    rows_.resize(size_t(n));
    clampSelection();
    return true;
}

bool FlexGridModel::setCols(int n) {
    if (n < fixedCols_) return false;
    cols_.resize(size_t(n));
    for (auto& row : rows_) {
        // A row's texts may be shorter than the column count, so growing needs no work here.
        // Shrinking has to cut texts and formats, or they would reappear when columns are added
        // again.
        if (row.texts.size() > n) row.texts.resize(n);
        for (auto it = row.formats.begin(); it != row.formats.end();)
            it = it.key() >= n ? row.formats.erase(it) : std::next(it);
    }
    clampSelection();
    return true;
}

bool FlexGridModel::setFixedRows(int n) {
    if (n < 0 || n > rows()) return false;
    // A grid at its first scrolling row stays there when the fixed rows change.
    topRow_ = topRow_ <= fixedRows_ ? n : std::max(topRow_, n);
    fixedRows_ = n;
    return true;
}

bool FlexGridModel::setFixedCols(int n) {
    if (n < 0 || n > cols()) return false;
    // A grid at its first scrolling column stays there: with no fixed column left, column 0.
    leftCol_ = leftCol_ <= fixedCols_ ? n : std::max(leftCol_, n);
    fixedCols_ = n;
    return true;
}

QString FlexGridModel::text(int r, int c) const {
    if (!inRange(r, c)) return {};
    const auto& texts = rows_[size_t(r)].texts;
    return c < texts.size() ? texts[c] : QString();
}

bool FlexGridModel::setText(int r, int c, const QString& text) {
    if (!inRange(r, c)) return false;
    auto& texts = rows_[size_t(r)].texts;
    if (c >= texts.size()) {
        // A blank cell past the stored texts already reads as empty, so nothing is allocated and
        // the write counts as done.
        if (text.isEmpty()) return true;
        texts.resize(c + 1);
    }
    texts[c] = text;
    return true;
}

// The current row, selection and scroll position are plain indices that don't move with the rows:
// after an insert above the current row, the same index refers to different content.
bool FlexGridModel::addItem(const QString& tabSeparated, int index) {
    if (index == -1) index = rows();
    if (index < 0 || index > rows()) return false;
    RowData row;
    const QStringList parts = tabSeparated.split(QLatin1Char('\t'));
    for (int c = 0; c < parts.size() && c < cols(); ++c) row.texts.append(parts[c]);
    rows_.insert(rows_.begin() + index, std::move(row));
    return true;
}

bool FlexGridModel::removeItem(int r) {
    if (r < fixedRows_ || r >= rows() || rows() - fixedRows_ <= 1) return false;
    rows_.erase(rows_.begin() + r);
    clampSelection();
    return true;
}

void FlexGridModel::clearTexts() {
    for (auto& row : rows_) row.texts.clear();
}

const CellFormat* FlexGridModel::format(int r, int c) const {
    if (!inRange(r, c)) return nullptr;
    const auto& formats = rows_[size_t(r)].formats;
    auto it = formats.constFind(c);
    return it == formats.cend() ? nullptr : &*it;
}

bool FlexGridModel::setFormat(int r, int c, const CellFormat& f) {
    if (!inRange(r, c)) return false;
    rows_[size_t(r)].formats[c] = f;
    return true;
}

CellFormat* FlexGridModel::formatFor(int r, int c) {
    if (!inRange(r, c)) return nullptr;
    return &rows_[size_t(r)].formats[c];
}

int FlexGridModel::colWidth(int c) const {
    if (c < 0 || c >= cols()) return 0;
    const int w = cols_[size_t(c)].width;
    return w < 0 ? kDefaultColWidth : w;
}

bool FlexGridModel::setColWidth(int c, int twips) {
    if (c < 0 || c >= cols()) return false;
    cols_[size_t(c)].width = twips < 0 ? -1 : twips;
    return true;
}

int FlexGridModel::rowHeight(int r) const {
    if (r < 0 || r >= rows()) return 0;
    const int h = rows_[size_t(r)].height;
    return h < 0 ? kDefaultRowHeight : h;
}

bool FlexGridModel::setRowHeight(int r, int twips) {
    if (r < 0 || r >= rows()) return false;
    rows_[size_t(r)].height = twips < 0 ? -1 : twips;
    return true;
}

// Each column is rounded by itself and sums are taken over these pixels: three columns of 100
// twips are 7 pixels each, 21 together, though 300 twips at once would be 20.
int FlexGridModel::colPixels(int c) const { return twipsToPixels(colWidth(c)); }
int FlexGridModel::rowPixels(int r) const { return twipsToPixels(rowHeight(r)); }

int FlexGridModel::colAlignment(int c) const {
    return c >= 0 && c < cols() ? cols_[size_t(c)].alignment : kDefaultAlignment;
}

bool FlexGridModel::setColAlignment(int c, int alignment) {
    if (c < 0 || c >= cols()) return false;
    cols_[size_t(c)].alignment = alignment;
    return true;
}

int FlexGridModel::colAlignmentFixed(int c) const {
    return c >= 0 && c < cols() ? cols_[size_t(c)].alignmentFixed : kDefaultAlignment;
}

bool FlexGridModel::setColAlignmentFixed(int c, int alignment) {
    if (c < 0 || c >= cols()) return false;
    cols_[size_t(c)].alignmentFixed = alignment;
    return true;
}

int FlexGridModel::cellAlignment(int r, int c) const {
    if (const CellFormat* f = format(r, c); f && f->alignment) return *f->alignment;
    return r < fixedRows_ || c < fixedCols_ ? colAlignmentFixed(c) : colAlignment(c);
}

bool FlexGridModel::mergeRow(int r) const { return r >= 0 && r < rows() && rows_[size_t(r)].merge; }

bool FlexGridModel::setMergeRow(int r, bool on) {
    if (r < 0 || r >= rows()) return false;
    rows_[size_t(r)].merge = on;
    return true;
}

bool FlexGridModel::mergeCol(int c) const { return c >= 0 && c < cols() && cols_[size_t(c)].merge; }

bool FlexGridModel::setMergeCol(int c, bool on) {
    if (c < 0 || c >= cols()) return false;
    cols_[size_t(c)].merge = on;
    return true;
}

bool FlexGridModel::sameText(int r1, int c1, int r2, int c2) const { return text(r1, c1) == text(r2, c2); }

// The horizontal run of (r, c) as a one-row range.
CellRange FlexGridModel::rowRun(int r, int c, bool merge) const {
    CellRange run{r, c, r, c};
    if (!merge || !mergeRow(r) || text(r, c).isEmpty()) return run;
    // These bounds keep the run on its own side of the fixed border. With one fixed column and
    // texts B, B, B, C, column 2 gives the run 1 to 2, without the equal text in column 0.
    const int first = c < fixedCols_ ? 0 : fixedCols_;
    const int last = c < fixedCols_ ? fixedCols_ - 1 : cols() - 1;
    while (run.left > first && sameText(r, run.left - 1, r, c)) --run.left;
    while (run.right < last && sameText(r, run.right + 1, r, c)) ++run.right;
    return run;
}

// Finds the horizontal run first, then extends it up and down by whole rows. That second step
// needs the merge flag on every column of the run; otherwise the block stays one row high.
CellRange FlexGridModel::mergedRange(int r, int c, bool mergeCells) const {
    if (!inRange(r, c)) return {};
    CellRange range = rowRun(r, c, mergeCells);
    if (!mergeCells || text(r, c).isEmpty()) return range;
    for (int k = range.left; k <= range.right; ++k)
        if (!mergeCol(k)) return range;
    // Rows join when their run covers the same columns with the same text.
    const auto joins = [&](int k) {
        if (!sameText(k, c, r, c)) return false;
        // A row whose own merge flag is off gives a one-column run. If row 1 reads X, X and row 2
        // reads X, Y, with both rows merging, the runs are two and one columns wide, so the rows
        // stay apart.
        const CellRange other = rowRun(k, c, true);
        return other.left == range.left && other.right == range.right;
    };
    const int first = r < fixedRows_ ? 0 : fixedRows_;
    const int last = r < fixedRows_ ? fixedRows_ - 1 : rows() - 1;
    while (range.top > first && joins(range.top - 1)) --range.top;
    while (range.bottom < last && joins(range.bottom + 1)) ++range.bottom;
    return range;
}

bool FlexGridModel::setRow(int r) {
    if (r < 0 || r >= rows()) return false;
    // Both selection ends collapse, so set the current cell before rowSel or colSel when selecting
    // a range.
    row_ = rowSel_ = r;
    colSel_ = col_;
    return true;
}

bool FlexGridModel::setCol(int c) {
    if (c < 0 || c >= cols()) return false;
    col_ = colSel_ = c;
    rowSel_ = row_;
    return true;
}

bool FlexGridModel::setRowSel(int r) {
    if (r < 0 || r >= rows()) return false;
    rowSel_ = r;
    return true;
}

bool FlexGridModel::setColSel(int c) {
    if (c < 0 || c >= cols()) return false;
    colSel_ = c;
    return true;
}

bool FlexGridModel::hasSelection() const {
    if (row_ < fixedRows_ || row_ >= rows()) return false;
    return selectionMode_ == 1 || (col_ >= fixedCols_ && col_ < cols());
}

CellRange FlexGridModel::selection() const {
    if (!hasSelection()) return {};
    CellRange s{std::min(row_, rowSel_), std::min(col_, colSel_), std::max(row_, rowSel_), std::max(col_, colSel_)};
    if (selectionMode_ == 1) {
        s.left = fixedCols_;
        s.right = cols() - 1;
    } else if (selectionMode_ == 2) {
        s.top = fixedRows_;
        s.bottom = rows() - 1;
    }
    // An end inside the fixed cells is pulled back to the first scrolling one, so the selection
    // never includes fixed rows or columns: row 3 with rowSel 0 and one fixed row gives rows 1 to
    // 3.
    s.top = std::max(s.top, fixedRows_);
    s.left = std::max(s.left, fixedCols_);
    return s;
}

// The extra hasSelection test matters for (-1, -1), cellAt's answer for no cell, which an empty
// range of -1s would contain.
bool FlexGridModel::isSelected(int r, int c) const { return hasSelection() && selection().contains(r, c); }

// Packs rows upwards from the last until the next doesn't fit. Ten rows of 16 pixels, one of them
// fixed, in a viewport of 100 leave 84; five rows take 80, so the result is 5. The last row counts
// even when it is taller than the space.
int FlexGridModel::maxTopRow(int viewportHeight) const {
    if (rows() <= fixedRows_) return fixedRows_;
    const int avail = viewportHeight - fixedHeight();
    int t = rows() - 1;
    int sum = rowPixels(t);
    while (t - 1 >= fixedRows_ && sum + rowPixels(t - 1) <= avail) sum += rowPixels(--t);
    return t;
}

int FlexGridModel::maxLeftCol(int viewportWidth) const {
    if (cols() <= fixedCols_) return fixedCols_;
    const int avail = viewportWidth - fixedWidth();
    int l = cols() - 1;
    int sum = colPixels(l);
    while (l - 1 >= fixedCols_ && sum + colPixels(l - 1) <= avail) sum += colPixels(--l);
    return l;
}

bool FlexGridModel::setTopRow(int r, int viewportHeight) {
    const int v = std::clamp(r, fixedRows_, maxTopRow(viewportHeight));
    if (v == topRow_) return false;
    topRow_ = v;
    return true;
}

bool FlexGridModel::setLeftCol(int c, int viewportWidth) {
    const int v = std::clamp(c, fixedCols_, maxLeftCol(viewportWidth));
    if (v == leftCol_) return false;
    leftCol_ = v;
    return true;
}

void FlexGridModel::clampScroll(int viewportWidth, int viewportHeight) {
    topRow_ = std::clamp(topRow_, fixedRows_, maxTopRow(viewportHeight));
    leftCol_ = std::clamp(leftCol_, fixedCols_, maxLeftCol(viewportWidth));
}

void FlexGridModel::clampSelection() {
    // An empty grid gives 0 rather than -1, and hasSelection still rejects it. Only the upper end
    // is limited, as a current row among the fixed ones is legal.
    const int lastRow = std::max(0, rows() - 1);
    const int lastCol = std::max(0, cols() - 1);
    row_ = std::min(row_, lastRow);
    rowSel_ = std::min(rowSel_, lastRow);
    col_ = std::min(col_, lastCol);
    colSel_ = std::min(colSel_, lastCol);
}

int FlexGridModel::fixedHeight() const {
    int h = 0;
    for (int r = 0; r < fixedRows_; ++r) h += rowPixels(r);
    return h;
}

int FlexGridModel::fixedWidth() const {
    int w = 0;
    for (int c = 0; c < fixedCols_; ++c) w += colPixels(c);
    return w;
}

int FlexGridModel::totalHeight() const {
    int h = 0;
    for (int r = 0; r < rows(); ++r) h += rowPixels(r);
    return h;
}

int FlexGridModel::totalWidth() const {
    int w = 0;
    for (int c = 0; c < cols(); ++c) w += colPixels(c);
    return w;
}

namespace {

// Start of item i along one axis: fixed items first, then scrolling items from first;
// -1 when i is scrolled out before first or starts beyond limit.
template <typename Size>
int startOf(int i, int fixed, int first, int origin, int limit, Size size) {
    int pos = origin;
    if (i < fixed) {
        for (int k = 0; k < i; ++k) pos += size(k);
        return pos;
    }
    if (i < first) return -1;
    for (int k = 0; k < fixed; ++k) pos += size(k);
    // Stops once past the limit, so a far-off row doesn't cost a walk over the whole grid. With
    // one fixed row, 16-pixel rows, first 4 and origin 0, row 6 starts at 16 + 32 = 48.
    for (int k = first; k < i && pos <= limit; ++k) pos += size(k);
    return pos <= limit ? pos : -1;
}

// The item covering coordinate p, or -1.
template <typename Size>
int itemAt(int p, int count, int fixed, int first, int origin, Size size) {
    // An item owns the pixels from its start up to, but not including, its end: with 16-pixel rows
    // from 0, pixel 15 is row 0 and pixel 16 is row 1. A zero-size item is never hit as long as p
    // is not before origin.
    int pos = origin;
    for (int k = 0; k < fixed; ++k) {
        pos += size(k);
        if (p < pos) return k;
    }
    for (int k = first; k < count; ++k) {
        pos += size(k);
        if (p < pos) return k;
    }
    return -1;
}

}  // namespace

QRect FlexGridModel::cellRect(int r, int c, const QRect& vp) const {
    if (!inRange(r, c)) return {};
    const int y = startOf(r, fixedRows_, topRow_, vp.top(), vp.bottom(), [this](int k) { return rowPixels(k); });
    const int x = startOf(c, fixedCols_, leftCol_, vp.left(), vp.right(), [this](int k) { return colPixels(k); });
    // startOf doesn't check fixed cells against the limit, so that happens here. The box is not
    // clipped and may reach past the viewport's right or bottom edge.
    if (y < 0 || x < 0 || y > vp.bottom() || x > vp.right()) return {};
    return QRect(x, y, colPixels(c), rowPixels(r));
}

QPoint FlexGridModel::cellAt(const QPoint& pos, const QRect& vp) const {
    if (!vp.contains(pos)) return {-1, -1};
    const int r = itemAt(pos.y(), rows(), fixedRows_, topRow_, vp.top(), [this](int k) { return rowPixels(k); });
    const int c = itemAt(pos.x(), cols(), fixedCols_, leftCol_, vp.left(), [this](int k) { return colPixels(k); });
    if (r < 0 || c < 0) return {-1, -1};
    return {c, r};
}

// Scrolls no further than needed, and leaves an axis alone when its index is fixed or out of
// range. With 16-pixel rows, 84 pixels free and top row 1, showing row 8 takes 128; dropping rows
// 1 to 3 leaves 80, so the top row becomes 4. A row taller than the space ends up as the top row.
bool FlexGridModel::ensureVisible(int r, int c, const QRect& vp) {
    const int oldTop = topRow_, oldLeft = leftCol_;
    if (r >= fixedRows_ && r < rows()) {
        if (r < topRow_) topRow_ = r;
        const int avail = vp.height() - fixedHeight();
        int used = 0;
        for (int k = topRow_; k <= r; ++k) used += rowPixels(k);
        while (topRow_ < r && used > avail) used -= rowPixels(topRow_++);
    }
    if (c >= fixedCols_ && c < cols()) {
        if (c < leftCol_) leftCol_ = c;
        const int avail = vp.width() - fixedWidth();
        int used = 0;
        for (int k = leftCol_; k <= c; ++k) used += colPixels(k);
        while (leftCol_ < c && used > avail) used -= colPixels(leftCol_++);
    }
    return topRow_ != oldTop || leftCol_ != oldLeft;
}

}  // namespace grid
