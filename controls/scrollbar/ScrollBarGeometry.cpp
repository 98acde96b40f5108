/*
 * Computes where the parts of the scroll bar lie and converts between values and thumb pixels. The
 * results build on each other, so the order of calls matters: LayoutButtons sets the track ends,
 * ThumbSize needs them for the length, ValueToPos needs that length in thumbLen, and LayoutTrack
 * turns thumbPos and thumbLen into rectangles. The caller stores thumbLen and thumbPos itself.
 * HitTest then reads the finished rectangles.
 */
#include "ScrollBarGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drumlane {

namespace {
constexpr int kMinThumb = 8;
}

Rect ScrollBarGeometry::span(int from, int to, int across) const {
    return vertical ? Rect{0, from, across, to} : Rect{from, 0, to, across};
}

void ScrollBarGeometry::LayoutButtons(int width, int height, bool isVertical, int buttonSize) {
    vertical = isVertical;
    hasThumb = false;
    hasNullTrack = false;
    nullTrack = {};
    const int along = std::max(0, vertical ? height : width);
    const int across = std::max(0, vertical ? width : height);
    const int bs = std::max(0, buttonSize);

    // The 8 is room for the smallest thumb. With 17-pixel buttons, a length of 42 has a thumb, 41
    // has a null track from 17 to 24, and 34 or less splits the length between the buttons.
    if (along >= 2 * bs + 8) {
        hasThumb = true;
        tlButton = span(0, bs, across);
        brButton = span(along - bs, along, across);
    } else if (2 * bs < along) {
        tlButton = span(0, bs, across);
        brButton = span(along - bs, along, across);
        nullTrack = span(bs, along - bs, across);
        hasNullTrack = true;
    } else {
        tlButton = span(0, along / 2, across);
        // An odd length leaves one pixel between the halves: 33 gives buttons 0..16 and 17..33 and
        // a null track 16..17.
        brButton = span(along / 2 + along % 2, along, across);
        if (along % 2) {
            hasNullTrack = true;
            nullTrack = span(along / 2, along / 2 + 1, across);
        }
    }

    // A drag may stray 250 pixels sideways but only 25 past the ends; beyond that, OnMouseMove
    // puts the starting value back.
    dragLimit = vertical ? Rect{-250, -25, width + 250, height + 25} : Rect{-25, -250, width + 25, height + 250};

    if (!hasThumb) {
        tlTrack = {};
        brTrack = {};
        thumb = {};
    }
}

void ScrollBarGeometry::LayoutTrack() {
    if (!hasThumb) return;
    if (vertical) {
        tlTrack = {0, tlButton.bottom, tlButton.right, thumbPos};
        brTrack = {0, thumbPos + thumbLen, brButton.right, brButton.top};
        thumb = {0, thumbPos, brButton.right, thumbPos + thumbLen};
    } else {
        tlTrack = {tlButton.right, 0, thumbPos, tlButton.bottom};
        brTrack = {thumbPos + thumbLen, 0, brButton.left, brButton.bottom};
        thumb = {thumbPos, 0, thumbPos + thumbLen, brButton.bottom};
    }
}

int ScrollBarGeometry::ThumbSize(std::int64_t range, int largeChange) const {
    if (largeChange == 0) return kMinThumb;
    // Range 100 with a page of 10 counts as 11 pages, so a track of 220 pixels gets a thumb of 20.
    const std::int64_t pages = range / largeChange + 1;
    if (pages == 0) return kMinThumb;
    const std::int64_t len = trackLength() / pages;
    return len < kMinThumb ? kMinThumb : static_cast<int>(len);
}

int ScrollBarGeometry::ValueToPos(int value, int min, std::int64_t range) const {
    const int start = trackStart();
    if (range == 0) return start;
    // Start 17, free length 100, range 100 and min 0 put value 50 at pixel 67. Doubles keep the
    // product from overflowing for wide ranges.
    const double pos = start + double(freeLength()) / double(range) * (double(value) - double(min));
    // A value outside the range (a stored one) keeps the thumb on the track.
    const double hi = start + std::max(0, freeLength());
    return static_cast<int>(std::nearbyint(std::clamp(pos, double(start), hi)));
}

int ScrollBarGeometry::PosToValue(int min, std::int64_t range) const {
    const int free = freeLength();
    // With no free pixels the division below would be by zero.
    if (free == 0) return min;
    const double v = double(min) + double(thumbPos - trackStart()) / double(free) * double(range);
    const double r = std::nearbyint(v);
    return static_cast<int>(std::clamp(r, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

int ScrollBarGeometry::HitTest(QPoint p) const {
    // Right and bottom edges are exclusive, so neighbouring parts don't share a pixel. The null
    // track isn't tested and gives PartNone.
    if (tlButton.contains(p)) return PartTLButton;
    if (brButton.contains(p)) return PartBRButton;
    if (tlTrack.contains(p)) return PartTLTrack;
    if (brTrack.contains(p)) return PartBRTrack;
    if (thumb.contains(p)) return PartThumb;
    return PartNone;
}

}  // namespace drumlane
