#include "PaperFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace printing {

namespace {
// A face that is a Latin font of this system draws Latin text itself; for the Chinese
// faces Latin letters and digits come from DejaVu Serif (Qt's PDF output loses digits
// that follow letters in Noto CJK).
bool isLatinFamily(const QString& face) {
    return QFontDatabase::hasFamily(face) &&
           !QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese);
}

// The size every text is measured and laid out at, in pixels. On a device the size would be
// rounded to whole pixels (11 points at 96 dpi, 14.67 pixels, become 15) and advances may be
// hinted to them. Advances are kept to 1/64 pixel, so 128 pixels hold them to 1/8192 of the
// size; the font engine still caches glyphs of this size.
constexpr int kReferencePixels = 128;

// Qt keeps one list of fallback faces per first face, size and style, and the report faces
// share their first, the Latin companion: each list of faces takes a size of its own, one
// pixel above the last, or the face first used would stand in for every other.
int referencePixels(const QStringList& families) {
    static QHash<QStringList, int> sizes;
    const auto it = sizes.constFind(families);
    if (it != sizes.constEnd()) return *it;
    const int pixels = kReferencePixels + static_cast<int>(sizes.size());
    sizes.insert(families, pixels);
    return pixels;
}

QFont atReferenceSize(QFont font) {
    font.setPixelSize(referencePixels(font.families()));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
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

PaperFont::PaperFont(const ReportFont& f)
    : font_(atReferenceSize(qtFontOf(f, true))), mmPerPixel_((f.size > 0 ? f.size : 1) / 72.0 * 25.4 / font_.pixelSize()) {
    // Lines keep the height of the Chinese face.
    const QFont chinese = atReferenceSize(qtFontOf(f, false));
    const QFontMetricsF lines(chinese);
    const double mmPerPixel = mmPerPixel_ * font_.pixelSize() / chinese.pixelSize();
    ascent_ = lines.ascent() * mmPerPixel;
    height_ = lines.height() * mmPerPixel;
}

double PaperFont::width(const QString& text) const {
    return text.isEmpty() ? 0 : QFontMetricsF(font_).horizontalAdvance(text) * mmPerPixel_;
}

void PaperFont::draw(QPainter& painter, double dotsPerMm, double x, double y, const QString& text) const {
    if (text.isEmpty()) return;
    // The text laid out at the reference size, scaled onto the device.
    const double scale = mmPerPixel_ * dotsPerMm;
    painter.save();
    painter.translate(x, y + ascent_ * dotsPerMm);
    painter.scale(scale, scale);
    painter.setFont(font_);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

}  // namespace printing
