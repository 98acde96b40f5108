#include "GridPrinting.h"

#include <algorithm>
#include <cmath>

#include "Modini.h"
#include "PainterSurface.h"
#include "PrintSettingsRules.h"
#include "ProgramFolder.h"
#include "QueryForms.h"
#include "grid/FlexGrid.h"
#include "printers/PrinterCatalog.h"
#include "text/StoredText.h"

namespace query {

namespace {
const QString kSection = QStringLiteral("gridprint");
const QString kErrorTitle = QStringLiteral("错误");
// The failures as the grid printer numbers them.
const QString kTypeMismatch = QStringLiteral("13：类型不匹配");
const QString kPrinterError = QStringLiteral("482：打印机错误");
const QString kNoPrintableArea = QStringLiteral("5：打印区域为空，请在打印设置中减小边距或换用更大的纸张");

const QString kEllipsis = QStringLiteral("…");
// A column this narrow prints no text; a text keeps this much room on either side.
constexpr int kNoTextTwips = 40;
constexpr int kTextPadTwips = 20;

void showError(const QString& text) { failure(text, kErrorTitle); }

std::optional<int> readCode(const QString& text) {
    const auto v = printing::parseSettingNumber(text);
    if (!v || *v != std::trunc(*v) || std::abs(*v) > 32767) return std::nullopt;
    return static_cast<int>(*v);
}

std::int32_t bgrOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

printing::ReportFont reportFontOf(const QFont& f, const QColor& fore) {
    printing::ReportFont r;
    r.face = f.family();
    r.size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
    r.bold = f.bold();
    r.italic = f.italic();
    r.strikethru = f.strikeOut();
    r.underline = f.underline();
    r.color = bgrOf(fore);
    return r;
}

// The page position of a text of width w and height h in a span (x, y, W, H), by the
// grid's alignment flags: left, centre or right, and top, centre or bottom.
QPointF alignedPosition(int alignment, double x, double y, double W, double H, double w, double h) {
    double px = x + 20;
    if (alignment & Qt::AlignHCenter) px = x + (W - w) / 2;
    else if (alignment & Qt::AlignRight) px = x + W - w - 20;
    double py = y + (H - h) / 2;
    if (alignment & Qt::AlignTop) py = y + 10;
    else if (alignment & Qt::AlignBottom) py = y + H - h - 10;
    return {px, py};
}

// Identifiers print whole whatever their column's width on screen; their columns are
// known by the header in one of the first three rows.
bool isIdentifierColumn(const grid::FlexGrid& g, int c) {
    static const QStringList kHeaders{QStringLiteral("DSA号"), QStringLiteral("住院号"), QStringLiteral("门诊号"),
                                      QStringLiteral("病人ID")};
    for (int r = 0; r < std::min(3, g.Rows()); ++r)
        if (kHeaders.contains(g.TextMatrix(r, c).trimmed())) return true;
    return false;
}

// What a cell prints: its first line, and whether more text follows it.
struct PrintedLine {
    QString text;
    bool more = false;
};
PrintedLine printedLine(const QString& t) {
    const QStringList lines = storedtext::lines(t);
    return {lines.first(), !lines.mid(1).join(QLatin1Char(' ')).trimmed().isEmpty()};
}

// Whether a row prints text in any column wide enough for it.
bool rowPrints(const grid::FlexGrid& g, int r) {
    for (int c = 0; c < g.Cols(); ++c)
        if (g.ColWidth(c) > kNoTextTwips && !g.TextMatrix(r, c).isEmpty()) return true;
    return false;
}

// The row whose first cell gives the rows from 3 on their printed font: none (-1, the grid's
// own font) when row 3 prints text, else the last of rows 0 to 2 that prints text.
int laterRowsFontRow(const grid::FlexGrid& g) {
    if (g.Rows() > 3 && rowPrints(g, 3)) return -1;
    for (int k = std::min(2, g.Rows() - 1); k >= 0; --k)
        if (rowPrints(g, k)) return k;
    return -1;
}

printing::ReportFont printedFontOf(const grid::FlexGrid& g, int fontRow) {
    return fontRow < 0 ? reportFontOf(g.font(), g.ForeColor())
                       : reportFontOf(g.CellFont(fontRow, 0), g.CellForeColor(fontRow, 0));
}

// Printed column widths in twips, sized in the font the cells print in: a column is at least
// as wide as on screen, and wide enough for every text of its own (not merged with a
// neighbour) that the screen shows whole, and for every identifier.
std::vector<int> printedColumnWidths(const grid::FlexGrid& g, printing::DrawingSurface& s) {
    const double twip = s.dotsPerMm() / kTwipsPerMm;
    std::vector<int> widths;
    const int laterFontRow = laterRowsFontRow(g);
    int fontRow = -2;
    for (int c = 0; c < g.Cols(); ++c) {
        double w = g.ColWidth(c);
        const bool identifier = w > kNoTextTwips && isIdentifierColumn(g, c);
        for (int r = 0; r < g.Rows() && w > kNoTextTwips; ++r) {
            const QString t = g.TextMatrix(r, c);
            if (t.isEmpty()) continue;
            if (g.MergeRow(r) && (g.TextMatrix(r, c - 1) == t || g.TextMatrix(r, c + 1) == t)) continue;
            if (!identifier && !g.CellToolTip(r, c).isEmpty()) continue;  // cut on screen too
            if (const int f = r <= 2 ? r : laterFontRow; f != fontRow) {
                fontRow = f;
                s.setFont(printedFontOf(g, f));
            }
            const PrintedLine line = printedLine(t);
            const QString shown = line.more ? line.text + kEllipsis : line.text;
            w = std::max(w, std::ceil(s.textWidth(shown) / twip) + 2 * kTextPadTwips);
        }
        widths.push_back(static_cast<int>(w));
    }
    return widths;
}

class PageWriter {
public:
    PageWriter(const grid::FlexGrid& g, printing::DrawingSurface& s, const std::vector<int>& widths)
        : g_(g), s_(s), widths_(widths) {
        twip_ = s.dotsPerMm() / kTwipsPerMm;
        alignRow_ = g.Row();
        alignCol_ = g.Col();
        apply(reportFontOf(g.font(), g.ForeColor()));
    }

