#include "QuenvarIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quenvar {

namespace {
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGreen(0x00, 0xC0, 0x00);

// An arrow along y from x0 to x1, its head at x1.
void drawArrow(QPainter& p, int x0, int x1, int y) {
    const int dir = x1 > x0 ? 1 : -1;
    p.setPen(QPen(kGreen, 2));
    p.drawLine(x0, y, x1 - dir * 4, y);
    QPainterPath head;
    head.moveTo(x1, y);
    head.lineTo(x1 - dir * 6, y - 4);
    head.lineTo(x1 - dir * 6, y + 4);
    head.closeSubpath();
    p.fillPath(head, kGreen);
}
}  // namespace

QIcon programIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawArrow(p, 3, 29, 22);
    drawArrow(p, 29, 3, 28);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kRed);
    p.drawText(QRect(0, 1, 32, 16), Qt::AlignCenter, QStringLiteral("DCM"));
    p.end();
    return QIcon(pm);
}

QIcon trayIcon(bool running) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 14, 14), running ? kGreen : kRed);
    p.end();
    return QIcon(pm);
}

}  // namespace quenvar
