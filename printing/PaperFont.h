// Report text measured once for every device: widths and line heights in millimetres from
// the faces' unhinted design metrics at one reference size, and glyphs drawn where that
// measure puts them, so the preview, the printer and a PDF break lines and pages alike.
#pragma once

#include <QFont>
#include <QString>

#include "DrawingSurface.h"

class QPainter;

namespace printing {

// The QFont of a report font, with Noto CJK behind the stored face and, for drawing,
// a Latin font before a Chinese face.
QFont qtFontOf(const ReportFont& font, bool latinCompanion);

class PaperFont {
public:
    PaperFont() = default;
    explicit PaperFont(const ReportFont& font);

    // The width of a text and the line height (of the Chinese face), in millimetres; the
    // same numbers whatever device the text goes to.
    double width(const QString& text) const;
    double height() const { return height_; }

    // Draws text with its top-left corner at (x, y) in the painter's device units, dotsPerMm
    // of them to the millimetre: each glyph at the place width() gives it.
    void draw(QPainter& painter, double dotsPerMm, double x, double y, const QString& text) const;

private:
    QFont font_;             // at the reference size, the Latin companion first
    double mmPerPixel_ = 0;  // millimetres per pixel of the reference size
    double ascent_ = 0;      // millimetres
    double height_ = 0;
};

}  // namespace printing
