// Tile geometry of the view: where each tile lies and where the image sits in it.
#pragma once

#include <optional>

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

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

}  // namespace dicomviewer
