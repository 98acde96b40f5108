// Pictures of the menu.
#include "MenuPicture.h"

#include <QPainter>
#include <QPixmap>

namespace corvella {

// The stored type must match exactly, so a variant holding a file name or a number is not
// converted and gives no picture. A null icon or image also leaves the kind at None, so present()
// is true only when there is something to draw.
MenuPicture MenuPicture::fromVariant(const QVariant& v) {
    MenuPicture p;
    if (v.metaType() == QMetaType::fromType<QIcon>()) {
        p.icon_ = v.value<QIcon>();
        if (!p.icon_.isNull()) p.kind_ = Kind::Icon;
    } else if (v.metaType() == QMetaType::fromType<QPixmap>()) {
        p.image_ = v.value<QPixmap>().toImage();
        if (!p.image_.isNull()) p.kind_ = Kind::Bitmap;
    } else if (v.metaType() == QMetaType::fromType<QImage>()) {
        p.image_ = v.value<QImage>();
        if (!p.image_.isNull()) p.kind_ = Kind::Bitmap;
    }
    if (p.kind_ == Kind::Bitmap) p.image_ = p.image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return p;
}

QImage MenuPicture::own(int w, int h) const {
    switch (kind_) {
    case Kind::Bitmap: return image_;
    // QIcon may return a pixmap smaller than asked for, so the scaling forces the result to
    // exactly w x h.
    case Kind::Icon: return icon_.pixmap(QSize(w, h)).toImage().scaled(w, h);
    case Kind::None: break;
    }
    return {};
}

QImage MenuPicture::render(int w, int h, int srcW, int srcH) const {
    switch (kind_) {
    // QImage::copy fills the part outside the image with transparent pixels: a 16 x 16 bitmap with
    // srcW 20 gets four clear columns on the right before stretching.
    case Kind::Bitmap: return image_.copy(0, 0, srcW, srcH).scaled(w, h);
    case Kind::Icon: return icon_.pixmap(QSize(srcW, srcH)).toImage().scaled(srcW, srcH);
    case Kind::None: break;
    }
    return {};
}

MenuImageList MenuImageList::fromVariant(const QVariant& v) {
    MenuImageList list;
    for (const QVariant& entry : v.toList()) {
        const QVariantMap m = entry.toMap();
        QString tag;
        QVariant image;
        // Keys match in any letter case. QVariantMap iterates in key order, so of "Image" and
        // "image" in one entry the latter wins.
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.key().compare(QLatin1String("Tag"), Qt::CaseInsensitive) == 0) tag = it.value().toString();
            if (it.key().compare(QLatin1String("Image"), Qt::CaseInsensitive) == 0) image = it.value();
        }
        // An entry lacking a tag or picture is still appended to both containers, which keeps tags
        // and pictures aligned by index.
        list.tags_ << tag;
        list.pictures_.push_back(MenuPicture::fromVariant(image));
    }
    return list;
}

MenuPicture MenuImageList::picture(int index) const {
    if (index < 0 || index >= count()) return {};
    return pictures_[size_t(index)];
}

QImage inkMask(const QImage& picture) {
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels of onWhite are read below.
        QPainter p(&onWhite);
        p.drawImage(0, 0, picture);
    }
    QImage mask(picture.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    // Transparent and pure white pixels both come out as FFFFFF and stay clear, while
    // half-transparent black blends to grey and becomes fully opaque ink.
    for (int y = 0; y < onWhite.height(); ++y)
        for (int x = 0; x < onWhite.width(); ++x)
            if ((onWhite.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) mask.setPixel(x, y, 0xFF000000);
    return mask;
}

}  // namespace corvella
