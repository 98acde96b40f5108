#include "PainterSurface.h"

#include <QImageReader>

#include "Chrome.h"
#include "printers/PrinterCatalog.h"

namespace printing {

void PainterSurface::attach(QPainter* painter, double dotsPerMm) {
    painter_ = painter;
    dpm_ = dotsPerMm;
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setRenderHint(QPainter::TextAntialiasing);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform);
}

void PainterSurface::setFont(const ReportFont& font) {
    if (font_ == font) return;
    font_ = font;
    paper_ = PaperFont(font);
    color_ = foundation::colorOf(font.color);
}

double PainterSurface::textWidth(const QString& text) const { return paper_.width(text) * dpm_; }

double PainterSurface::textHeight() const { return paper_.height() * dpm_; }

void PainterSurface::drawText(double x, double y, const QString& text) {
    if (text.isEmpty()) return;
    painter_->setPen(color_);
    paper_.draw(*painter_, dpm_, x, y, text);
}

void PainterSurface::drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) {
    QPen pen(foundation::colorOf(color), penWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter_->setPen(pen);
    painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

bool PainterSurface::drawPicture(const QRectF& rect, const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) return false;
    painter_->drawImage(rect, picture);
    return true;
}

PrinterSurface::PrinterSurface(printers::PrintJob& job) : job_(job) { attach(&job.painter(), job.dotsPerMm()); }

bool PrinterSurface::newPage() { return job_.newPage(); }

ImageSurface::ImageSurface(double dotsPerMm) {
    dpm_ = dotsPerMm;
    image_ = QImage(1, 1, QImage::Format_RGB32);
    begin();
}

ImageSurface::~ImageSurface() {
    if (painter_.isActive()) painter_.end();
}

void ImageSurface::begin() {
    image_.setDotsPerMeterX(qRound(dpm_ * 1000));
    image_.setDotsPerMeterY(qRound(dpm_ * 1000));
    image_.fill(Qt::white);
    painter_.begin(&image_);
    attach(&painter_, dpm_);
}

void ImageSurface::setPageSize(double width, double height) {
    const QSize size(qMax(1, qRound(width)), qMax(1, qRound(height)));
    if (size == image_.size()) return;
    painter_.end();
    image_ = QImage(size, QImage::Format_RGB32);
    begin();
}

void ImageSurface::clear() {
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(image_.rect(), Qt::white);
    painter_.restore();
}

}  // namespace printing
