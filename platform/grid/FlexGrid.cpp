#include "grid/FlexGrid.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include "text/StoredText.h"

namespace grid {

namespace {

// The grid's colours that no property sets.
const QColor kBorderColor(0x80, 0x80, 0x80);
const QColor kFixedLineColor(0x80, 0x80, 0x80);
const QColor kCornerColor(0xF0, 0xF0, 0xF0);
constexpr int kFrame = 1;         // border width in pixels
constexpr int kTextMargin = 2;    // pixels between a cell's edge and its text
constexpr int kWheelRows = 3;     // rows per wheel notch

int mouseButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int shiftState(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// A cell's text on one line: trailing line breaks dropped, the others shown as blanks.
QString singleLine(const QString& text) {
    QStringList lines = storedtext::lines(text);
    if (lines.size() == 1) return text;
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char(' '));
}

// A line as it fits into room pixels: whole, or cut at its end with "…".
QString fitLine(const QString& line, const QFontMetrics& fm, int room) {
    if (fm.horizontalAdvance(line) <= room) return line;
    return fm.elidedText(line, Qt::ElideRight, std::max(0, room));
}

// Pixels of a cell's width that its text may take.
int textRoom(int boxWidth) { return boxWidth - 2 * kTextMargin - 1; }

}  // namespace

struct FlexGrid::Impl {
    FlexGridModel m;
    QScrollBar* vbar = nullptr;
    QScrollBar* hbar = nullptr;
    QRect viewport;
    QSize layoutSize;
    bool layoutDirty = true;
    bool layoutQueued = false;
    bool pressed = false;
    int wheelRemainder = 0;
    int highLight = 1;
    int focusRect = 1;
    bool mergeCells = false;
    QColor gridColor{0xC0, 0xC0, 0xC0};
    QColor backColor{Qt::white};
    QColor backColorFixed{0xF0, 0xF0, 0xF0};
    QColor backColorBkg{0x80, 0x80, 0x80};
    QColor foreColor{Qt::black};
};

FlexGrid::FlexGrid(QWidget* parent) : QWidget(parent), d(new Impl) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->vbar = new QScrollBar(Qt::Vertical, this);
    d->hbar = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {d->vbar, d->hbar}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
    }
    connect(d->vbar, &QScrollBar::valueChanged, this, &FlexGrid::setTopRow);
    connect(d->hbar, &QScrollBar::valueChanged, this, &FlexGrid::setLeftCol);
}

FlexGrid::~FlexGrid() { delete d; }

const FlexGridModel& FlexGrid::model() const { return d->m; }

// ---- layout ----

void FlexGrid::invalidateLayout() {
    d->layoutDirty = true;
    update();
    if (!d->layoutQueued) {
        d->layoutQueued = true;
        QMetaObject::invokeMethod(this, [this] { ensureLayout(); }, Qt::QueuedConnection);
    }
}

void FlexGrid::ensureLayout() const {
    d->layoutQueued = false;
    if (!d->layoutDirty && d->layoutSize == size()) return;
    d->layoutDirty = false;
    d->layoutSize = size();
    const_cast<FlexGrid*>(this)->layoutScrollBars();
}

void FlexGrid::layoutScrollBars() {
    const QRect inner = rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int contentW = d->m.totalWidth();
    const int contentH = d->m.totalHeight();
    bool needV = false, needH = false;
    for (int pass = 0; pass < 3; ++pass) {
        needV = contentH > inner.height() - (needH ? extent : 0);
        needH = contentW > inner.width() - (needV ? extent : 0);
    }
    d->viewport = inner.adjusted(0, 0, needV ? -extent : 0, needH ? -extent : 0);
    d->m.clampScroll(d->viewport.width(), d->viewport.height());

    const QSignalBlocker bv(d->vbar), bh(d->hbar);
    d->vbar->setVisible(needV);
    d->hbar->setVisible(needH);
    if (needV) {
        d->vbar->setGeometry(d->viewport.right() + 1, inner.top(), extent, d->viewport.height());
        d->vbar->setRange(d->m.fixedRows(), d->m.maxTopRow(d->viewport.height()));
        d->vbar->setPageStep(std::max(1, d->viewport.height() / std::max(1, d->m.rowPixels(d->m.topRow()))));
        d->vbar->setValue(d->m.topRow());
    }
    if (needH) {
        d->hbar->setGeometry(inner.left(), d->viewport.bottom() + 1, d->viewport.width(), extent);
        d->hbar->setRange(d->m.fixedCols(), d->m.maxLeftCol(d->viewport.width()));
        d->hbar->setPageStep(1);
        d->hbar->setValue(d->m.leftCol());
    }
}

