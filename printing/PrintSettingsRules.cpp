#include "PrintSettingsRules.h"

#include <cmath>
#include <limits>

#include "PrintFields.h"

namespace printing {

namespace {
constexpr double kMaxZoom = 5;
constexpr double kMaxFontSize = 400;

const PrintNumberField kFields[kPrintNumberCount] = {
    {"bTop", "上边距", "上边距应该为数字"},        {"bBotton", "下边距", "下边距应该为数字"},
    {"bLeft", "左边距", "左边距应该为数字"},       {"bRight", "右边距", "右边距应该为数字"},
    {"hjj", "行距一", "行间距应该为数字"},         {"hjj2", "行距二", "行间距应该为数字"},
    {"djj1", "段距一", "段距一应该为数字"},        {"djj2", "段距二", "段距二应该为数字"},
    {"djj3", "段距三", "段距三应该为数字"},        {"djj4", "段距四", "段距四应该为数字"},
    {"PicWidth", "图片大小", "图片大小应该为数字"}, {"Zoom", "预览倍数", "预览倍数应该为数字"},
};

int index(PrintNumber n) { return static_cast<int>(n); }

QString numberText(double v) { return QString::number(v, 'g', 6); }

QString describe(PrintNumber n, const NumberRange& r) {
    const QString name = QString::fromUtf8(printNumberField(n).name);
    QString text = numberText(r.min) + (r.minOpen ? QStringLiteral(" < ") : QStringLiteral(" ≤ ")) + name;
    if (std::isfinite(r.max)) text += (r.maxOpen ? QStringLiteral(" < ") : QStringLiteral(" ≤ ")) + numberText(r.max);
    if (n != PrintNumber::Zoom) text += QStringLiteral("（毫米）");
    return name + QStringLiteral("超出允许范围：") + text;
}

float defaultNumber(PrintNumber n) {
    ReportPrintSettings d;
    return numberOf(d, n);
}
}  // namespace

std::optional<double> parseSettingNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Digits only: no hexadecimal, no "inf" or "nan".
    for (const QChar c : t)
        if (!c.isDigit() && c != u'+' && c != u'-' && c != u'.' && c != u'e' && c != u'E') return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

const PrintNumberField& printNumberField(PrintNumber n) { return kFields[index(n)]; }

bool NumberRange::contains(double v) const {
    if (minOpen ? v <= min : v < min) return false;
    if (maxOpen ? v >= max : v > max) return false;
    return true;
}

NumberRange rangeOf(PrintNumber n, const PrintNumbers& v, const QSizeF& printable) {
    const double inf = std::numeric_limits<double>::infinity();
    const double W = printable.isEmpty() ? inf : printable.width();
    const double H = printable.isEmpty() ? inf : printable.height();
    const double top = v[index(PrintNumber::Top)], bottom = v[index(PrintNumber::Bottom)];
    const double left = v[index(PrintNumber::Left)];
    const double height = H - top - bottom;
    switch (n) {
    case PrintNumber::Top: return {0, H, false, true};
    case PrintNumber::Bottom: return {0, H - top, false, true};
    case PrintNumber::Left: return {0, W, false, true};
    case PrintNumber::Right: return {0, W - left, false, true};
    case PrintNumber::PicWidth:
        return {0, std::min(height, (W - 1.5 * v[index(PrintNumber::Hjj)]) / 4), true, false};
    case PrintNumber::Zoom: return {0, kMaxZoom, true, false};
    default: return {0, height, false, true};  // the line and section gaps
    }
}

std::optional<NumberRefusal> CheckPrintNumbers(const std::array<QString, kPrintNumberCount>& texts,
                                               const QSizeF& printable) {
    PrintNumbers values{};
    for (int i = 0; i < kPrintNumberCount; ++i) {
        const auto n = static_cast<PrintNumber>(i);
        const auto d = parseSettingNumber(texts[i]);
        if (!d) return NumberRefusal{n, QString::fromUtf8(kFields[i].notNumberText)};
        const NumberRange r = rangeOf(n, values, printable);
        if (!r.contains(*d)) return NumberRefusal{n, describe(n, r)};
        values[i] = *d;
    }
    return std::nullopt;
}

float& numberOf(ReportPrintSettings& s, PrintNumber n) {
    switch (n) {
    case PrintNumber::Top: return s.bTop;
    case PrintNumber::Bottom: return s.bBotton;
    case PrintNumber::Left: return s.bLeft;
    case PrintNumber::Right: return s.bRight;
    case PrintNumber::Hjj: return s.hjj;
    case PrintNumber::Hjj2: return s.hjj2;
    case PrintNumber::Djj1: return s.djj[0];
    case PrintNumber::Djj2: return s.djj[1];
    case PrintNumber::Djj3: return s.djj[2];
    case PrintNumber::Djj4: return s.djj[3];
    case PrintNumber::PicWidth: return s.PicWidth;
    case PrintNumber::Zoom: return s.Zoom;
    }
    return s.Zoom;
}

void FitPrintNumbers(ReportPrintSettings& s) {
    const QSizeF printable(s.PrintableWidth, s.PrintableHeight);
    PrintNumbers values{};
    for (int i = 0; i < kPrintNumberCount; ++i) {
        const auto n = static_cast<PrintNumber>(i);
        float& v = numberOf(s, n);
        const NumberRange r = rangeOf(n, values, printable);
        if (!r.contains(v)) {
            v = defaultNumber(n);
            if (!r.contains(v)) {
                if (!r.minOpen) v = static_cast<float>(r.min);
                else if (!r.maxOpen && r.max > r.min) v = static_cast<float>(r.max);
            }
        }
        values[i] = v;
    }
}

bool fontSizeInRange(double size) { return size > 0 && size <= kMaxFontSize; }

SlotStored slotStoredOf(int entry) {
    if (entry < 1 || entry > kItemCount) return {};
    return {QString::number(entry), QString::number(printFieldOfPosition(entry))};
}

int slotEntryOf(const QString& xm, int count) {
    const auto d = parseSettingNumber(xm);
    if (!d) return -1;
    const double p = std::floor(*d);
    if (p < 1 || p > std::min(count, kItemCount)) return -1;
    return static_cast<int>(p);
}

FontTexts FontTextsOf(const ReportFont& f) {
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return {f.face,          QString::number(f.size, 'g', 6), QString::number(f.color), flag(f.bold),
            flag(f.italic), flag(f.strikethru),              flag(f.underline)};
}

FontTexts KeptFontTexts(int n, const FontTexts& stored, const ReportFont& font) {
    ReportFont scratch;
    std::array<bool, kFontKeys.size()> taken{};
    ReadFont(n, scratch, stored, &taken);
    FontTexts out = FontTextsOf(font);
    for (std::size_t k = 0; k < out.size(); ++k)
        if (taken[k]) out[k] = stored[k];
    return out;
}

QList<ini::Entry> PrintSettingsEntries(const PrintSettingsValues& v) {
    QList<ini::Entry> e;
    auto add = [&e](const QString& section, const char* key, const QString& value) {
        e.append({section, QString::fromLatin1(key), value});
    };
    const QString param = QStringLiteral("parameter");
    for (int i = 0; i < kPrintNumberCount; ++i) add(param, kFields[i].key, v.numbers[i]);
    add(param, "bpic", v.bpic ? QStringLiteral("1") : QStringLiteral("0"));
    add(param, "LineColor", QString::number(v.LineColor));
    add(param, "rpthead", v.rpthead);
    add(param, "rptfoot", v.rptfoot);

    const QString printer = QStringLiteral("printer");
    add(printer, "mPrinter", v.printer.mPrinter);
    add(printer, "mPaper", v.printer.mPaper);
    add(printer, "mColor", v.printer.mColor);
    add(printer, "mDirection", v.printer.mDirection);
    add(printer, "mQuality", v.printer.mQuality);

    for (int n = 1; n <= kFontCount; ++n) {
        const QString section = QStringLiteral("font%1").arg(n);
        const FontTexts texts =
            v.storedFonts[n] ? KeptFontTexts(n, *v.storedFonts[n], v.fonts[n]) : FontTextsOf(v.fonts[n]);
        for (std::size_t k = 0; k < kFontKeys.size(); ++k) add(section, kFontKeys[k], texts[k]);
    }

    const QString layout = QStringLiteral("rptxm");
    for (int i = 1; i <= kSlotCount; ++i) {
        const SlotStored s = slotStoredOf(v.slotEntries[i]);
        e.append({layout, QStringLiteral("xm%1").arg(i), s.xm});
        e.append({layout, QStringLiteral("id%1").arg(i), s.id});
    }
    return e;
}

bool SavePrintSettings(const PrintSettingsValues& v, const QString& file) {
    return ini::writeValues(file, PrintSettingsEntries(v));
}

}  // namespace printing
