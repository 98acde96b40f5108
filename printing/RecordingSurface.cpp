#include "RecordingSurface.h"

namespace printing {

void RecordingSurface::append(DrawCall::Kind kind) {
    DrawCall c;
    c.kind = kind;
    calls.append(c);
}

void RecordingSurface::setFont(const ReportFont& font) {
    font_ = font;
    if (real_) real_->setFont(font);
}

double RecordingSurface::textWidth(const QString& text) const {
    return real_ ? real_->textWidth(text) : metrics_->width(font_, text);
}

double RecordingSurface::textHeight() const { return real_ ? real_->textHeight() : metrics_->height(font_); }

void RecordingSurface::drawText(double x, double y, const QString& text) {
    if (real_) real_->drawText(x, y, text);
    DrawCall c;
    c.kind = DrawCall::Text;
    c.x = x;
    c.y = y;
    c.text = text;
    c.font = font_;
    calls.append(c);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) {
    if (real_) real_->drawLine(x1, y1, x2, y2, color, penWidth);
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
    if (badPictures.contains(path) || (real_ && !real_->drawPicture(rect, path))) return false;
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
    if (real_) real_->setPageSize(width, height);
    DrawCall c;
    c.kind = DrawCall::PageSize;
    c.x = width;
    c.y = height;
    calls.append(c);
}

void RecordingSurface::clear() {
    if (real_) real_->clear();
    append(DrawCall::Clear);
}

bool RecordingSurface::newPage() {
    if (refuseNewPage || (real_ && !real_->newPage())) return false;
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

QList<QStringList> RecordingSurface::pageTexts() const {
    QList<QStringList> pages{{}};
    bool drawn = false;
    for (const DrawCall& c : calls) {
        // The preview clears its first page too.
        if (c.kind == DrawCall::NewPage || (c.kind == DrawCall::Clear && drawn)) {
            pages.append(QStringList());
            drawn = false;
        }
        if (c.kind == DrawCall::Text) pages.back().append(c.text);
        drawn = drawn || c.kind == DrawCall::Text || c.kind == DrawCall::Line || c.kind == DrawCall::Picture;
    }
    return pages;
}

const DrawCall* RecordingSurface::findText(const QString& text) const {
    for (const DrawCall& c : calls)
        if (c.kind == DrawCall::Text && c.text == text) return &c;
    return nullptr;
}

}  // namespace printing
