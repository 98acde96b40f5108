// Layout of the picture and caption parts of the push button.
#include "ButtonLayout.h"

#include <cmath>
#include <limits>

#include <QImage>

namespace brissel {

// Splits the button into a picture and a caption part and centres the picture in the first.
// fromVariant sorts an assigned value into a kind, and run picks the picture's size by that kind.
// Splits and centres go through roundEven, so halves go to the even number and values beyond int
// end at its limits.
int roundEven(double v) {
    const double r = std::nearbyint(v);
    // The negated test also catches NaN, so the cast below never gets a value an int cannot hold.
    if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

ButtonPicture ButtonPicture::fromVariant(const QVariant& v) {
    ButtonPicture p;
    if (!v.isValid()) {
        p.present_ = false;
        return p;
    }
    switch (v.metaType().id()) {
    case QMetaType::QPixmap:
        p.pixmap_ = v.value<QPixmap>();
        p.kind_ = p.pixmap_.isNull() ? Kind::Empty : Kind::Bitmap;
        break;
    case QMetaType::QImage:
        p.pixmap_ = QPixmap::fromImage(v.value<QImage>());
        p.kind_ = p.pixmap_.isNull() ? Kind::Empty : Kind::Bitmap;
        break;
    case QMetaType::QIcon:
        p.icon_ = v.value<QIcon>();
        p.kind_ = p.icon_.isNull() ? Kind::Empty : Kind::Icon;
        break;
    default:
        p.kind_ = Kind::Other;
        p.other_ = v;
        break;
    }
    return p;
}

QSize ButtonPicture::pixelSize() const {
    switch (kind_) {
    case Kind::Bitmap: return pixmap_.size();
    case Kind::Icon: {
        const auto sizes = icon_.availableSizes();
        return sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    }
    default: return QSize(0, 0);
    }
}

QVariant ButtonPicture::toVariant() const {
    if (!present_) return {};
    switch (kind_) {
    case Kind::Bitmap: return QVariant::fromValue(pixmap_);
    case Kind::Icon: return QVariant::fromValue(icon_);
    case Kind::Other: return other_;
    case Kind::Empty: break;
    }
    // A null pixmap reads back as a present but empty picture, unlike the invalid QVariant of an
    // absent one.
    return QVariant::fromValue(QPixmap());
}

void ButtonLayout::run(int width, int height, int style, int persent, const ButtonPicture& pic, int imageSize) {
    button = {0, 0, width, height};
    if (style == 1) {
        const int split = roundEven(double(height) * persent / 100.0);
        picture = {0, 0, width, split};
        caption = {0, split, width, height};
    } else {
        // A width of 90 at 35 percent gives 31.5 and so 32; a width of 70 gives 24.5 and so 24.
        const int split = roundEven(double(width) * persent / 100.0);
        picture = {0, 0, split, height};
        caption = {split, 0, width, height};
    }
    if (!pic.present()) return;
    const QSize own = pic.pixelSize();
    imageCx = own.width();
    imageCy = own.height();
    int w = 0;
    int h = 0;
    if (pic.kind() == ButtonPicture::Kind::Bitmap) {
        w = h = imageSize;
    } else if (pic.kind() == ButtonPicture::Kind::Icon) {
        w = imageCx;
        h = imageCy;
    } else {
        return;
    }
    // The picture part starts at 0, so its right and bottom are its size. A 24-pixel bitmap in a
    // part 70 wide runs from 23 to 47; one larger than the part gets a negative left.
    image.left = roundEven((double(picture.right) - w) / 2.0);
    image.top = roundEven((double(picture.bottom) - h) / 2.0);
    image.right = image.left + w;
    image.bottom = image.top + h;
}

bool ButtonLayout::hitTest(int width, int height, double x, double y) {
    return x >= 0 && x <= width && y >= 0 && y <= height;
}

}  // namespace brissel
