// Form chrome shared by every form: colour conversion and the row-by-row shading
// of title bands and strips.
#pragma once

#include <cstdint>
#include <QColor>

class QPainter;
class QString;

namespace drawpanel {
class DrawPanel;
}

namespace foundation {

// A 0x00BBGGRR colour as a QColor (system colours resolved from the palette of the application).
QColor colorOf(std::int32_t bgr);

// The colour of shaded row i of n between B (row 0) and A (row n), channels
// rounded half to even.
std::int32_t shadeColor(std::int32_t a, std::int32_t b, int i, int n);

// Shades rows first..last (row index i, divisor n) across width w; each row is drawn at y = i + yOffset.
void shadeRows(QPainter& p, std::int32_t a, std::int32_t b, int first, int last, int n, int w, int yOffset = 0);

// The login form's title strip: rows 1..H-2 shaded from GradientColorB to
// GradientColorA, row 0 left alone, the bottom edge in FrameColor.
void paintLoginTitleStrip(QPainter& p, int w, int h);

// The rule that separates a toolbar panel from the form: its bottom row when the
// toolbar is docked at the top, its top row when it sits at the bottom or under the menu bar.
enum class ToolLineEdge { Bottom, Top };
void DrawToolLine(drawpanel::DrawPanel& pictool, ToolLineEdge edge = ToolLineEdge::Bottom);

// The one-pixel frame of a data panel in FrameColor; the panel is cleared first, as are
// the panels of the bands and the strip below.
void DrawDataFrame(drawpanel::DrawPanel& panel);

// A frame with an opening of `opening` pixels in the top edge under a tab button,
// at its left or right end; the panel is cleared first.
enum class OpeningSide { Left, Right };
void DrawTabbedFrame(drawpanel::DrawPanel& panel, OpeningSide side, int opening = 111);
// The same with the top edge open from pixel gapFrom up to (not including) gapTo.
void DrawOpenFrame(drawpanel::DrawPanel& panel, int gapFrom, int gapTo);

// The left and right edges only (a panel whose bottom edge is a line control).
void DrawSideEdges(drawpanel::DrawPanel& panel);

// A title band along the top of a panel: frame lines in FrameColor at rows 0 and h,
// rows 1..h-1 shaded, side edges, the bottom edge unless left out, the caption
// centred in black on the first h rows.
struct TitleBandOptions {
    bool bottomEdge = true;
    bool sideEdges = true;        // false: the band alone, no side or bottom edges
    bool whiteBackFirst = false;  // set the back colour to white first (erases the panel)
    int extraRuleRow = -1;        // one more FrameColor rule after the frame lines, or -1
    bool pictureRules = false;    // the 0xC0C0C0 and white rules at rows 2h+1 and 2h+2
};
void DrawGradientTitle(drawpanel::DrawPanel& panel, const QString& caption, const TitleBandOptions& options = {});

// The whole panel shaded as one band with a full frame and the caption centred on the first h rows.
void DrawGradientStrip(drawpanel::DrawPanel& panel, const QString& caption);
// The main window's status bar: shaded rows, left, right and bottom edges.
void PaintStatusBar(drawpanel::DrawPanel& panel);
// The editor's bottom strip: four rows of FormBackColor, a FrameColor rule, then the shading.
void PaintBottomGradient(drawpanel::DrawPanel& panel);

}  // namespace foundation
