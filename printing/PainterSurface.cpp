#include "PainterSurface.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>

#include "Chrome.h"
#include "printers/PrinterCatalog.h"

namespace printing {

namespace {
// A face that is a Latin font of this system draws Latin text itself; for the Chinese
// faces Latin letters and digits come from DejaVu Serif (Qt's PDF output loses digits
// that follow letters in Noto CJK).
bool isLatinFamily(const QString& face) {
    return QFontDatabase::hasFamily(face) &&
           !QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese);
}
}  // namespace

QFont qtFontOf(const ReportFont& f, bool latinCompanion) {
    QFont font;
    QStringList families{f.face, QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    if (latinCompanion && !isLatinFamily(f.face)) families.prepend(QStringLiteral("DejaVu Serif"));
    font.setFamilies(families);
    font.setPointSizeF(f.size > 0 ? f.size : 1);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStrikeOut(f.strikethru);
    font.setUnderline(f.underline);
    font.setKerning(false);
    if (f.stretch != 100) font.setStretch(f.stretch);
    return font;
}

void PainterSurface::attach(QPainter* painter, double dotsPerMm) {
    painter_ = painter;
    dpm_ = dotsPerMm;
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setRenderHint(QPainter::TextAntialiasing);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform);
}

void PainterSurface::setFont(const ReportFont& font) {
    font_ = QFont(qtFontOf(font, true), painter_->device());
    color_ = foundation::colorOf(font.color);
    metrics_.emplace(font_, painter_->device());
    // Lines keep the height of the Chinese face.
    const QFontMetricsF lines(QFont(qtFontOf(font, false), painter_->device()), painter_->device());
    ascent_ = lines.ascent();
    height_ = lines.height();
}

double PainterSurface::textWidth(const QString& text) const {
    return metrics_ ? metrics_->horizontalAdvance(text) : 0;
}

double PainterSurface::textHeight() const { return height_; }

void PainterSurface::drawText(double x, double y, const QString& text) {
    if (text.isEmpty()) return;
    painter_->setFont(font_);
    painter_->setPen(color_);
    painter_->drawText(QPointF(x, y + ascent_), text);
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