void FlexGrid::syncScrollBars() {
    const QSignalBlocker bv(d->vbar), bh(d->hbar);
    d->vbar->setValue(d->m.topRow());
    d->hbar->setValue(d->m.leftCol());
}

QRect FlexGrid::clientRect() const {
    ensureLayout();
    return d->viewport;
}

QSize FlexGrid::sizeHint() const {
    return {std::clamp(d->m.totalWidth() + 2 * kFrame, 160, 640), std::clamp(d->m.totalHeight() + 2 * kFrame, 80, 480)};
}

QSize FlexGrid::minimumSizeHint() const { return {40, 30}; }

// ---- size and cells ----

int FlexGrid::Rows() const { return d->m.rows(); }
void FlexGrid::setRows(int n) {
    if (d->m.setRows(n)) invalidateLayout();
}
int FlexGrid::Cols() const { return d->m.cols(); }
void FlexGrid::setCols(int n) {
    if (d->m.setCols(n)) invalidateLayout();
}
int FlexGrid::FixedRows() const { return d->m.fixedRows(); }
void FlexGrid::setFixedRows(int n) {
    if (d->m.setFixedRows(n)) invalidateLayout();
}
int FlexGrid::FixedCols() const { return d->m.fixedCols(); }
void FlexGrid::setFixedCols(int n) {
    if (d->m.setFixedCols(n)) invalidateLayout();
}

QString FlexGrid::TextMatrix(int row, int col) const { return d->m.text(row, col); }
void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (d->m.setText(row, col, text)) update();
}

void FlexGrid::AddItem(const QString& tabSeparated, int index) {
    if (d->m.addItem(tabSeparated, index)) invalidateLayout();
}

bool FlexGrid::RemoveItem(int row) {
    if (!d->m.removeItem(row)) return false;
    invalidateLayout();
    return true;
}

void FlexGrid::Clear() {
    d->m.clearTexts();
    update();
}

int FlexGrid::ColWidth(int col) const { return d->m.colWidth(col); }
void FlexGrid::setColWidth(int col, int twips) {
    if (d->m.setColWidth(col, twips)) invalidateLayout();
}
int FlexGrid::RowHeight(int row) const { return d->m.rowHeight(row); }
void FlexGrid::setRowHeight(int row, int twips) {
    if (d->m.setRowHeight(row, twips)) invalidateLayout();
}

void FlexGrid::setColAlignment(int col, int alignment) {
    if (d->m.setColAlignment(col, alignment)) update();
}
int FlexGrid::ColAlignment(int col) const { return d->m.colAlignment(col); }
void FlexGrid::setColAlignmentFixed(int col, int alignment) {
    if (d->m.setColAlignmentFixed(col, alignment)) update();
}
int FlexGrid::ColAlignmentFixed(int col) const { return d->m.colAlignmentFixed(col); }

void FlexGrid::setMergeRow(int row, bool merge) {
    if (d->m.setMergeRow(row, merge)) update();
}
bool FlexGrid::MergeRow(int row) const { return d->m.mergeRow(row); }
void FlexGrid::setMergeCol(int col, bool merge) {
    if (d->m.setMergeCol(col, merge)) update();
}
bool FlexGrid::MergeCol(int col) const { return d->m.mergeCol(col); }

