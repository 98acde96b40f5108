#include "PreviewModel.h"

#include <cmath>

namespace printing {

QStringList PreviewZoom::entries() {
    return {QStringLiteral("150%"), QStringLiteral("120%"), QStringLiteral("100%"),
            QStringLiteral("80%"),  QStringLiteral("65%"),  QStringLiteral("55%")};
}

QString PreviewZoom::textOf(float zoom) {
    const float percent = zoom * 100.0f;
    return QString::number(static_cast<double>(percent), 'g', 7) + QStringLiteral("%");
}

std::optional<double> PreviewZoom::percentOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double p = text.left(text.size() - 1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(p)) return std::nullopt;
    return p;
}

bool PreviewZoom::accepts(const QString& text, float current) {
    if (text == textOf(current)) return true;
    if (!text.endsWith(QLatin1Char('%'))) return false;
    const auto p = percentOf(text);
    return p && *p >= kMinPercent && *p <= kMaxPercent;
}

QString PreviewZoom::refusalText() {
    return QStringLiteral("显示比例应在%1%到%2%之间，请重新输入（如 100%）").arg(kMinPercent).arg(kMaxPercent);
}

std::optional<float> PreviewZoom::zoomIn() {
    const auto p = percentOf(text);
    if (!p) return std::nullopt;
    const int n = 5 * static_cast<int>(std::floor(*p / 5)) + 5;
    if (n > kMaxPercent) {
        upEnabled = false;
        return std::nullopt;
    }
    if (n > kMinPercent) downEnabled = true;
    text = QString::number(n) + QStringLiteral("%");
    return n / 100.0f;
}

std::optional<float> PreviewZoom::zoomOut() {
    const auto p = percentOf(text);
    if (!p) return std::nullopt;
    const int n = 5 * static_cast<int>(std::floor(*p / 5)) - 5;
    if (n < kMinPercent) {
        downEnabled = false;
        return std::nullopt;
    }
    if (n < kMaxPercent) upEnabled = true;
    text = QString::number(n) + QStringLiteral("%");
    return n / 100.0f;
}

std::optional<float> PreviewZoom::choose(const QString& entry) {
    const auto p = percentOf(entry);
    if (!p || *p < 1) return std::nullopt;
    text = entry;
    return static_cast<float>(std::floor(*p) / 100.0);
}

void PreviewPaging::reset(int pageCount) {
    PageCount = pageCount;
    PreviewPage = 1;
    upEnabled = false;
    downEnabled = pageCount != 1;
}

bool PreviewPaging::pageDown() {
    bool render = false;
    if (PageCount == 0 || (PreviewPage >= 1 && PreviewPage < PageCount)) {
        ++PreviewPage;
        upEnabled = true;
        render = true;
    }
    if (PreviewPage == PageCount) downEnabled = false;
    return render;
}

bool PreviewPaging::pageUp() {
    bool render = false;
    if (PageCount == 0 || (PreviewPage >= 2 && PreviewPage <= PageCount)) {
        --PreviewPage;
        downEnabled = true;
        render = true;
    }
    if (PreviewPage == 1) upEnabled = false;
    return render;
}

QString PreviewPaging::pageText() const { return QStringLiteral("第%1 页").arg(PreviewPage); }
QString PreviewPaging::countText() const { return QStringLiteral("共%1 页").arg(PageCount); }

PreviewAreaLayout LayoutPreviewArea(double W, double H, double FW, double FH) {
    const double B = PreviewAreaLayout::kScrollBarThickness;
    PreviewAreaLayout l;
    l.hscroll = QRectF(0, H - B, W - B, B);
    l.corner = QRectF(W - B, H - B, B, B);
    l.vscroll = QRectF(W - B, 0, B, H - B);
    if (FW < W) {
        l.hVisible = false;
        l.vscroll.setHeight(H);
        l.frame.setX((W - FW) / 2);
    } else {
        l.hVisible = true;
        l.vscroll.setHeight(H - B);
        l.frame.setX(0);
    }
    if (FH < H) {
        l.vVisible = false;
        l.hscroll.setWidth(W);
        l.frame.setY((H - FH) / 2);
    } else {
        l.vVisible = true;
        l.hscroll.setWidth(W - B);
        l.frame.setY(0);
    }
    l.cornerVisible = l.hVisible && l.vVisible;
    l.hMax = static_cast<int>(std::nearbyint((FW - W) / 10 + 1));
    l.vMax = static_cast<int>(std::nearbyint((FH - H) / 10 + 1));
    return l;
}

int wheelUnits(int delta) { return delta / 120; }

}  // namespace printing
