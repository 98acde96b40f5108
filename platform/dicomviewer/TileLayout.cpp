#include "dicomviewer/TileLayout.h"

#include <algorithm>

namespace dicomviewer {

QRect TileLayout::tileRect(const QSize& area, int i) const {
    const int cols = std::max(1, columns);
    const int rws = std::max(1, rows);
    if (i < 0 || i >= cols * rws) return {};
    const int c = i % cols;
    const int r = i / cols;
    const int w = area.width() / cols;
    const int h = area.height() / rws;
    const int x = c * w;
    const int y = r * h;
    const int right = c == cols - 1 ? area.width() : x + w;
    const int bottom = r == rws - 1 ? area.height() : y + h;
    return QRect(QPoint(x, y), QPoint(right - 1, bottom - 1));
}

int TileLayout::tileAt(const QSize& area, QPoint p) const {
    for (int i = 0; i < std::max(1, columns) * std::max(1, rows); ++i) {
        if (tileRect(area, i).contains(p)) return i;
    }
    return -1;
}

double Placement::scale(const QRect& tile, const QSize& image) const {
    if (image.isEmpty() || tile.isEmpty()) return 1.0;
    if (fit) {
        return std::min(double(tile.width()) / image.width(), double(tile.height()) / image.height());
    }
    return std::max(1, zoomPercent) / 100.0;
}

QRectF Placement::imageRect(const QRect& tile, const QSize& image) const {
    const double s = scale(tile, image);
    const QSizeF size(image.width() * s, image.height() * s);
    const QPointF topLeft(tile.x() + (tile.width() - size.width()) / 2 + pan.x(),
                          tile.y() + (tile.height() - size.height()) / 2 + pan.y());
    return QRectF(topLeft, size);
}

QPointF Placement::toImage(const QRect& tile, const QSize& image, QPointF screen) const {
    const QRectF r = imageRect(tile, image);
    const double s = scale(tile, image);
    return QPointF((screen.x() - r.x()) / s, (screen.y() - r.y()) / s);
}

QPointF Placement::toScreen(const QRect& tile, const QSize& image, QPointF pixel) const {
    const QRectF r = imageRect(tile, image);
    const double s = scale(tile, image);
    return QPointF(r.x() + pixel.x() * s, r.y() + pixel.y() * s);
}

}  // namespace dicomviewer
