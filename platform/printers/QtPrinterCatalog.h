// The system's printers through QPrinterInfo and QPrinter, plus the PDF printer.
#pragma once

#include "PrinterCatalog.h"

namespace printers {

class QtPrinterCatalog : public PrinterCatalog {
public:
    QStringList printerNames() const override;
    QString defaultPrinter() const override;
    std::optional<QList<Paper>> papers(const QString& printer) const override;
    int defaultPaper(const QString& printer) const override;
    bool supportsColor(const QString& printer) const override;
    PageArea pageArea(const PrinterSetup& setup) const override;
    JobStart startJob(const PrinterSetup& setup, const QString& documentName) override;

    // The save dialog of the PDF printer; the empty text when cancelled.
    static QString askPdfFile(const QString& documentName);
    // Printer resolution of a quality (-1 draft to -4 high), in dots per inch.
    static int resolutionOf(int quality);
};

}  // namespace printers
