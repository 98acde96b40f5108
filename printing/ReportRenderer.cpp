#include "ReportRenderer.h"

#include <algorithm>
#include <cmath>
#include <QFileInfo>
#include <QImageReader>

#include "dialogs/MessageBox.h"
#include "text/StoredText.h"

namespace printing {

namespace {
const QString kTitle = QStringLiteral("介入诊疗报告单");
const QString kWide = QStringLiteral("国");
const QString kEllipsis = QStringLiteral("…");
// The smallest size a fitted text takes, and the steps down to it, in points.
constexpr double kFitFloorPoints = 7;
// A text printed whole may go smaller, down to a size its digits stay legible at, and then
// narrower rather than be cut.
constexpr double kWholeFloorPoints = 5;
constexpr double kFitStepPoints = 0.25;
// The narrowest letters, in per cent of their own width (the least the fonts take).
constexpr int kNarrowestStretch = 1;
// Room left between a slot's value and the next slot's label, in millimetres.
constexpr double kSlotGapMm = 1;

double widthIn(DrawingSurface& surface, const ReportFont& font, const QString& text) {
    surface.setFont(font);
    return surface.textWidth(text);
}
}  // namespace

FittedText FitText(DrawingSurface& surface, const ReportFont& font, const QString& text, double width,
                   double scale, bool whole) {
    const double full = widthIn(surface, font, text);
    if (text.isEmpty() || full <= width) return {font, text};
    ReportFont f = font;
    const double floor = std::min((whole ? kWholeFloorPoints : kFitFloorPoints) * scale, font.size);
    const double step = kFitStepPoints * scale;
    // From the size that width scales to, down in steps until it fits.
    f.size = std::max(floor, std::min(font.size - step, std::floor(font.size * width / full / step) * step));
    while (widthIn(surface, f, text) > width) {
        if (f.size <= floor && whole) {
            // Narrower at the floor: from the stretch that width scales to, down until it fits.
            if (width <= 0) return {f, QString()};
            const double atFloor = surface.textWidth(text);
            f.stretch = std::clamp(static_cast<int>(std::floor(f.stretch * width / atFloor)), kNarrowestStretch,
                                   std::max(kNarrowestStretch, f.stretch - 1));
            while (f.stretch > kNarrowestStretch && widthIn(surface, f, text) > width) --f.stretch;
            surface.setFont(f);
            return {f, text};
        }
        if (f.size <= floor) {
            // Cut at the floor: the longest start of the text that fits with the ellipsis.
            if (widthIn(surface, f, kEllipsis) > width) return {f, QString()};
            qsizetype lo = 0, hi = text.size();
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (surface.textWidth(text.left(mid) + kEllipsis) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;
            QString cut = text.left(lo);
            while (cut.endsWith(QLatin1Char(' '))) cut.chop(1);
            cut += kEllipsis;
            surface.setFont(f);
            return {f, cut};
        }
        f.size = std::max(floor, f.size - step);
    }
    return {f, text};
}

ReportRenderer::ReportRenderer(ReportPrintSettings& settings, const ReportContent& content, DrawingSurface& surface,
                               RenderMode mode)
    : s_(settings), c_(content), surface_(surface), mode_(mode) {}

void ReportRenderer::showFailure(const Failure& f) {
    dialogs::messageBox(QString::number(f.number) + QStringLiteral(":") + f.description, dialogs::Icon::Critical,
                        dialogs::Buttons::Ok, QStringLiteral("错误"));
}

ReportFont ReportRenderer::zoomedFont(int n) const {
    ReportFont f = s_.font(n);
    if (mode_ == RenderMode::Preview) f.size *= s_.Zoom;
    return f;
}

void ReportRenderer::ApplyFontZoomed(int n) { surface_.setFont(zoomedFont(n)); }

void ReportRenderer::ApplyFont(int n) { surface_.setFont(s_.font(n)); }

double ReportRenderer::textWidth(const QString& text) const { return surface_.textWidth(text) / surface_.dotsPerMm(); }

double ReportRenderer::textHeight() const { return surface_.textHeight() / surface_.dotsPerMm(); }

double ReportRenderer::lineHeightOf(int n, bool zoomed) {
    zoomed ? ApplyFontZoomed(n) : ApplyFont(n);
    return textHeight();
}

void ReportRenderer::print(const QString& text) {
    const double dpm = surface_.dotsPerMm();
    surface_.drawText(x_ * dpm, y_ * dpm, text);
    y_ += textHeight();
    x_ = 0;
}

void ReportRenderer::rule() {
    const double dpm = surface_.dotsPerMm();
    surface_.drawLine(g_.left * dpm, y_ * dpm, (g_.pageWidth - g_.right) * dpm, y_ * dpm, s_.LineColor, penWidth_);
}

int ReportRenderer::slotField(int slot) const {
    bool ok = false;
    const double d = s_.SlotField[slot].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) throw Failure{13, QStringLiteral("类型不匹配")};
    const double field = std::floor(d);
    if (field < 0 || field >= kFieldTextCount) throw Failure{9, QStringLiteral("下标越界")};
    return static_cast<int>(field);
}

QString ReportRenderer::slotText(int slot) const { return c_.fieldTexts[slotField(slot)]; }

// Label and ": " at x in the label font, the value after it, bottoms aligned; the value
// fitted whole to end before right (the next slot's label or the right margin).
void ReportRenderer::printSlot(int slot, int labelFont, int valueFont, double x, double right) {
    ApplyFontZoomed(labelFont);
    const QString label = s_.SlotLabel[slot] + QStringLiteral(": ");
    const double top = y_;
    const double labelHeight = textHeight();
    const double labelWidth = textWidth(label);
    x_ = x;
    print(label);
    const int field = slotField(slot);
    const QString value = c_.fieldTexts[field];
    const double room = right - kSlotGapMm * g_.ratio - (x + labelWidth);
    const FittedText fitted = FitText(surface_, zoomedFont(valueFont), value, room * surface_.dotsPerMm(),
                                      mode_ == RenderMode::Preview ? s_.Zoom : 1.0, true);
    x_ = x + labelWidth;
    y_ = top + labelHeight - textHeight();
    print(fitted.text);
}

// A line centred on the page in font n, fitted between the margins (left, width); the next
// line follows at the font's own height whatever size the text took.
void ReportRenderer::printCentred(const QString& text, int n, double left, double width) {
    ApplyFontZoomed(n);
    const double top = y_;
    const double height = textHeight();
    const FittedText fitted = FitText(surface_, zoomedFont(n), text, width * surface_.dotsPerMm(),
                                      mode_ == RenderMode::Preview ? s_.Zoom : 1.0);
    x_ = std::max(left, (g_.pageWidth - textWidth(fitted.text)) / 2);
    y_ = top + height - textHeight();
    print(fitted.text);
    y_ = top + height;
    ApplyFontZoomed(n);
}

void ReportRenderer::MeasureLineHeights() {
    g_ = PageGeometry{};
    double ratio = 1;
    if (mode_ == RenderMode::Print) {
        g_.pageWidth = s_.PrintableWidth;
        g_.pageHeight = s_.PrintableHeight;
    } else {
        ApplyFontZoomed(6);
        const double zoomedWidth = textWidth(kWide);
        ApplyFont(6);
        const double storedWidth = textWidth(kWide);
        ratio = storedWidth > 0 ? zoomedWidth / storedWidth : s_.Zoom;
        auto fixedLines = [this](bool zoomed) {
            const int f34 = s_.font(3).size > s_.font(4).size ? 3 : 4;
            const int f78 = s_.font(7).size > s_.font(8).size ? 7 : 8;
            return lineHeightOf(1, zoomed) + lineHeightOf(2, zoomed) + 3 * lineHeightOf(f34, zoomed) +
                   lineHeightOf(5, zoomed) + 2 * lineHeightOf(f78, zoomed) + lineHeightOf(9, zoomed);
        };
        const double stored = fixedLines(false) * ratio;
        const double zoomed = fixedLines(true);
        g_.pageWidth = ratio * s_.PrintableWidth;
        g_.pageHeight = ratio * s_.PrintableHeight + (zoomed - stored);
        g_.offsetX = ratio * s_.PaperOffsetX;
        g_.offsetY = ratio * s_.PaperOffsetY;
    }
    g_.ratio = ratio;
    g_.left = ratio * s_.bLeft;
    g_.right = ratio * s_.bRight;
    g_.top = ratio * s_.bTop;
    g_.bottom = ratio * s_.bBotton;
    g_.hjj = ratio * s_.hjj;
    g_.hjj2 = ratio * s_.hjj2;
    for (int k = 0; k < 4; ++k) g_.djj[k] = ratio * s_.djj[k];
    g_.picWidth = ratio * s_.PicWidth;
}

void ReportRenderer::ComputeBottomReserve() {
    int k = 0;
    double gaps = 1.5;
    if (!s_.slotEmpty(26)) {
        k = 2;
        gaps = 3.5;
    } else if (!s_.slotEmpty(27) || !s_.slotEmpty(28)) {
        k = 1;
        gaps = 2.5;
    }
    const int f78 = s_.font(7).size > s_.font(8).size ? 7 : 8;
    g_.bottomReserve = g_.bottom + lineHeightOf(9, true) + lineHeightOf(6, true) + k * lineHeightOf(f78, true) +
                       gaps * g_.hjj;
}

RenderResult ReportRenderer::RenderReport(int previewPage) {
    s_.PageNumber = 1;
    try {
        MeasureLineHeights();
        ComputeBottomReserve();
        if (mode_ == RenderMode::Preview)
            surface_.setPageSize(g_.pageWidth * surface_.dotsPerMm(), g_.pageHeight * surface_.dotsPerMm());
        DrawPageHeader(false);
        if (s_.bpic) drawPictures();
        y_ += g_.hjj;
        if (CheckPageBreak(previewPage)) return RenderResult::Stopped;
        x_ = g_.left;
        for (int k = 21; k <= 25; ++k) {
            if (!s_.slotPrinted(k)) continue;
            if (k >= 22) {
                y_ += g_.djj[k - 22];
                if (CheckPageBreak(previewPage)) return RenderResult::Stopped;
            }
            x_ = g_.left;
            ApplyFontZoomed(5);
            print(s_.SlotLabel[k] + QStringLiteral(": "));
            x_ = g_.left;
            y_ += g_.hjj;
            if (CheckPageBreak(previewPage)) return RenderResult::Stopped;
            ApplyFontZoomed(6);
            if (PrintWrappedText(slotText(k), 6, previewPage)) return RenderResult::Stopped;
        }
        DrawPageFooter();
    } catch (const Failure& f) {
        showFailure(f);
        return RenderResult::Failed;
    }
    s_.PageCount = s_.PageNumber;
    return RenderResult::Completed;
}

void ReportRenderer::drawPictures() {
    const auto& paths = c_.picturePaths;
    double w = paths[0].isEmpty() ? 0 : g_.picWidth;
    bool any = !paths[0].isEmpty();
    for (int n = 1; n < 4; ++n)
        if (!paths[n].isEmpty()) {
            w += g_.picWidth + g_.hjj / 2;
            any = true;
        }
    x_ = (g_.pageWidth - w) / 2;
    const double dpm = surface_.dotsPerMm();
    for (const QString& path : paths) {
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        if (!surface_.drawPicture(QRectF(x_ * dpm, y_ * dpm, g_.picWidth * dpm, g_.picWidth * dpm), path))
            throw Failure{481, QStringLiteral("无效图片")};
        x_ += g_.picWidth + g_.hjj / 2;
    }
    if (any) y_ += g_.picWidth;
}

bool ReportRenderer::CheckPageBreak(int previewPage) {
    if (y_ <= g_.pageHeight - g_.bottomReserve) return false;
    DrawPageFooter();
    if (mode_ == RenderMode::Preview && previewPage != 0 && previewPage == s_.PageNumber) {
        ++s_.PageNumber;
        return true;
    }
    DrawPageHeader(true);
    ++s_.PageNumber;
    return false;
}

void ReportRenderer::DrawPageHeader(bool newPage) {
    if (mode_ == RenderMode::Preview)
        surface_.clear();
    else if (newPage && !surface_.newPage())
        throw Failure{482, QStringLiteral("打印机错误")};
    try {
        drawHeaderBody();
    } catch (const Failure& f) {
        showFailure(f);
    }
}

void ReportRenderer::drawHeaderBody() {
    const double h = g_.hjj;
    const double L = g_.left;
    const double W = g_.pageWidth - g_.left - g_.right;
    const bool preview = mode_ == RenderMode::Preview;
    const double dpm = surface_.dotsPerMm();

    // Logo: as high as hospital name and title together, from the stored margins.
    if (QFileInfo::exists(c_.logoPath)) {
        const double side = lineHeightOf(1, false) + lineHeightOf(2, false) + s_.hjj + 2;
        const QSize pixels = QImageReader(c_.logoPath).size();
        if (!pixels.isValid() || pixels.width() <= 0) throw Failure{481, QStringLiteral("无效图片")};
        const double zoom = preview ? s_.Zoom : 1.0;
        const QRectF rect((s_.bLeft + 2) * zoom * dpm, (s_.bTop - 1) * zoom * dpm, side * zoom * dpm,
                          side * pixels.height() / pixels.width() * zoom * dpm);
        if (!surface_.drawPicture(rect, c_.logoPath)) throw Failure{481, QStringLiteral("无效图片")};
    }

    y_ = g_.top;
    printCentred(c_.hospitalName, 1, L, W);

    // A header text stands in place of the title.
    const QString title = s_.rpthead.trimmed().isEmpty() ? kTitle : s_.rpthead;
    y_ += h;
    printCentred(title, 2, L, W);
    y_ += h;

    const double columnX[4] = {L, L + W / 4, L + 2 * W / 4, L + 3 * W / 4 - 5};
    for (int row = 1; row <= 5; ++row) {
        const int first = 4 * row - 3;
        // A value may run up to the label of the next printed slot of its row.
        double right[4];
        for (int c = 3, next = -1; c >= 0; --c) {
            right[c] = next < 0 ? L + W : columnX[next];
            if (s_.slotPrinted(first + c)) next = c;
        }
        if (s_.slotPrinted(first)) {
            if (row > 1) y_ += h;
            printSlot(first, 3, 4, columnX[0], right[0]);
        } else {
            ApplyFontZoomed(3);
            y_ += (row > 1 ? h : 0) + textHeight();
        }
        for (int c = 1; c < 4; ++c)
            if (s_.slotPrinted(first + c)) {
                ApplyFontZoomed(3);
                y_ -= textHeight();
                printSlot(first + c, 3, 4, columnX[c], right[c]);
            }
        if (s_.slotEmpty(first) && s_.slotEmpty(first + 1) && s_.slotEmpty(first + 2) && s_.slotEmpty(first + 3)) {
            ApplyFontZoomed(3);
            y_ -= textHeight() + (row > 1 ? h : 0);
        }
        if (row == 1) {
            penWidth_ = !preview ? 10 : s_.Zoom >= 0.5 ? static_cast<int>(std::nearbyint(2 * s_.Zoom)) : 1;
            x_ = L;
            y_ += h / 2;
            rule();
        }
    }
    y_ += h;
    rule();
    x_ = L;
    y_ += h;
    ApplyFontZoomed(6);
}

void ReportRenderer::DrawPageFooter() {
    const double h = g_.hjj;
    const double L = g_.left;
    const double W = g_.pageWidth - g_.left - g_.right;
    const int larger = s_.font(7).size > s_.font(8).size ? 7 : 8;
    y_ = g_.pageHeight - (g_.bottom + 2.5 * h + lineHeightOf(9, true) + 2 * lineHeightOf(larger, true));

    if (s_.slotPrinted(26)) {
        printSlot(26, 7, 8, L + 3 * W / 4, L + W);
    } else {
        ApplyFontZoomed(7);
        y_ += textHeight();
    }
    if (s_.slotPrinted(27)) {
        y_ += h;
        printSlot(27, 7, 8, L + 2 * W / 5, s_.slotPrinted(28) ? L + 3 * W / 4 : L + W);
    } else {
        ApplyFontZoomed(7);
        y_ += h + textHeight();
    }
    if (s_.slotPrinted(28)) {
        ApplyFontZoomed(7);
        y_ -= textHeight();
        printSlot(28, 7, 8, L + 3 * W / 4, L + W);
    }
    x_ = L;
    y_ += h;
    rule();
    ApplyFontZoomed(9);
    x_ = L;
    y_ += h / 2;
    print(QStringLiteral("打印日期： ") + c_.printTime.toString(QStringLiteral("yyyy/MM/dd hh:mm")) +
          QStringLiteral("     ") + s_.rptfoot);
}

bool ReportRenderer::PrintWrappedText(const QString& text, int fontNumber, int previewPage) {
    const QStringList lines = storedtext::lines(text);
    const double m = mode_ == RenderMode::Preview ? s_.Zoom : 1.0;
    const double available = g_.pageWidth - g_.left - g_.right - 2 * m;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& t = lines[k];
        const bool last = k + 1 == lines.size();
        // A text that ends in a break adds no empty line after it.
        if (last && t.isEmpty()) break;
        const qsizetype n = t.size();
        qsizetype i = 0;
        do {
            ApplyFontZoomed(fontNumber);
            // As many characters as fit, the next one included in the test; at least one.
            QString line;
            while (i < n) {
                const qsizetype step = t[i].isHighSurrogate() && i + 1 < n ? 2 : 1;
                const QString next = line + t.mid(i, step);
                if (!line.isEmpty() && textWidth(next) > available) break;
                line = next;
                i += step;
            }
            print(line);
            if (i < n) {
                x_ = g_.left;
                y_ += g_.hjj2;
                if (CheckPageBreak(previewPage)) return true;
            }
        } while (i < n);
        if (!last) {
            if (CheckPageBreak(previewPage)) return true;
            x_ = g_.left;
            y_ += g_.hjj2;
        }
    }
    return false;
}

}  // namespace printing
