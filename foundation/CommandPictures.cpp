#include "CommandPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "component/ComponentHost.h"

namespace foundation {

namespace {
enum class Glyph { None, Doc, Picture, Printer, Person, Gear, Vessel, Tree, Docs, Book, Key, Magnifier, Chart,
                   Database, Info, Help, Exit, Palette, Disk, Font, Rule, Sheet, Film };
enum class Mark { None, Plus, Cross, Pencil, Eye, Picture, ArrowDown, ArrowUp, Cycle, Eraser, ArrowLeft, ArrowRight };

struct PictureDef {
    const char* command;
    Glyph glyph;
    Mark mark;
};

// One picture per command; every form and menu that shows a command shows this one.
const PictureDef kPictures[] = {
    {"new", Glyph::Doc, Mark::Plus},
    {"view", Glyph::Doc, Mark::Eye},
    {"modify", Glyph::Doc, Mark::Pencil},
    {"delete", Glyph::Doc, Mark::Cross},
    {"copy", Glyph::Docs, Mark::Plus},
    {"save", Glyph::Disk, Mark::None},
    {"clear", Glyph::Doc, Mark::Eraser},
    {"print", Glyph::Printer, Mark::None},
    {"printSettings", Glyph::Printer, Mark::Pencil},
    {"quit", Glyph::Exit, Mark::None},
    {"query", Glyph::Magnifier, Mark::None},
    {"statistics", Glyph::Chart, Mark::None},
    {"pictureReport", Glyph::Doc, Mark::Picture},
    {"receiveImages", Glyph::Picture, Mark::ArrowDown},
    {"browseImages", Glyph::Picture, Mark::Eye},
    {"deleteImages", Glyph::Picture, Mark::Cross},
    {"physicians", Glyph::Person, Mark::Pencil},
    {"departments", Glyph::Tree, Mark::None},
    {"stents", Glyph::Gear, Mark::None},
    {"catheters", Glyph::Gear, Mark::Pencil},
    {"users", Glyph::Person, Mark::None},
    {"relogin", Glyph::Person, Mark::Cycle},
    {"password", Glyph::Key, Mark::None},
    {"vessels", Glyph::Vessel, Mark::None},
    {"classifications", Glyph::Tree, Mark::Pencil},
    {"templates", Glyph::Docs, Mark::None},
    {"loadTemplate", Glyph::Docs, Mark::ArrowDown},
    {"saveTemplate", Glyph::Docs, Mark::ArrowUp},
    {"terms", Glyph::Book, Mark::None},
    {"backup", Glyph::Database, Mark::ArrowDown},
    {"restore", Glyph::Database, Mark::ArrowUp},
    {"about", Glyph::Info, Mark::None},
    {"help", Glyph::Help, Mark::None},
    {"skin", Glyph::Palette, Mark::None},
    {"font", Glyph::Font, Mark::None},
    {"lineColor", Glyph::Rule, Mark::None},
    {"previousPage", Glyph::Sheet, Mark::ArrowLeft},
    {"nextPage", Glyph::Sheet, Mark::ArrowRight},
    {"previousFrame", Glyph::Film, Mark::ArrowLeft},
    {"nextFrame", Glyph::Film, Mark::ArrowRight},
    {"scrollBack", Glyph::None, Mark::ArrowLeft},
    {"scrollOn", Glyph::None, Mark::ArrowRight},
};

const QColor kInk(0x33, 0x44, 0x55);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kBlue(0x2F, 0x6F, 0xC0);
const QColor kGreen(0x2E, 0x9A, 0x3E);
const QColor kRed(0xD0, 0x30, 0x30);
const QColor kGold(0xE8, 0xA8, 0x20);

QPen pen(const QColor& c, double w = 1.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void sheet(QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kInk));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(pen(QColor(0x90, 0xA0, 0xB0)));
    for (double y = r.top() + 4; y < r.bottom() - 1.5; y += 2.5) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void picture(QPainter& p, const QRectF& r) {
    p.setPen(pen(kInk));
    p.setBrush(QColor(0xCF, 0xE6, 0xFA));
    p.drawRect(r);
    QPainterPath hill;
    hill.moveTo(r.left() + 0.5, r.bottom());
    hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.7);
    hill.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.55);
    hill.lineTo(r.right(), r.bottom());
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(hill);
    p.setBrush(kGold);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.28, r.top() + r.height() * 0.3), 1.3, 1.3);
}

void gear(QPainter& p, QPointF c, double r) {
    p.setPen(pen(kInk, 2.0));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, r - 1), QPointF(0, r + 1.5));
        p.restore();
    }
    p.setPen(pen(kInk));
    p.setBrush(QColor(0xB8, 0xC4, 0xD0));
    p.drawEllipse(c, r, r);
    p.setBrush(kPaper);
    p.drawEllipse(c, r / 2.5, r / 2.5);
}

