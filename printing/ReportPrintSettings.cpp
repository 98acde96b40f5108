#include "ReportPrintSettings.h"

#include <cmath>
#include <optional>

#include "Modini.h"
#include "PrintSettingsRules.h"
#include "ProgramFolder.h"
#include "printers/PrinterCatalog.h"

namespace printing {

namespace {
std::optional<double> number(const QString& text) { return parseSettingNumber(text); }

std::optional<bool> boolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
    if (const auto d = number(t)) return *d != 0;
    return std::nullopt;
}

std::optional<std::int32_t> int32(const QString& text) {
    const auto d = number(text);
    if (!d || *d < INT32_MIN || *d > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(std::nearbyint(*d));
}

// A 16-bit value of a stored printer setting.
std::optional<int> int16(const QString& text) {
    const auto d = number(text);
    if (!d || *d < -32768 || *d > 32767) return std::nullopt;
    return static_cast<int>(std::nearbyint(*d));
}

void readFloat(float& into, const QString& text) {
    if (const auto d = number(text)) into = static_cast<float>(*d);
}

const char* const kFontDefaults[kFontCount + 1] = {"", "宋体", "黑体", "宋体", "宋体", "黑体", "宋体", "宋体", "宋体", "宋体"};
}  // namespace

FontTexts ReadFontTexts(int n, const QString& file) {
    FontTexts t;
    const QString section = QStringLiteral("font%1").arg(n);
    for (std::size_t k = 0; k < kFontKeys.size(); ++k)
        t[k] = foundation::ReadIni(section, QString::fromLatin1(kFontKeys[k]), QString(), file);
    return t;
}

void ReadFont(int n, ReportFont& f, const FontTexts& t, std::array<bool, kFontKeys.size()>* taken) {
    std::array<bool, kFontKeys.size()> read{};
    read[0] = !t[0].isEmpty();
    f.face = read[0] ? t[0] : n >= 1 && n <= kFontCount ? QString::fromUtf8(kFontDefaults[n]) : QString();
    if (const auto size = number(t[1])) {
        read[1] = fontSizeInRange(*size);
        f.size = read[1] ? *size : ReportFont{}.size;
    }
    if (const auto c = int32(t[2])) {
        f.color = *c;
        read[2] = true;
    }
    bool* const flags[] = {&f.bold, &f.italic, &f.strikethru, &f.underline};
    for (std::size_t k = 3; k < kFontKeys.size(); ++k)
        if (const auto b = boolean(t[k])) {
            *flags[k - 3] = *b;
            read[k] = true;
        }
    if (taken) *taken = read;
}

QString slotLabelOf(const QString& stored, const QStringList& itemNames) {
    const auto d = number(stored);
    if (!d) return QString();
    const double position = std::floor(*d);
    if (position < 1 || position > 25) return QString();
    return itemNames.value(static_cast<int>(position) - 1);
}

void ReadPrintSettings(ReportPrintSettings& s, const QStringList& itemNames, const QString& file) {
    auto read = [&file](const QString& section, const char* key) {
        return foundation::ReadIni(section, QString::fromLatin1(key), QString(), file);
    };
    const QString printer = QStringLiteral("printer");
    s.mPrinter = read(printer, "mPrinter");
    s.mPaper = int32(read(printer, "mPaper")).value_or(0);
    s.mColor = read(printer, "mColor");
    s.mDirection = read(printer, "mDirection");
    s.mQuality = read(printer, "mQuality");

    const QString param = QStringLiteral("parameter");
    readFloat(s.bTop, read(param, "bTop"));
    readFloat(s.bBotton, read(param, "bBotton"));
    readFloat(s.bLeft, read(param, "bLeft"));
    readFloat(s.bRight, read(param, "bRight"));
    readFloat(s.hjj, read(param, "hjj"));
    readFloat(s.hjj2, read(param, "hjj2"));
    for (int k = 0; k < 4; ++k) readFloat(s.djj[k], read(param, QStringLiteral("djj%1").arg(k + 1).toLatin1()));
    readFloat(s.PicWidth, read(param, "PicWidth"));
    readFloat(s.Zoom, read(param, "Zoom"));
    FitPrintNumbers(s);
    if (const auto b = boolean(read(param, "bpic"))) s.bpic = *b;
    if (const auto c = int32(read(param, "LineColor"))) s.LineColor = *c;
    s.rpthead = read(param, "rpthead");
    s.rptfoot = read(param, "rptfoot");

    for (int n = 1; n <= kFontCount; ++n) {
        ReportFont& f = s.Fonts[n];
        ReadFont(n, f, ReadFontTexts(n, file));
        if (n == 1) {
            if (f.color > 16711680) f.color = 0;
            if (f.size < 12) f.size = 12;
        }
    }

    const QString layout = QStringLiteral("rptxm");
    for (int i = 1; i <= kSlotCount; ++i) {
        s.SlotLabel[i] = slotLabelOf(read(layout, QStringLiteral("xm%1").arg(i).toLatin1()), itemNames);
        s.SlotField[i] = read(layout, QStringLiteral("id%1").arg(i).toLatin1());
    }
}

void ApplyPrinterSettings(const ReportPrintSettings& s) {
    if (s.mPaper != 0) printers::applyPaper(static_cast<std::int16_t>(s.mPaper));
    if (const auto v = int16(s.mColor)) printers::applyColor(*v);
    if (const auto v = int16(s.mDirection)) printers::applyOrientation(*v);
    if (const auto v = int16(s.mQuality)) printers::applyQuality(*v);
}

void ConfigurePrinter(ReportPrintSettings& s) {
    for (const QString& name : printers::catalog().printerNames())
        if (name == s.mPrinter) {
            printers::selectPrinter(name);
            break;
        }
    ApplyPrinterSettings(s);
    const printers::PageArea area = printers::catalog().pageArea(printers::currentPrinter());
    s.PrintableWidth = area.printable.width();
    s.PrintableHeight = area.printable.height();
    s.PaperOffsetX = (area.paper.width() - s.PrintableWidth) / 2;
    s.PaperOffsetY = (area.paper.height() - s.PrintableHeight) / 2;
}

void LoadPrintSettings(ReportPrintSettings& s, const QStringList& itemNames) {
    ReadPrintSettings(s, itemNames, foundation::settingsFile());
    ConfigurePrinter(s);
    FitPrintNumbers(s);
    s.PageCount = 0;
    s.PageNumber = 1;
    s.PreviewPage = 1;
}

}  // namespace printing
