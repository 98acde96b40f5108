// The installed printers behind one small interface: their names and papers, the
// page a setup gives, and print jobs. Tests replace the catalog with a fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace printers {

// The printer every catalog of the program offers: it writes a PDF file chosen in a save dialog.
inline const QString kPdfPrinter = QStringLiteral("PDF");

// A paper a printer offers: its name and its paper code (the DMPAPER numbers, 9 = A4).
struct Paper {
    QString name;
    int code = 0;
    bool operator==(const Paper&) const = default;
};

// A printer with its settings: colour 1 monochrome / 2 colour, orientation 1 portrait /
// 2 landscape, quality -1 draft to -4 high.
struct PrinterSetup {
    QString printer;
    int paper = 9;
    int color = 2;
    int orientation = 1;
    int quality = -4;
    bool operator==(const PrinterSetup&) const = default;
};

// The sheet of a setup in millimetres: the whole paper and the printable area on it.
struct PageArea {
    QSizeF paper;
    QRectF printable;
};

// One document on its way to a printer. The painter draws the current page.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual QPainter& painter() = 0;
    // Device units per millimetre on the page.
    virtual double dotsPerMm() const = 0;
    // Finishes the page and starts the next; false when the printer refused.
    virtual bool newPage() = 0;
    // Finishes and sends the document; false when that failed (the job is then discarded).
    virtual bool finish() = 0;
    // Discards the document.
    virtual void abort() = 0;
};

struct JobStart {
    std::unique_ptr<PrintJob> job;
    bool cancelled = false;  // the user cancelled (the PDF file dialog)
    QString error;           // why the printer could not start, when neither job nor cancelled
};

class PrinterCatalog {
public:
    virtual ~PrinterCatalog() = default;
    // Device names of the installed printers in the system's order.
    virtual QStringList printerNames() const = 0;
    // The system's default printer, or the empty text when there is none.
    virtual QString defaultPrinter() const = 0;
    // The papers a printer offers in its driver's order; nullopt when the driver cannot tell.
    virtual std::optional<QList<Paper>> papers(const QString& printer) const = 0;
    // The paper code a printer starts with.
    virtual int defaultPaper(const QString& printer) const = 0;
    virtual bool supportsColor(const QString& printer) const = 0;
    // The sheet of a setup; an empty area when the printer is unknown.
    virtual PageArea pageArea(const PrinterSetup& setup) const = 0;
    // Starts a document on the setup's printer.
    virtual JobStart startJob(const PrinterSetup& setup, const QString& documentName) = 0;
};

// The program's catalog (the system's printers plus "PDF" unless a test set another).
PrinterCatalog& catalog();
// Replaces the catalog (nullptr restores the system's); the current printer starts afresh.
void setCatalog(std::unique_ptr<PrinterCatalog> c);

// The program's current printer and its settings; at first the default printer.
PrinterSetup& currentPrinter();
// Makes the named printer current with its own paper; false (nothing changes) for an unknown name.
bool selectPrinter(const QString& name);
// Apply one setting to the current printer; false (nothing changes) when the printer refuses it.
bool applyPaper(int code);
bool applyColor(int color);
bool applyOrientation(int orientation);
bool applyQuality(int quality);

// The file the PDF printer writes: asks in a save dialog, the empty text when cancelled.
// Tests answer through the hook.
using PdfFileChooser = std::function<QString(const QString& documentName)>;
void setPdfFileChooser(PdfFileChooser chooser);
QString choosePdfFile(const QString& documentName);

}  // namespace printers
