// Pictures of the menu: item images from the host's image list and the check picture.
#pragma once

#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace corvella {

// A bitmap (QPixmap or QImage) or an icon (QIcon); anything else is no picture.
class MenuPicture {
public:
    enum class Kind { None, Bitmap, Icon };

    MenuPicture() = default;
    static MenuPicture fromVariant(const QVariant& v);

    Kind kind() const { return kind_; }
    bool present() const { return kind_ != Kind::None; }
    // The picture as drawn at w x h: an icon is rendered at that size, a bitmap's top-left
    // srcW x srcH is stretched to it.
    QImage render(int w, int h, int srcW, int srcH) const;
    // A bitmap's own pixels; an icon rendered at w x h.
    QImage own(int w, int h) const;

private:
    Kind kind_ = Kind::None;
    QImage image_;
    QIcon icon_;
};

// The host's image list: a QVariantList whose entries are maps {"Tag": text, "Image": picture}.
class MenuImageList {
public:
    static MenuImageList fromVariant(const QVariant& v);

    int count() const { return int(pictures_.size()); }
    const QStringList& tags() const { return tags_; }
    // The picture at index, or an empty one outside the list.
    MenuPicture picture(int index) const;

private:
    QStringList tags_;
    std::vector<MenuPicture> pictures_;
};

// Pixels that carry ink when the picture is put on white: every pixel that is not white.
QImage inkMask(const QImage& picture);

}  // namespace corvella