void person(QPainter& p) {
    p.setPen(pen(kInk));
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(7, 4.5), 3, 3);
    QPainterPath body;
    body.moveTo(1.5, 15);
    body.cubicTo(1.5, 8.5, 12.5, 8.5, 12.5, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void drawGlyph(QPainter& p, Glyph g) {
    switch (g) {
    case Glyph::None: break;
    case Glyph::Doc: sheet(p, QRectF(2.5, 1.5, 10, 13)); break;
    case Glyph::Docs:
        sheet(p, QRectF(1.5, 0.5, 9, 11));
        sheet(p, QRectF(5.5, 4.5, 9, 11));
        break;
    case Glyph::Picture: picture(p, QRectF(1.5, 2.5, 13, 11)); break;
    case Glyph::Printer:
        sheet(p, QRectF(4.5, 0.5, 7, 6));
        p.setPen(pen(kInk));
        p.setBrush(QColor(0x90, 0x98, 0xA8));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        p.setPen(pen(kGreen, 1.5));
        p.drawPoint(QPointF(12.5, 7.5));
        break;
    case Glyph::Person: person(p); break;
    case Glyph::Gear: gear(p, QPointF(8, 8), 4.5); break;
    case Glyph::Vessel: {
        p.setPen(pen(kRed, 2.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath v;
        v.moveTo(2, 14);
        v.cubicTo(4, 8, 8, 10, 9, 5);
        v.lineTo(10, 1.5);
        p.drawPath(v);
        p.setPen(pen(kRed, 1.4));
        p.drawLine(QPointF(8, 8), QPointF(14, 6));
        p.drawLine(QPointF(5, 11), QPointF(13, 13));
        break;
    }
    case Glyph::Tree:
        p.setPen(pen(kInk));
        p.drawLine(QPointF(4, 4), QPointF(4, 13));
        p.drawLine(QPointF(4, 8.5), QPointF(8, 8.5));
        p.drawLine(QPointF(4, 13), QPointF(8, 13));
        p.setBrush(kGold);
        p.drawRect(QRectF(1.5, 1.5, 5, 4));
        p.setBrush(kBlue);
        p.drawRect(QRectF(8.5, 6.5, 6, 4));
        p.drawRect(QRectF(8.5, 11.0, 6, 4));
        break;
    case Glyph::Book:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0x8E, 0x3B, 0x2F));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 3.5, 7, 3));
        p.setPen(pen(kGold));
        p.drawLine(QPointF(4.5, 12.5), QPointF(11.5, 12.5));
        break;
    case Glyph::Key:
        p.setPen(pen(kInk));
        p.setBrush(kGold);
        p.drawEllipse(QPointF(5, 6), 3.5, 3.5);
        p.setPen(pen(kInk, 2.0));
        p.drawLine(QPointF(7.5, 8.5), QPointF(14, 15));
        p.drawLine(QPointF(11.5, 12.5), QPointF(13.5, 10.5));
        p.setPen(pen(kInk));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(4.5, 5.5), 1, 1);
        break;
    case Glyph::Magnifier:
        p.setPen(pen(kInk, 1.2));
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
        p.setPen(pen(kInk, 2.5));
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        break;
    case Glyph::Chart:
        p.setPen(pen(kInk));
        p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
        p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
        p.setBrush(kBlue);
        p.drawRect(QRectF(3.5, 8.5, 3, 6));
        p.setBrush(kGreen);
        p.drawRect(QRectF(7.5, 4.5, 3, 10));
        p.setBrush(kGold);
        p.drawRect(QRectF(11.5, 10.5, 3, 4));
        break;
    case Glyph::Database:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0x7F, 0xA8, 0xD8));
        p.drawRect(QRectF(2, 3, 10, 10));
        p.drawEllipse(QRectF(2, 10.5, 10, 4));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(2.5, 3, 9, 9.5));
        p.setPen(pen(kInk));
        p.setBrush(QColor(0xB8, 0xD0, 0xEE));
        p.drawEllipse(QRectF(2, 1, 10, 4));
        break;
    case Glyph::Info:
    case Glyph::Help: {
        p.setPen(pen(kInk));
        p.setBrush(g == Glyph::Info ? kBlue : kGreen);
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        p.setPen(pen(kPaper, 2.0));
        if (g == Glyph::Info) {
            p.drawPoint(QPointF(8, 4.5));
            p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
        } else {
            QPainterPath q;
            q.moveTo(5.8, 6);
            q.cubicTo(5.8, 2.8, 10.5, 2.8, 10.2, 6);
            q.cubicTo(10, 7.8, 8, 7.8, 8, 9.8);
            p.setBrush(Qt::NoBrush);
            p.drawPath(q);
            p.drawPoint(QPointF(8, 12.3));
        }
        break;
    }
    case Glyph::Exit:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0xA0, 0x70, 0x40));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(pen(kRed, 2.0));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(11.5, 5.5), QPointF(14, 8));
        p.drawLine(QPointF(11.5, 10.5), QPointF(14, 8));
        break;
    case Glyph::Palette:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0xF2, 0xDF, 0xB8));
        p.drawEllipse(QRectF(1, 2, 14, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(5, 6), 1.5, 1.5);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(9, 5), 1.5, 1.5);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(12, 8.5), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(6, 10.5), 1.7, 1.7);
        break;
    case Glyph::Disk:
        p.setPen(pen(kInk));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.2, 1.2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(0xB8, 0xC4, 0xD0));
        p.drawRect(QRectF(9.5, 2.5, 1.6, 3));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 9, 9, 5.5));
        p.setPen(pen(QColor(0x90, 0xA0, 0xB0)));
        p.drawLine(QPointF(5, 11), QPointF(11, 11));
        p.drawLine(QPointF(5, 12.8), QPointF(11, 12.8));
        break;
    case Glyph::Font: {
        p.setPen(pen(kInk, 1.6));
        p.drawLine(QPointF(2, 13.5), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(11, 13.5));
        p.drawLine(QPointF(3.8, 9.5), QPointF(9.2, 9.5));
        p.setPen(pen(kBlue, 1.4));
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(11.5, 10, 3, 4));
        break;
    }
    case Glyph::Rule:
        p.setPen(pen(kInk));
        p.setBrush(kGold);
        p.drawRect(QRectF(1.5, 1.5, 5, 5));
        p.setBrush(kBlue);
        p.drawRect(QRectF(5.5, 4.5, 5, 5));
        p.setPen(pen(kRed, 2.0));
        p.drawLine(QPointF(1.5, 13), QPointF(14.5, 13));
        break;
    case Glyph::Sheet: sheet(p, QRectF(3.5, 1.5, 9, 13)); break;
    case Glyph::Film:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0x40, 0x48, 0x58));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(kPaper);
        for (double x = 2.5; x < 14; x += 3) {
            p.drawRect(QRectF(x, 3.3, 1.6, 1.2));
            p.drawRect(QRectF(x, 11.5, 1.6, 1.2));
        }
        p.setBrush(QColor(0xCF, 0xE6, 0xFA));
        p.drawRect(QRectF(3, 5.5, 10, 5));
        break;
    }
}

