#include "DrawPanel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace drawpanel {

DrawPanel::DrawPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image_.fill(back_);
}

// A panel that is not shown yet gets its resize event only when it is first shown, but
// its size is already set: drawing made before then must cover that size, so the image
// follows the panel's size at every drawing call as well as on resize.
void DrawPanel::fitImage() {
    if (width() <= image_.width() && height() <= image_.height()) return;
    QImage bigger(std::max(width(), image_.width()), std::max(height(), image_.height()), QImage::Format_RGB32);
    bigger.fill(back_);
    QPainter p(&bigger);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = bigger;
}

void DrawPanel::setBackColor(const QColor& c) {
    back_ = c;
    Cls();
}

void DrawPanel::Cls() {
    fitImage();
    image_.fill(back_);
    CurrentX = 0;
    CurrentY = 0;
    update();
}

void DrawPanel::Line(int x1, int y1, int x2, int y2) {
    fitImage();
    QPainter p(&image_);
    p.setPen(QPen(fore_, 1));
    // The platform leaves the end point unpainted: draw up to the pixel before it.
    if (x1 == x2 && y1 == y2) return;
    if (y1 == y2) {
        const int step = x2 > x1 ? 1 : -1;
        p.drawLine(x1, y1, x2 - step, y2);
    } else if (x1 == x2) {
        const int step = y2 > y1 ? 1 : -1;
        p.drawLine(x1, y1, x2, y2 - step);
    } else {
        p.drawLine(x1, y1, x2, y2);
    }
    update();
}

void DrawPanel::Print(const QString& text) {
    fitImage();
    QPainter p(&image_);
    p.setPen(fore_);
    p.setFont(font());
    const QFontMetricsF fm(font());
    p.drawText(QPointF(CurrentX, CurrentY + fm.ascent()), text);
    CurrentY += fm.height();
    update();
}

double DrawPanel::TextWidth(const QString& text) const { return QFontMetricsF(font()).horizontalAdvance(text); }

double DrawPanel::TextHeight(const QString& text) const {
    Q_UNUSED(text);
    return QFontMetricsF(font()).height();
}

void DrawPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void DrawPanel::resizeEvent(QResizeEvent*) {
    // The image grows with the panel (new area in the back colour) and keeps what was drawn.
    fitImage();
    emit Resize();
}

}  // namespace drawpanel
