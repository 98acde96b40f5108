// Geometry of the push button: its two parts, where the picture goes, and the hit test.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QVariant>

namespace brissel {

// Rounds to the nearest whole number, halves to the even one.
int roundEven(double v);

// A rectangle as left, top, right, bottom (right and bottom exclusive).
struct PartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, width(), height()); }
    bool operator==(const PartRect&) const = default;
};

// The button's picture object: absent, an empty picture, a bitmap, an icon, or a value of another kind.
class ButtonPicture {
public:
    enum class Kind { Empty, Bitmap, Icon, Other };

    ButtonPicture() = default;  // an empty picture
    // A QPixmap or QImage is a bitmap, a QIcon an icon; a null QVariant is no picture object.
    static ButtonPicture fromVariant(const QVariant& v);

    bool present() const { return present_; }
    Kind kind() const { return kind_; }
    // The picture's own size in pixels (an icon without sizes counts as 32 x 32).
    QSize pixelSize() const;
    const QPixmap& pixmap() const { return pixmap_; }
    const QIcon& icon() const { return icon_; }
    QVariant toVariant() const;

private:
    bool present_ = true;
    Kind kind_ = Kind::Empty;
    QPixmap pixmap_;
    QIcon icon_;
    QVariant other_;
};

// The parts of a button of W x H pixels; image keeps its last value when a layout cannot place the picture.
class ButtonLayout {
public:
    void run(int width, int height, int style, int persent, const ButtonPicture& picture, int imageSize);

    // Inside when 0 <= x <= W and 0 <= y <= H, both bounds included.
    static bool hitTest(int width, int height, double x, double y);

    PartRect button;
    PartRect picture;
    PartRect caption;
    PartRect image;
    int imageCx = 0;
    int imageCy = 0;
};

}  // namespace brissel
