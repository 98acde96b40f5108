// Picture drawing of the push button.
#include "DrawPic.h"

#include "ButtonColor.h"

namespace brissel {

namespace {
bool drawable(const ButtonPicture& pic) {
    return pic.present() &&
           (pic.kind() == ButtonPicture::Kind::Bitmap || pic.kind() == ButtonPicture::Kind::Icon);
}
}  // namespace

void DrawPic::Draw(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight, int Picx,
                   int Picy) {
    if (!drawable(pic)) return;
    // A bitmap is stretched to lWidth x lHeight, while an icon takes its size from Picx and Picy;
    // each kind checks only the pair it uses.
    if (pic.kind() == ButtonPicture::Kind::Bitmap) {
        if (lWidth <= 0 || lHeight <= 0) return;
        p.drawPixmap(QRect(lLeft, lTop, lWidth, lHeight), pic.pixmap());
    } else {
        if (Picx <= 0 || Picy <= 0) return;
        p.drawPixmap(QRect(lLeft, lTop, Picx, Picy), pic.icon().pixmap(QSize(Picx, Picy)));
    }
}

// Scales the picture to exactly w x h first, because the loop reads w pixels from each of h source
// lines. An undrawable picture or an empty size gives a null image, which paintInk skips.
QImage DrawPic::inkMask(const ButtonPicture& pic, int w, int h) {
    if (!drawable(pic) || w <= 0 || h <= 0) return {};
    QImage src;
    // Fast scaling picks existing pixels instead of blending them, so a white background stays
    // exactly white for the test below.
    if (pic.kind() == ButtonPicture::Kind::Bitmap)
        src = pic.pixmap().toImage().scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    else
        src = pic.icon().pixmap(QSize(w, h)).toImage().scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    src = src.convertToFormat(QImage::Format_ARGB32);
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    const bool bitmap = pic.kind() == ButtonPicture::Kind::Bitmap;
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = in[x];
            bool ink = qAlpha(c) >= 128;
            // The mask drops alpha before comparing: 0xFFFFFFFF is background, but 0xFFFFFFFE
            // already counts as ink.
            if (ink && bitmap) ink = (c & 0xFFFFFF) != 0xFFFFFF;
            if (ink) out[x] = qRgba(0, 0, 0, 255);
        }
    }
    return mask;
}

void DrawPic::paintInk(QPainter& p, const QImage& mask, int left, int top, int colour) {
    if (mask.isNull()) return;
    QImage ink = mask;
    QPainter ip(&ink);
    // SourceIn keeps the mask's alpha and replaces its colour, so the fill reaches only the ink
    // pixels.
    ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ip.fillRect(ink.rect(), toQColor(colour));
    ip.end();
    p.drawImage(left, top, ink);
}

void DrawPic::DrawDisabledPic(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight,
                              int Picx, int Picy) {
    const QImage mask = inkMask(pic, lWidth, lHeight);
    // The highlight must come first: the shadow copy then covers it except along the lower right
    // edges.
    paintInk(p, mask, lLeft + 1, lTop + 1, kHighlightColor);
    paintInk(p, mask, lLeft, lTop, kShadowColor);
}

void DrawPic::DrawShadowPic(QPainter& p, const ButtonPicture& pic, int lTop, int lLeft, int lWidth, int lHeight,
                            int Picx, int Picy, int ShadowColor) {
    paintInk(p, inkMask(pic, lWidth, lHeight), lLeft, lTop, ShadowColor);
}

}  // namespace brissel
