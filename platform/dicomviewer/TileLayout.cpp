#include "dicomviewer/TileLayout.h"

#include <algorithm>
#include <array>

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

namespace {
// The lines of one corner; right or bottom aligned as the corner is.
void stack(QVector<PlacedLine>& out, const QRect& area, const QStringList& lines, bool right, bool bottom,
           int lineHeight, const std::function<int(const QString&)>& width) {
    int y = bottom ? area.bottom() + 1 - lineHeight * int(lines.size()) : area.top();
    for (const QString& line : lines) {
        const int w = width(line);
        const int x = right ? area.right() + 1 - w : area.left();
        out.append({line, QRect(x, y, w, lineHeight)});
        y += lineHeight;
    }
}

// Whether any line of a corner leaves the area or crosses another corner's lines.
std::array<bool, 3> troubled(const QRect& area, const std::array<QVector<PlacedLine>, 3>& corners) {
    std::array<bool, 3> out{};
    for (int c = 0; c < 3; ++c)
        for (const PlacedLine& l : corners[c]) {
            if (!area.contains(l.rect)) out[c] = true;
            for (int d = c + 1; d < 3; ++d)
                for (const PlacedLine& m : corners[d])
                    if (l.rect.intersects(m.rect)) out[c] = out[d] = true;
        }
    return out;
}
}  // namespace

QVector<PlacedLine> placeOverlay(const QRect& area, OverlayText text, int lineHeight,
                                 const std::function<int(const QString&)>& width) {
    // Corners in the order a tie gives up a line: top right, top left, bottom left.
    std::array<QStringList*, 3> lists{&text.topRight, &text.topLeft, &text.bottomLeft};
    for (;;) {
        std::array<QVector<PlacedLine>, 3> corners;
        stack(corners[0], area, text.topRight, true, false, lineHeight, width);
        stack(corners[1], area, text.topLeft, false, false, lineHeight, width);
        stack(corners[2], area, text.bottomLeft, false, true, lineHeight, width);
        const std::array<bool, 3> bad = troubled(area, corners);
        if (!bad[0] && !bad[1] && !bad[2]) return corners[1] + corners[0] + corners[2];
        // A troubled corner gives up its last line: the top corners first, the longest of them.
        int pick = -1;
        for (int c = 0; c < 2; ++c)
            if (bad[c] && !lists[c]->isEmpty() && (pick < 0 || lists[c]->size() > lists[pick]->size())) pick = c;
        if (pick < 0) pick = 2;
        lists[pick]->removeLast();
    }
}

}  // namespace dicomviewer