void FlexGrid::setCellFont(int row, int col, const QFont& font) {
    if (CellFormat* f = d->m.formatFor(row, col)) {
        f->font = font;
        update();
    }
}
void FlexGrid::setCellBackColor(int row, int col, const QColor& color) {
    if (CellFormat* f = d->m.formatFor(row, col)) {
        f->back = color;
        update();
    }
}
void FlexGrid::setCellForeColor(int row, int col, const QColor& color) {
    if (CellFormat* f = d->m.formatFor(row, col)) {
        f->fore = color;
        update();
    }
}
void FlexGrid::setCellAlignment(int row, int col, int alignment) {
    if (CellFormat* f = d->m.formatFor(row, col)) {
        f->alignment = alignment;
        update();
    }
}

QFont FlexGrid::CellFont(int row, int col) const {
    const CellFormat* f = d->m.format(row, col);
    return f && f->font ? *f->font : font();
}
QColor FlexGrid::CellBackColor(int row, int col) const {
    const CellFormat* f = d->m.format(row, col);
    if (f && f->back) return *f->back;
    return row < d->m.fixedRows() || col < d->m.fixedCols() ? d->backColorFixed : d->backColor;
}
QColor FlexGrid::CellForeColor(int row, int col) const {
    const CellFormat* f = d->m.format(row, col);
    return f && f->fore ? *f->fore : d->foreColor;
}
int FlexGrid::CellAlignment(int row, int col) const { return d->m.cellAlignment(row, col); }

QString FlexGrid::DisplayedText(int row, int col) const {
    const QString line = singleLine(d->m.text(row, col));
    if (line.isEmpty()) return line;
    const CellRange span = d->m.mergedRange(row, col, d->mergeCells);
    int w = 0;
    for (int k = span.left; k <= span.right; ++k) w += d->m.colPixels(k);
    return fitLine(line, QFontMetrics(CellFont(row, col), this), textRoom(w));
}

QString FlexGrid::CellToolTip(int row, int col) const {
    const QString line = singleLine(d->m.text(row, col));
    return DisplayedText(row, col) == line ? QString() : storedtext::withLineFeeds(d->m.text(row, col));
}

int FlexGrid::TextExtent(int row, int col) const {
    const QString line = singleLine(d->m.text(row, col));
    if (line.isEmpty()) return 0;
    return QFontMetrics(CellFont(row, col), this).horizontalAdvance(line) + 2 * kTextMargin + 1;
}

int FlexGrid::ColTextExtent(int col, int firstRow) const {
    const QFontMetrics gridMetrics(font(), this);
    int widest = 0;
    for (int r = std::max(0, firstRow); r < d->m.rows(); ++r) {
        const QString line = singleLine(d->m.text(r, col));
        if (line.isEmpty()) continue;
        const CellFormat* f = d->m.format(r, col);
        const int w = f && f->font ? QFontMetrics(*f->font, this).horizontalAdvance(line)
                                   : gridMetrics.horizontalAdvance(line);
        widest = std::max(widest, w + 2 * kTextMargin + 1);
    }
    return widest;
}

void fitColumns(FlexGrid& g, std::initializer_list<int> cols, int giver, int maxTwips, int firstRow) {
    int gained = 0;
    for (int c : cols) {
        const int now = g.ColWidth(c);
        if (now <= 0) continue;
        const int need = g.ColTextExtent(c, firstRow);
        const int want = std::min(pixelsToTwips(need), maxTwips);
        if (want <= now) continue;
        g.setColWidth(c, want);
        gained += want - now;
    }
    if (giver < 0 || gained == 0) return;
    const int now = g.ColWidth(giver);
    const int floor = std::min(now, pixelsToTwips(g.TextExtent(0, giver)));
    g.setColWidth(giver, std::max(floor, now - gained));
}

// ---- current cell and selection ----

// Applies a change of the current cell or selection and reports what changed.
void FlexGrid::moveCurrent(const std::function<void()>& change) {
    const int oldRow = d->m.row(), oldCol = d->m.col();
    const bool hadSelection = d->m.hasSelection();
    const CellRange oldSel = d->m.selection();
    change();
    const bool moved = d->m.row() != oldRow || d->m.col() != oldCol;
    const bool selChanged = hadSelection != d->m.hasSelection() || !(oldSel == d->m.selection());
    if (!moved && !selChanged) return;
    update();
    if (moved) {
        emit EnterCell();
        emit RowColChange();
    }
    if (selChanged) emit SelChange();
}

