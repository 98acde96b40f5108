// Tile geometry of the view: where each tile lies and where the image sits in it.
#pragma once

#include <functional>
#include <optional>

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QVector>

namespace dicomviewer {

struct TileLayout {
    int columns = 1;
    int rows = 1;

    int count() const { return columns * rows; }
    // Tile i (0-based, row by row) of an area; the last column and row take the remainder.
    QRect tileRect(const QSize& area, int i) const;
    // The tile under a point, or -1 outside the area.
    int tileAt(const QSize& area, QPoint p) const;
};

// How an image of a given size is placed in a tile.
struct Placement {
    bool fit = true;
    int zoomPercent = 100;
    QPointF pan;  // screen pixels

    // The image's rectangle in screen coordinates (centred in the tile, then panned).
    QRectF imageRect(const QRect& tile, const QSize& image) const;
    // The image pixel coordinate under a screen point.
    QPointF toImage(const QRect& tile, const QSize& image, QPointF screen) const;
    // The screen point of an image coordinate.
    QPointF toScreen(const QRect& tile, const QSize& image, QPointF pixel) const;
    // Screen pixels per image pixel.
    double scale(const QRect& tile, const QSize& image) const;
};

// The overlay text of a tile, corner by corner.
struct OverlayText {
    QStringList topLeft;     // stacked down from the top left
    QStringList topRight;    // stacked down from the top right
    QStringList bottomLeft;  // stacked up from the bottom left

    int count() const { return int(topLeft.size() + topRight.size() + bottomLeft.size()); }
};

// An overlay line and the rectangle it is drawn in.
struct PlacedLine {
    QString text;
    QRect rect;
};

// Places the lines in area, each width(text) wide and lineHeight high. While a line leaves the
// area or crosses another corner's lines, the last line of a corner in trouble is left out: of
// the top corners the one with more lines (top right on a tie), the bottom corner only when no
// top corner is in trouble. The lines placed lie inside the area and apart from each other.
QVector<PlacedLine> placeOverlay(const QRect& area, OverlayText text, int lineHeight,
                                 const std::function<int(const QString&)>& width);

}  // namespace dicomviewer