void drawMark(QPainter& p, Mark m) {
    switch (m) {
    case Mark::None: return;
    case Mark::Plus:
        p.setPen(pen(kGreen, 2.4));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 15));
        p.drawLine(QPointF(8.8, 11.8), QPointF(15.2, 11.8));
        return;
    case Mark::Cross:
        p.setPen(pen(kRed, 2.4));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
        return;
    case Mark::Pencil:
        p.setPen(pen(kInk));
        p.setBrush(kGold);
        p.save();
        p.translate(12, 12);
        p.rotate(45);
        p.drawRect(QRectF(-1.3, -5, 2.6, 7.5));
        p.restore();
        return;
    case Mark::Eye:
        p.setPen(pen(kInk));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(7.5, 9, 8, 5));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(11.5, 11.5), 1.6, 1.6);
        return;
    case Mark::Picture: picture(p, QRectF(8, 8.5, 7.5, 6.5)); return;
    case Mark::ArrowDown:
    case Mark::ArrowUp: {
        p.setPen(pen(kGreen, 2.2));
        const bool down = m == Mark::ArrowDown;
        const double tip = down ? 15 : 8.5, tail = down ? 8.5 : 15;
        p.drawLine(QPointF(12.5, tail), QPointF(12.5, tip));
        p.drawLine(QPointF(10, tip + (down ? -2.5 : 2.5)), QPointF(12.5, tip));
        p.drawLine(QPointF(15, tip + (down ? -2.5 : 2.5)), QPointF(12.5, tip));
        return;
    }
    case Mark::Cycle:
        p.setPen(pen(kGreen, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(9, 8.5, 6, 6), 60 * 16, 280 * 16);
        p.drawLine(QPointF(14.8, 8.3), QPointF(14.2, 10.6));
        return;
    case Mark::Eraser:
        p.setPen(pen(kInk));
        p.setBrush(QColor(0xF0, 0x90, 0xA8));
        p.save();
        p.translate(12, 11.5);
        p.rotate(-40);
        p.drawRect(QRectF(-4, -2.2, 8, 4.4));
        p.setBrush(kPaper);
        p.drawRect(QRectF(-4, -2.2, 3, 4.4));
        p.restore();
        return;
    case Mark::ArrowLeft:
    case Mark::ArrowRight: {
        const bool right = m == Mark::ArrowRight;
        p.setPen(pen(kInk));
        p.setBrush(kGreen);
        const QPolygonF tri = right ? QPolygonF{{5, 4}, {12.5, 8}, {5, 12}} : QPolygonF{{11, 4}, {3.5, 8}, {11, 12}};
        p.drawPolygon(tri);
        return;
    }
    }
}
}  // namespace

QImage commandPicture(const QString& command, int size) {
    for (const PictureDef& d : kPictures) {
        if (command != QLatin1String(d.command)) continue;
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        drawGlyph(p, d.glyph);
        drawMark(p, d.mark);
        return img;
    }
    return {};
}

QStringList pictureCommands() {
    QStringList out;
    for (const PictureDef& d : kPictures) out << QString::fromLatin1(d.command);
    return out;
}

void setCommandPicture(QObject* button, const QString& command, int size) {
    component::setProperty(button, QStringLiteral("Image"), QPixmap::fromImage(commandPicture(command, size)));
    component::setProperty(button, QStringLiteral("ImageSize"), size);
}

}  // namespace foundation