int FlexGrid::Row() const { return d->m.row(); }
void FlexGrid::setRow(int row) {
    moveCurrent([&] { d->m.setRow(row); });
}
int FlexGrid::Col() const { return d->m.col(); }
void FlexGrid::setCol(int col) {
    moveCurrent([&] { d->m.setCol(col); });
}
int FlexGrid::RowSel() const { return d->m.rowSel(); }
void FlexGrid::setRowSel(int row) {
    moveCurrent([&] { d->m.setRowSel(row); });
}
int FlexGrid::ColSel() const { return d->m.colSel(); }
void FlexGrid::setColSel(int col) {
    moveCurrent([&] { d->m.setColSel(col); });
}

int FlexGrid::TopRow() const {
    ensureLayout();
    return d->m.topRow();
}
void FlexGrid::setTopRow(int row) {
    ensureLayout();
    if (d->m.setTopRow(row, d->viewport.height())) {
        syncScrollBars();
        update();
    }
}
int FlexGrid::LeftCol() const {
    ensureLayout();
    return d->m.leftCol();
}
void FlexGrid::setLeftCol(int col) {
    ensureLayout();
    if (d->m.setLeftCol(col, d->viewport.width())) {
        syncScrollBars();
        update();
    }
}

int FlexGrid::HighLight() const { return d->highLight; }
void FlexGrid::setHighLight(int mode) {
    d->highLight = mode;
    update();
}
int FlexGrid::SelectionMode() const { return d->m.selectionMode(); }
void FlexGrid::setSelectionMode(int mode) {
    d->m.setSelectionMode(mode);
    update();
}
int FlexGrid::FocusRect() const { return d->focusRect; }
void FlexGrid::setFocusRect(int mode) {
    d->focusRect = mode;
    update();
}
bool FlexGrid::MergeCells() const { return d->mergeCells; }
void FlexGrid::setMergeCells(bool on) {
    d->mergeCells = on;
    update();
}

QColor FlexGrid::GridColor() const { return d->gridColor; }
void FlexGrid::setGridColor(const QColor& c) {
    d->gridColor = c;
    update();
}
QColor FlexGrid::BackColor() const { return d->backColor; }
void FlexGrid::setBackColor(const QColor& c) {
    d->backColor = c;
    update();
}
QColor FlexGrid::BackColorFixed() const { return d->backColorFixed; }
void FlexGrid::setBackColorFixed(const QColor& c) {
    d->backColorFixed = c;
    update();
}
QColor FlexGrid::BackColorBkg() const { return d->backColorBkg; }
void FlexGrid::setBackColorBkg(const QColor& c) {
    d->backColorBkg = c;
    update();
}
QColor FlexGrid::ForeColor() const { return d->foreColor; }
void FlexGrid::setForeColor(const QColor& c) {
    d->foreColor = c;
    update();
}

QRect FlexGrid::cellRect(int row, int col) const {
    ensureLayout();
    return d->m.cellRect(row, col, d->viewport);
}

QPoint FlexGrid::cellAt(const QPoint& pos) const {
    ensureLayout();
    return d->m.cellAt(pos, d->viewport);
}

int FlexGrid::fixedHeight() const { return d->m.fixedHeight(); }

// ---- painting ----

namespace {

// The rows (or columns) on screen in display order, with their start coordinate.
struct Band {
    int index;
    int start;
};

template <typename Size>
QVector<Band> visibleBands(int count, int fixed, int first, int origin, int limit, Size size) {
    QVector<Band> out;
    int pos = origin;
    for (int k = 0; k < fixed && k < count && pos <= limit; ++k) {
        out.append({k, pos});
        pos += size(k);
    }
    for (int k = first; k < count && pos <= limit; ++k) {
        out.append({k, pos});
        pos += size(k);
    }
    return out;
}

}  // namespace

