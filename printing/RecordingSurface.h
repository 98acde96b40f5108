// A surface that records every drawing call exactly, with text measured by a
// metrics object the test fixes (no real fonts involved), or passing every call on
// to a real surface that measures.
#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QStringList>

#include "DrawingSurface.h"

namespace printing {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // In device units.
    virtual double width(const ReportFont& font, const QString& text) const = 0;
    virtual double height(const ReportFont& font) const = 0;
};

// Every character is size/scale units wide (at its stretch), a line is size/scale × lineFactor high.
class FixedTextMetrics : public TextMetrics {
public:
    explicit FixedTextMetrics(double scale = 2, double lineFactor = 1) : scale_(scale), lineFactor_(lineFactor) {}
    double width(const ReportFont& font, const QString& text) const override {
        return text.size() * font.size / scale_ * font.stretch / 100;
    }
    double height(const ReportFont& font) const override { return font.size / scale_ * lineFactor_; }

private:
    double scale_;
    double lineFactor_;
};

struct DrawCall {
    enum Kind { Text, Line, Picture, Clear, NewPage, PageSize };
    Kind kind = Text;
    double x = 0, y = 0, x2 = 0, y2 = 0;  // text: top-left; line: ends; picture: rect; page size: x, y
    QString text;                         // text, or the picture's path
    ReportFont font;                      // text: its font
    std::int32_t color = 0;               // line colour
    int penWidth = 0;
    bool operator==(const DrawCall&) const = default;
};

class RecordingSurface : public DrawingSurface {
public:
    explicit RecordingSurface(std::shared_ptr<const TextMetrics> metrics, double dotsPerMm = 1)
        : metrics_(std::move(metrics)), dpm_(dotsPerMm) {}
    // Records what is drawn on surface, which measures the text.
    explicit RecordingSurface(DrawingSurface& surface) : real_(&surface), dpm_(surface.dotsPerMm()) {}

    double dotsPerMm() const override { return dpm_; }
    void setFont(const ReportFont& font) override;
    double textWidth(const QString& text) const override;
    double textHeight() const override;
    void drawText(double x, double y, const QString& text) override;
    void drawLine(double x1, double y1, double x2, double y2, std::int32_t color, int penWidth) override;
    bool drawPicture(const QRectF& rect, const QString& path) override;
    void setPageSize(double width, double height) override;
    void clear() override;
    bool newPage() override;

    QList<DrawCall> calls;
    // Paths drawPicture refuses (a picture that cannot be loaded), and newPage refusals.
    QStringList badPictures;
    bool refuseNewPage = false;

    // The calls of one kind; texts of the calls; the text call with this text.
    QList<DrawCall> ofKind(DrawCall::Kind kind) const;
    QStringList texts() const;
    // The texts page by page: a new page begins with NewPage, or with a clear of a page drawn on.
    QList<QStringList> pageTexts() const;
    const DrawCall* findText(const QString& text) const;

private:
    void append(DrawCall::Kind kind);
    std::shared_ptr<const TextMetrics> metrics_;
    DrawingSurface* real_ = nullptr;
    double dpm_;
    ReportFont font_;
};

}  // namespace printing