    void cell(int r, int c, double x, double y, std::pair<int, int> rows, std::pair<int, int> cols) {
        const QString t = g_.TextMatrix(r, c);
        const double cw = widths_[size_t(c)], rh = g_.RowHeight(r);
        bool print = true;
        bool left = true, right = true, top = true, bottom = true;
        double W = cw, H = rh;
        if (g_.MergeRow(r) && !t.isEmpty()) {
            if (c != cols.first && g_.TextMatrix(r, c - 1) == t) left = print = false;
            right = c == cols.second || g_.TextMatrix(r, c + 1) != t;
            if (print)
                for (int k = c + 1; k <= cols.second && g_.TextMatrix(r, k) == t; ++k) W += widths_[size_t(k)];
        }
        if (g_.MergeCol(c) && !t.isEmpty()) {
            if (r != rows.first && g_.TextMatrix(r - 1, c) == t) {
                top = false;
                print = false;
            }
            bottom = r == rows.second || g_.TextMatrix(r + 1, c) != t;
            if (print)
                for (int k = r + 1; k <= rows.second && g_.TextMatrix(k, c) == t; ++k) H += g_.RowHeight(k);
        }
        if (left) line(x, y, x, y + rh);
        if (right) line(x + cw, y, x + cw, y + rh);
        if (top) line(x, y, x + cw, y);
        if (bottom) line(x, y + rh, x + cw, y + rh);
        if (cw <= kNoTextTwips || !print || t.isEmpty()) return;

        if (r <= 2) {
            alignRow_ = r;
            alignCol_ = 0;
            apply(reportFontOf(g_.CellFont(r, 0), g_.CellForeColor(r, 0)));
        } else if (r == 3) {
            apply(reportFontOf(g_.font(), g_.ForeColor()));
        }
        const QString shown = fitted(printedLine(t), W);
        if (shown.isEmpty()) return;
        const QPointF at = alignedPosition(g_.CellAlignment(alignRow_, alignCol_), x, y, W, H, width(shown),
                                           s_.textHeight() / twip_);
        s_.drawText(at.x() * twip_, at.y() * twip_, shown);
    }

private:
    // The line whole when it fits the span with the padding on both sides, else its longest
    // start that fits followed by "…" (empty when not even "…" fits).
    QString fitted(const PrintedLine& line, double W) const {
        const double room = W - 2 * kTextPadTwips;
        if (!line.more && width(line.text) <= room) return line.text;
        if (width(kEllipsis) > room) return {};
        qsizetype lo = 0, hi = line.text.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (width(line.text.left(mid) + kEllipsis) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0 && line.text.at(lo - 1).isHighSurrogate()) --lo;
        return line.text.left(lo) + kEllipsis;
    }

    void apply(const printing::ReportFont& f) {
        s_.setFont(f);
        color_ = f.color;
    }
    double width(const QString& text) const { return s_.textWidth(text) / twip_; }
    void line(double x1, double y1, double x2, double y2) {
        s_.drawLine(x1 * twip_, y1 * twip_, x2 * twip_, y2 * twip_, color_, 5);
    }

