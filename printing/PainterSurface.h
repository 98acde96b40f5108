// Drawing surfaces on a QPainter: the printer's page and the preview image.
#pragma once

#include <optional>

#include <QImage>
#include <QPainter>

#include "DrawingSurface.h"
#include "PaperFont.h"

namespace printers {
class PrintJob;
}

namespace printing {

// Draws with a painter that some device owns; text measured and placed as on paper,
// the same on every device.
class PainterSurface : public DrawingSurface {
public:
    double dotsPerMm() const override { return dpm_; }
    void setFont(const ReportFont& font) override;
    double textWidth(const QString& text) const override;
    double textHeight() const override;
    void drawText(double x, double y, const QString& text) override;
    void drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) override;
    bool drawPicture(const QRectF& rect, const QString& path) override;

protected:
    PainterSurface() = default;
    void attach(QPainter* painter, double dotsPerMm);
    QPainter* painter_ = nullptr;
    double dpm_ = 1;
    std::optional<ReportFont> font_;
    PaperFont paper_;
    QColor color_;
};

// The pages of a print job.
class PrinterSurface : public PainterSurface {
public:
    explicit PrinterSurface(printers::PrintJob& job);
    bool newPage() override;

private:
    printers::PrintJob& job_;
};

// The preview page: a white image at screen resolution that every page clears.
class ImageSurface : public PainterSurface {
public:
    // 96 dots per inch, the preview's pixels.
    static constexpr double kPreviewDotsPerMm = 96.0 / 25.4;
    explicit ImageSurface(double dotsPerMm = kPreviewDotsPerMm);
    ~ImageSurface() override;
    void setPageSize(double width, double height) override;
    void clear() override;
    const QImage& image() const { return image_; }

private:
    void begin();
    QImage image_;
    QPainter painter_;
};

}  // namespace printing
