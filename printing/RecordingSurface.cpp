#include "RecordingSurface.h"

namespace printing {

void RecordingSurface::append(DrawCall::Kind kind) {
    DrawCall c;
    c.kind = kind;
    calls.append(c);
}

void RecordingSurface::drawText(double x, double y, const QString& text) {
    DrawCall c;
    c.kind = DrawCall::Text;
    c.x = x;
    c.y = y;
    c.text = text;
    c.font = font_;
    calls.append(c);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) {
    DrawCall c;
    c.kind = DrawCall::Line;
    c.x = x1;
    c.y = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.color = color;
    c.penWidth = penWidth;
    calls.append(c);
}

bool RecordingSurface::drawPicture(const QRectF& rect, const QString& path) {
    if (badPictures.contains(path)) return false;
    DrawCall c;
    c.kind = DrawCall::Picture;
    c.x = rect.left();
    c.y = rect.top();
    c.x2 = rect.right();
    c.y2 = rect.bottom();
    c.text = path;
    calls.append(c);
    return true;
}

void RecordingSurface::setPageSize(double width, double height) {
    DrawCall c;
    c.kind = DrawCall::PageSize;
    c.x = width;
    c.y = height;
    calls.append(c);
}

void RecordingSurface::clear() { append(DrawCall::Clear); }

bool RecordingSurface::newPage() {
    if (refuseNewPage) return false;
    append(DrawCall::NewPage);
    return true;
}

QList<DrawCall> RecordingSurface::ofKind(DrawCall::Kind kind) const {
    QList<DrawCall> out;
    for (const DrawCall& c : calls)
        if (c.kind == kind) out.append(c);
    return out;
}

QStringList RecordingSurface::texts() const {
    QStringList out;
    for (const DrawCall& c : calls)
        if (c.kind == DrawCall::Text) out.append(c.text);
    return out;
}

const DrawCall* RecordingSurface::findText(const QString& text) const {
    for (const DrawCall& c : calls)
        if (c.kind == DrawCall::Text && c.text == text) return &c;
    return nullptr;
}

}  // namespace printing
