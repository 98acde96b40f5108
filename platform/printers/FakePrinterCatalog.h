// A printer catalog for tests: printers and papers as the test lists them, jobs
// that draw each page onto an image and fail where the test asks.
#pragma once

#include <QImage>
#include <QList>

#include "PrinterCatalog.h"

namespace printers {

class FakePrinterCatalog : public PrinterCatalog {
public:
    struct Printer {
        QString name;
        std::optional<QList<Paper>> papers = QList<Paper>{{QStringLiteral("A4"), 9}};
        int defaultPaper = 9;
        bool color = true;
        QSizeF margins{5, 5};  // unprintable margin at each side, millimetres
    };
    // What the jobs did, shared with the test after the catalog went to printers::setCatalog.
    struct Log {
        int started = 0;
        int finished = 0;
        int aborted = 0;
        QList<QImage> pages;  // pages of the last job
        PrinterSetup lastSetup;
    };

    FakePrinterCatalog() = default;
    explicit FakePrinterCatalog(QList<Printer> printers) : printers_(std::move(printers)) {}

    QList<Printer>& printers() { return printers_; }
    std::shared_ptr<Log> log() const { return log_; }

    QString defaultName;       // empty: the first printer
    bool cancelJobs = false;   // every job is cancelled by the user
    QString startError;        // every job fails to start with this error
    int failNewPageAfter = -1; // newPage fails once this many pages were started (-1: never)
    bool failFinish = false;   // finishing the document fails
    double dotsPerMm = 2.0;

    QStringList printerNames() const override;
    QString defaultPrinter() const override;
    std::optional<QList<Paper>> papers(const QString& printer) const override;
    int defaultPaper(const QString& printer) const override;
    bool supportsColor(const QString& printer) const override;
    PageArea pageArea(const PrinterSetup& setup) const override;
    JobStart startJob(const PrinterSetup& setup, const QString& documentName) override;

private:
    const Printer* find(const QString& name) const;
    QList<Printer> printers_;
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

}  // namespace printers
