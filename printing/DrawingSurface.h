// What the report renderer draws on: the printer, the preview image or a recording
// surface. Coordinates and lengths are device units; the renderer converts millimetres.
#pragma once

#include <cstdint>
#include <QRectF>
#include <QString>

namespace printing {

// One of the nine report fonts; size in points, colour 0x00BBGGRR.
struct ReportFont {
    QString face;
    double size = 10.5;
    std::int32_t color = 0;
    bool bold = false;
    bool italic = false;
    bool strikethru = false;
    bool underline = false;
    int stretch = 100;  // width of the letters in per cent of the face's own
    bool operator==(const ReportFont&) const = default;
};

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    // Device units per millimetre.
    virtual double dotsPerMm() const = 0;
    virtual void setFont(const ReportFont& font) = 0;
    // Width of a text and the line height, in the current font.
    virtual double textWidth(const QString& text) const = 0;
    virtual double textHeight() const = 0;
    // A text with its top-left corner at (x, y), in the current font.
    virtual void drawText(double x, double y, const QString& text) = 0;
    // A line in colour 0x00BBGGRR, pen width in device pixels.
    virtual void drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) = 0;
    // A picture file stretched into rect; false when the file cannot be loaded.
    virtual bool drawPicture(const QRectF& rect, const QString& path) = 0;
    // The preview: the page's size; erases the page.
    virtual void setPageSize(double width, double height) { (void)width, (void)height; }
    virtual void clear() {}
    // The printer: the next sheet; false when the printer refused.
    virtual bool newPage() { return true; }
};

}  // namespace printing