void FlexGrid::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter p(this);
    const QRect vp = d->viewport;
    const FlexGridModel& m = d->m;
    p.fillRect(rect(), d->backColorBkg);

    const auto rowSize = [&m](int k) { return m.rowPixels(k); };
    const auto colSize = [&m](int k) { return m.colPixels(k); };
    const QVector<Band> rows = visibleBands(m.rows(), m.fixedRows(), m.topRow(), vp.top(), vp.bottom(), rowSize);
    const QVector<Band> cols = visibleBands(m.cols(), m.fixedCols(), m.leftCol(), vp.left(), vp.right(), colSize);
    const int fixedBottom = vp.top() + m.fixedHeight();
    const int fixedRight = vp.left() + m.fixedWidth();
    const bool highlight = d->highLight == 1 || (d->highLight == 2 && hasFocus());

    p.save();
    p.setClipRect(vp);
    for (const Band& rb : rows) {
        const int r = rb.index;
        const bool fixedRow = r < m.fixedRows();
        for (const Band& cb : cols) {
            const int c = cb.index;
            const bool fixedCol = c < m.fixedCols();
            const CellRange span = m.mergedRange(r, c, d->mergeCells);
            // A merged block is drawn once, by its first cell on screen.
            const int firstRow = fixedRow ? 0 : m.topRow();
            const int firstCol = fixedCol ? 0 : m.leftCol();
            if (r != std::max(span.top, firstRow) || c != std::max(span.left, firstCol)) continue;
            int x = cb.start, y = rb.start, w = 0, h = 0;
            for (int k = span.left; k < c; ++k) x -= m.colPixels(k);
            for (int k = span.top; k < r; ++k) y -= m.rowPixels(k);
            for (int k = span.left; k <= span.right; ++k) w += m.colPixels(k);
            for (int k = span.top; k <= span.bottom; ++k) h += m.rowPixels(k);
            if (w <= 0 || h <= 0) continue;
            const QRect box(x, y, w, h);

            const QRect region(QPoint(fixedCol ? vp.left() : fixedRight, fixedRow ? vp.top() : fixedBottom),
                               QPoint(fixedCol ? fixedRight - 1 : vp.right(), fixedRow ? fixedBottom - 1 : vp.bottom()));
            p.setClipRect(region & vp);

            const bool fixed = fixedRow || fixedCol;
            const bool current = r == m.row() && c == m.col();
            const bool selected = highlight && !fixed && m.isSelected(r, c) &&
                                  (m.selectionMode() == 1 || !current || !(m.selection() == CellRange{r, c, r, c}));
            const CellFormat* f = m.format(r, c);
            QColor back = f && f->back ? *f->back : (fixed ? d->backColorFixed : d->backColor);
            QColor fore = f && f->fore ? *f->fore : d->foreColor;
            if (selected) {
                back = palette().color(QPalette::Active, QPalette::Highlight);
                fore = palette().color(QPalette::Active, QPalette::HighlightedText);
            }
            p.fillRect(box, back);
            const QColor line = fixed ? kFixedLineColor : d->gridColor;
            p.fillRect(QRect(box.right(), box.top(), 1, box.height()), line);
            p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), line);

            const QString text = singleLine(m.text(r, c));
            if (!text.isEmpty()) {
                const QFont cellFont = f && f->font ? *f->font : font();
                p.setFont(cellFont);
                p.setPen(fore);
                const QRect textBox = box.adjusted(kTextMargin, 0, -kTextMargin - 1, -1);
                const QString shown = fitLine(text, QFontMetrics(cellFont, this), textRoom(box.width()));
                p.drawText(textBox, m.cellAlignment(r, c) | Qt::TextSingleLine, shown);
            }
            if (current && !fixed && hasFocus() && m.selectionMode() != 1 && d->focusRect != 0) {
                p.setPen(QPen(fore, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0, 0, -2, -2));
            }
        }
    }
    p.restore();

    if (d->vbar->isVisible() && d->hbar->isVisible())
        p.fillRect(QRect(d->viewport.right() + 1, d->viewport.bottom() + 1, d->vbar->width(), d->hbar->height()),
                   kCornerColor);
    p.setPen(kBorderColor);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    emit afterPaint(&p);
}