    const grid::FlexGrid& g_;
    printing::DrawingSurface& s_;
    const std::vector<int>& widths_;
    double twip_ = 1;  // device units per twip
    std::int32_t color_ = 0;
    int alignRow_ = 0, alignCol_ = 0;
};
}  // namespace

std::optional<QString> ReadGridPrintSettings(GridPrintSettings& s, const QString& file) {
    auto read = [&file](const char* key) {
        return foundation::ReadIni(kSection, QString::fromLatin1(key), QString(), file);
    };
    GridPrintSettings n = s;
    n.PrinterName = read("mPrinter");
    const QString paper = read("mPaper");
    if (paper.isEmpty()) {
        n.PaperCode = kDefaultGridPaper;
    } else if (const auto code = printing::parseSettingNumber(paper); code && *code == std::trunc(*code) &&
                                                            std::abs(*code) < 2147483648.0) {
        n.PaperCode = static_cast<std::int32_t>(*code);
    } else {
        return kTypeMismatch;
    }
    n.ColourCode = read("mColor");
    n.OrientationCode = read("mDirection");
    n.QualityCode = read("mQuality");
    const std::pair<const char*, double*> margins[] = {
        {"bTop", &n.MarginTop}, {"bBotton", &n.MarginBottom}, {"bLeft", &n.MarginLeft}, {"bRight", &n.MarginRight}};
    for (const auto& [key, field] : margins) {
        const QString text = read(key);
        const auto mm = text.isEmpty() ? std::optional<double>(kDefaultGridMarginMm) : printing::parseSettingNumber(text);
        if (!mm) return kTypeMismatch;
        *field = *mm * kTwipsPerMm;
    }
    s = n;
    return std::nullopt;
}

void LoadGridPrintSet(GridPrintSettings& s) {
    if (const auto failure = ReadGridPrintSettings(s, foundation::settingsFile())) {
        showError(*failure);
        return;
    }
    if (!s.PrinterName.isEmpty()) printers::selectPrinter(s.PrinterName);
    printers::applyPaper(s.PaperCode);
    if (const auto v = readCode(s.ColourCode)) printers::applyColor(*v);
    if (const auto v = readCode(s.OrientationCode)) printers::applyOrientation(*v);
    if (const auto v = readCode(s.QualityCode)) printers::applyQuality(*v);
    const printers::PageArea area = printers::catalog().pageArea(printers::currentPrinter());
    if (area.printable.isEmpty()) return;
    s.PageWidth = static_cast<int>(std::lround(area.printable.width() * kTwipsPerMm));
    s.PageHeight = static_cast<int>(std::lround(area.printable.height() * kTwipsPerMm));
}

std::vector<std::pair<int, int>> pageBands(const std::vector<int>& sizes, double available) {
    std::vector<std::pair<int, int>> bands;
    const int n = static_cast<int>(sizes.size());
    int start = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (i > start && sum + sizes[i] > available) {
            bands.emplace_back(start, i - 1);
            start = i;
            sum = 0;
        }
        sum += sizes[i];
    }
    if (n > 0) bands.emplace_back(start, n - 1);
    return bands;
}

bool drawGridPages(const grid::FlexGrid& g, const GridPrintSettings& s, printing::DrawingSurface& surface,
                   QString* error) {
    const double availableHeight = s.PageHeight - s.MarginTop - s.MarginBottom;
    const double availableWidth = s.PageWidth - s.MarginRight - s.MarginLeft;
    if (s.PageWidth <= 0 || s.PageHeight <= 0 || availableHeight <= 0 || availableWidth <= 0) {
        if (error) *error = kNoPrintableArea;
        return false;
    }
    std::vector<int> heights;
    for (int r = 0; r < g.Rows(); ++r) heights.push_back(g.RowHeight(r));
    const std::vector<int> widths = printedColumnWidths(g, surface);
    const auto rowBands = pageBands(heights, availableHeight);
    const auto colBands = pageBands(widths, availableWidth);
    const double x0 = std::nearbyint(s.MarginLeft), y0 = std::nearbyint(s.MarginTop);

    PageWriter writer(g, surface, widths);
    bool first = true;
    for (const auto& rows : rowBands) {
        for (const auto& cols : colBands) {
            if (!first && !surface.newPage()) {
                if (error) *error = kPrinterError;
                return false;
            }
            first = false;
            double y = y0;
            for (int r = rows.first; r <= rows.second; ++r) {
                double x = x0;
                for (int c = cols.first; c <= cols.second; ++c) {
                    writer.cell(r, c, x, y, rows, cols);
                    x += widths[size_t(c)];
                }
                y += g.RowHeight(r);
            }
        }
    }
    return true;
}

void PrintGrid(const grid::FlexGrid& g, const GridPrintSettings& s, const QString& documentName) {
    if (s.PageWidth <= 0 || s.PageHeight <= 0 || s.PageHeight - s.MarginTop - s.MarginBottom <= 0 ||
        s.PageWidth - s.MarginLeft - s.MarginRight <= 0) {
        showError(kNoPrintableArea);
        return;
    }
    printers::JobStart start = printers::catalog().startJob(printers::currentPrinter(), documentName);
    if (start.cancelled) return;
    if (!start.job) {
        showError(kPrinterError + QStringLiteral("\n") + start.error);
        return;
    }
    QString error;
    bool drawn = false;
    {
        printing::PrinterSurface surface(*start.job);
        drawn = drawGridPages(g, s, surface, &error);
    }
    if (!drawn) {
        start.job->abort();
        showError(error);
        return;
    }
    if (!start.job->finish()) showError(kPrinterError);
}

}  // namespace query
