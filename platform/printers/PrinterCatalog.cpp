/*
 * Keeps the program's one printer catalog and the current printer's settings, both created on
 * first use. The apply functions check a value before storing it, and only paper and colour are
 * checked against the catalog. Replacing the catalog drops the settings, so references from
 * catalog() and currentPrinter() must not be kept across setCatalog. The PDF file hook is separate
 * and survives that change.
 */
#include "PrinterCatalog.h"

#include "QtPrinterCatalog.h"

namespace printers {

namespace {
std::unique_ptr<PrinterCatalog>& installed() {
    static std::unique_ptr<PrinterCatalog> c;
    return c;
}
std::optional<PrinterSetup>& current() {
    static std::optional<PrinterSetup> s;
    return s;
}
PdfFileChooser& chooser() {
    static PdfFileChooser c;
    return c;
}

PrinterSetup startingSetup(const PrinterCatalog& c) {
    PrinterSetup s;
    s.printer = c.defaultPrinter();
    const QStringList names = c.printerNames();
    // A default name missing from the list gives way to the first printer; with no printers the
    // name stays empty and the other settings keep their initial values.
    if (!names.contains(s.printer)) s.printer = names.value(0);
    if (s.printer.isEmpty()) return s;
    s.paper = c.defaultPaper(s.printer);
    s.color = c.supportsColor(s.printer) ? 2 : 1;
    return s;
}
}  // namespace

PrinterCatalog& catalog() {
    if (!installed()) installed() = std::make_unique<QtPrinterCatalog>();
    return *installed();
}

void setCatalog(std::unique_ptr<PrinterCatalog> c) {
    installed() = std::move(c);
    current().reset();
}

PrinterSetup& currentPrinter() {
    if (!current()) current() = startingSetup(catalog());
    return *current();
}

bool selectPrinter(const QString& name) {
    PrinterCatalog& c = catalog();
    if (!c.printerNames().contains(name)) return false;
    PrinterSetup& s = currentPrinter();
    // Returns before the paper is reset, so selecting the current printer again keeps a paper
    // chosen for it.
    if (s.printer == name) return true;
    s.printer = name;
    s.paper = c.defaultPaper(name);
    // Colour only ever drops to monochrome here: a monochrome choice stays on a colour printer.
    // Orientation and quality carry over.
    if (s.color == 2 && !c.supportsColor(name)) s.color = 1;
    return true;
}

bool applyPaper(int code) {
    PrinterSetup& s = currentPrinter();
    const auto papers = catalog().papers(s.printer);
    // A printer that cannot list its papers refuses every code.
    if (!papers) return false;
    for (const Paper& p : *papers)
        if (p.code == code) {
            s.paper = code;
            return true;
        }
    return false;
}

bool applyColor(int color) {
    PrinterSetup& s = currentPrinter();
    if (color != 1 && color != 2) return false;
    if (color == 2 && !catalog().supportsColor(s.printer)) return false;
    s.color = color;
    return true;
}

bool applyOrientation(int orientation) {
    if (orientation != 1 && orientation != 2) return false;
    currentPrinter().orientation = orientation;
    return true;
}

bool applyQuality(int quality) {
    if (quality > -1 || quality < -4) return false;
    currentPrinter().quality = quality;
    return true;
}

void setPdfFileChooser(PdfFileChooser c) { chooser() = std::move(c); }

QString choosePdfFile(const QString& documentName) {
    if (chooser()) return chooser()(documentName);
    return QtPrinterCatalog::askPdfFile(documentName);
}

}  // namespace printers
