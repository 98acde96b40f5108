// Frame of the text box: soft sunken edge or flat one-pixel frame.
#include "CtltextFrame.h"

#include <QPainter>

#include "OleColor.h"

namespace tessarin {

QRect CtltextFrame::innerRect(const QSize& control) {
    return QRect(1, 1, qMax(0, control.width() - 2), qMax(0, control.height() - 2));
}

QColor CtltextFrame::sunkenTopLeft(const QPalette& palette) {
    return resolveColor(systemColorCode(kColor3DDkShadow), palette);
}

QColor CtltextFrame::sunkenBottomRight(const QPalette& palette) {
    return resolveColor(systemColorCode(kColorBtnHighlight), palette);
}

void CtltextFrame::paint(QPainter& p, const QSize& control, int borderStyle, int borderColor, const QPalette& palette) {
    const int w = control.width();
    const int h = control.height();
    if (w <= 0 || h <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (borderStyle == 0) {
        // Top and left stop one pixel short; the far corners belong to bottom and right.
        const QColor lt = sunkenTopLeft(palette);
        const QColor rb = sunkenBottomRight(palette);
        p.fillRect(QRect(0, 0, w - 1, 1), lt);
        p.fillRect(QRect(0, 0, 1, h - 1), lt);
        p.fillRect(QRect(0, h - 1, w, 1), rb);
        p.fillRect(QRect(w - 1, 0, 1, h), rb);
    } else {
        const QColor c = rgbColor(borderColor);
        p.fillRect(QRect(0, 0, w, 1), c);
        p.fillRect(QRect(0, h - 1, w, 1), c);
        p.fillRect(QRect(0, 0, 1, h), c);
        p.fillRect(QRect(w - 1, 0, 1, h), c);
    }
    p.restore();
}

}  // namespace tessarin
