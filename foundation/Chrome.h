// Form chrome shared by every form: colour conversion and the row-by-row shading
// of title bands and strips.
#pragma once

#include <cstdint>
#include <QColor>

class QPainter;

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

}  // namespace foundation