// ---- input ----

bool FlexGrid::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    const QPoint cell = cellAt(help->pos());
    const QString tip = cell.x() >= 0 ? CellToolTip(cell.y(), cell.x()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, this, cellRect(cell.y(), cell.x()));
    }
    return true;
}

void FlexGrid::mousePressEvent(QMouseEvent* e) {
    d->pressed = e->button() == Qt::LeftButton;
    if (d->pressed) clickCell(e);
}

void FlexGrid::clickCell(QMouseEvent* e) {
    ensureLayout();
    const QPoint cell = d->m.cellAt(e->position().toPoint(), d->viewport);  // x = column, y = row
    if (cell.y() < d->m.fixedRows() || cell.x() < d->m.fixedCols()) return;
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    moveCurrent([&] {
        if (extend && d->m.hasSelection()) {
            d->m.setRowSel(cell.y());
            d->m.setColSel(cell.x());
        } else {
            d->m.setRow(cell.y());
            d->m.setCol(cell.x());
        }
    });
    if (d->m.ensureVisible(cell.y(), cell.x(), d->viewport)) {
        syncScrollBars();
        update();
    }
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    emit MouseUp(mouseButton(e->button()), shiftState(e->modifiers()), pos.x() * kTwipsPerPixel,
                 pos.y() * kTwipsPerPixel);
    if (d->pressed && e->button() == Qt::LeftButton) {
        d->pressed = false;
        emit Click();
    }
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    d->pressed = false;
    if (e->button() != Qt::LeftButton) return;
    clickCell(e);
    emit DblClick();
}

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).unicode() != 0x7f) {
        int keyAscii = text.at(0).unicode();
        emit KeyPress(keyAscii);
        e->accept();
        return;
    }
    ensureLayout();
    FlexGridModel& m = d->m;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool extend = (e->modifiers() & Qt::ShiftModifier) && m.hasSelection();
    const int fromRow = extend ? m.rowSel() : m.row();
    const int fromCol = extend ? m.colSel() : m.col();
    const int page = std::max(1, (d->viewport.height() - m.fixedHeight()) / std::max(1, m.rowPixels(m.topRow())));
    int r = std::max(fromRow, m.fixedRows());
    int c = std::max(fromCol, m.fixedCols());
    switch (e->key()) {
    case Qt::Key_Up: r = fromRow - 1; break;
    case Qt::Key_Down: r = fromRow < m.fixedRows() ? m.fixedRows() : fromRow + 1; break;
    case Qt::Key_Left: c = fromCol - 1; break;
    case Qt::Key_Right: c = fromCol < m.fixedCols() ? m.fixedCols() : fromCol + 1; break;
    case Qt::Key_PageUp: r = fromRow - page; break;
    case Qt::Key_PageDown: r = fromRow + page; break;
    case Qt::Key_Home:
        c = m.fixedCols();
        if (ctrl) r = m.fixedRows();
        break;
    case Qt::Key_End:
        c = m.cols() - 1;
        if (ctrl) r = m.rows() - 1;
        break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
    if (m.rows() <= m.fixedRows() || m.cols() <= m.fixedCols()) return;
    r = std::clamp(r, m.fixedRows(), m.rows() - 1);
    c = std::clamp(c, m.fixedCols(), m.cols() - 1);
    moveCurrent([&] {
        if (extend) {
            m.setRowSel(r);
            m.setColSel(c);
        } else {
            m.setRow(r);
            m.setCol(c);
        }
    });
    if (m.ensureVisible(r, c, d->viewport)) {
        syncScrollBars();
        update();
    }
}

void FlexGrid::wheelEvent(QWheelEvent* e) {
    d->wheelRemainder += e->angleDelta().y();
    const int notches = d->wheelRemainder / 120;
    d->wheelRemainder -= notches * 120;
    if (notches != 0) setTopRow(TopRow() - notches * kWheelRows);
    e->accept();
}

void FlexGrid::resizeEvent(QResizeEvent*) {
    d->layoutDirty = true;
    ensureLayout();
}

void FlexGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void FlexGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace grid
