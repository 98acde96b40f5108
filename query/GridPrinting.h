// Printing a result grid as a ruled table: the "gridprint" settings of options.ini,
// the printer they configure, and the layout of the grid's rows and columns on pages.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <QString>

namespace grid {
class FlexGrid;
}
namespace printing {
class DrawingSurface;
}

namespace query {

inline constexpr double kTwipsPerMm = 1440.0 / 25.4;

// Defaults of a settings file without (part of) the section "gridprint".
inline constexpr int kDefaultGridPaper = 9;  // A4
inline constexpr double kDefaultGridMarginMm = 15;

// One form's grid print settings; margins and page in twips.
struct GridPrintSettings {
    QString PrinterName;
    std::int32_t PaperCode = kDefaultGridPaper;
    QString ColourCode, OrientationCode, QualityCode;
    double MarginTop = kDefaultGridMarginMm * kTwipsPerMm;
    double MarginBottom = kDefaultGridMarginMm * kTwipsPerMm;
    double MarginLeft = kDefaultGridMarginMm * kTwipsPerMm;
    double MarginRight = kDefaultGridMarginMm * kTwipsPerMm;
    int PageWidth = 0;   // printable area of the configured printer
    int PageHeight = 0;
};

// Reads the section "gridprint" of file. A missing or empty key takes its default; a
// value that is not a number leaves s unchanged and returns the failure's text.
std::optional<QString> ReadGridPrintSettings(GridPrintSettings& s, const QString& file);

// Reads the program's options.ini (a bad value is shown under "错误" and the settings
// stay), makes the stored printer current where it is installed, applies the paper,
// colour, orientation and quality it takes, and measures the printable area.
void LoadGridPrintSet(GridPrintSettings& s);

// Consecutive runs of sizes that fit into available: a run ends before the size that
// would make it exceed available; a size larger than available makes a run alone.
std::vector<std::pair<int, int>> pageBands(const std::vector<int>& sizes, double available);

// Draws the grid onto pages of the surface: row bands by column bands, a new page
// before every page but the first. Columns are measured in the font their cells print in:
// a text the screen shows whole and every identifier (DSA号, 住院号, 门诊号, 病人ID) print
// whole; any other text that does not fit its cell ends with "…". False (with the
// failure's text) when the surface refused a page or the settings leave no printable area.
bool drawGridPages(const grid::FlexGrid& g, const GridPrintSettings& s, printing::DrawingSurface& surface,
                   QString* error);

// Prints the grid on the current printer as one document. Every failure is shown
// under "错误" and the document is discarded; a cancelled PDF file choice prints nothing.
void PrintGrid(const grid::FlexGrid& g, const GridPrintSettings& s, const QString& documentName);

}  // namespace query
