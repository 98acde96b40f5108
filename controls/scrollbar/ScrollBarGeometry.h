// Layout, thumb arithmetic and hit-testing of the scroll bar, in client pixels, without a window.
#pragma once

#include <cstdint>

#include <QPoint>
#include <QRect>

namespace drumlane {

enum Orientation : int { oVertical = 0, oHorizontal = 1 };
enum Style : int { sClassic = 0, sFlat = 1 };

// Part codes of the hit test and the press logic.
enum Part : int {
    PartNone = 0,
    PartTLButton = 1,
    PartBRButton = 2,
    PartTLTrack = 3,
    PartBRTrack = 4,
    PartThumb = 5,
};

// A rectangle as left, top, right, bottom; right and bottom are exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class ScrollBarGeometry {
public:
    // Places the arrow buttons (buttonSize pixels each, 0 for none) and the null track,
    // and decides whether there is room for a thumb. Track and thumb are emptied when not.
    void LayoutButtons(int width, int height, bool vertical, int buttonSize);
    // Places the two track parts and the thumb from thumbPos and thumbLen (only with a thumb).
    void LayoutTrack();

    // Thumb length for a range and page size; 8 when too small or not computable.
    int ThumbSize(std::int64_t range, int largeChange) const;
    // Thumb start for a value; the track start when range is 0. Kept on the track.
    int ValueToPos(int value, int min, std::int64_t range) const;
    // Value for the current thumbPos; min when the thumb cannot move.
    int PosToValue(int min, std::int64_t range) const;
    // The part under a point (Part codes), PartNone when none.
    int HitTest(QPoint p) const;

    int trackStart() const { return vertical ? tlButton.bottom : tlButton.right; }
    int trackEnd() const { return vertical ? brButton.top : brButton.left; }
    int trackLength() const { return trackEnd() - trackStart(); }
    int freeLength() const { return trackLength() - thumbLen; }
    // The coordinate along the bar.
    int along(QPoint p) const { return vertical ? p.y() : p.x(); }

    bool vertical = true;
    bool hasThumb = false;
    bool hasNullTrack = false;
    Rect tlButton, brButton, nullTrack, tlTrack, brTrack, thumb;
    Rect dragLimit;
    int thumbPos = 0;
    int thumbLen = 0;

private:
    // A rectangle given along and across the bar.
    Rect span(int from, int to, int across) const;
};

}  // namespace drumlane
