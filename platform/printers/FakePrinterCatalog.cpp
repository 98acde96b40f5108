/*
 * Simulates printing in memory: a started job paints each page onto an image in a log that the
 * catalog shares with its jobs. startJob applies the configured cancellation or error first, then
 * sizes the page from pageArea and copies the failure settings into a FakeJob, so later changes to
 * them affect only later jobs. Within a job the painter must be ended before another page is
 * appended.
 */
#include "FakePrinterCatalog.h"

#include <QPageSize>
#include <QPainter>

namespace printers {

namespace {
class FakeJob : public PrintJob {
public:
    // The first page starts here, so a document of n pages calls newPage n - 1 times.
    FakeJob(std::shared_ptr<FakePrinterCatalog::Log> log, QSize pagePixels, double dpm, int failNewPageAfter,
            bool failFinish)
        : log_(std::move(log)), size_(pagePixels), dpm_(dpm), failNewPageAfter_(failNewPageAfter),
          failFinish_(failFinish) {
        log_->pages.clear();
        startPage();
    }
    ~FakeJob() override {
        if (painter_.isActive()) painter_.end();
    }
    QPainter& painter() override { return painter_; }
    double dotsPerMm() const override { return dpm_; }
    bool newPage() override {
        // The count includes the constructor's page: with a limit of 2, the first newPage succeeds
        // and the second is refused, leaving the painter active on page 2.
        if (failNewPageAfter_ >= 0 && log_->pages.size() >= failNewPageAfter_) return false;
        // The painter holds a pointer into the page list, so it must let go before append can move
        // the images.
        painter_.end();
        startPage();
        return true;
    }
    bool finish() override {
        painter_.end();
        // A failed finish raises neither counter in the log.
        if (failFinish_) {
            log_->pages.clear();
            return false;
        }
        ++log_->finished;
        return true;
    }
    void abort() override {
        if (painter_.isActive()) painter_.end();
        log_->pages.clear();
        ++log_->aborted;
    }

private:
    void startPage() {
        QImage page(size_, QImage::Format_RGB32);
        page.fill(Qt::white);
        // Lets fonts sized in points come out at the right physical size: 2 dots per mm become
        // 2000 per metre.
        page.setDotsPerMeterX(qRound(dpm_ * 1000));
        page.setDotsPerMeterY(qRound(dpm_ * 1000));
        log_->pages.append(page);
        painter_.begin(&log_->pages.last());
    }
    std::shared_ptr<FakePrinterCatalog::Log> log_;
    QPainter painter_;
    QSize size_;
    double dpm_;
    int failNewPageAfter_;
    bool failFinish_;
};
}  // namespace

// The pointer goes into printers_ and holds only until that list changes; of equal names the first
// wins.
const FakePrinterCatalog::Printer* FakePrinterCatalog::find(const QString& name) const {
    for (const Printer& p : printers_)
        if (p.name == name) return &p;
    return nullptr;
}

QStringList FakePrinterCatalog::printerNames() const {
    QStringList names;
    for (const Printer& p : printers_) names.append(p.name);
    return names;
}

QString FakePrinterCatalog::defaultPrinter() const {
    if (!defaultName.isEmpty()) return defaultName;
    return printers_.isEmpty() ? QString() : printers_.first().name;
}

std::optional<QList<Paper>> FakePrinterCatalog::papers(const QString& printer) const {
    const Printer* p = find(printer);
    if (!p) return std::nullopt;
    return p->papers;
}

int FakePrinterCatalog::defaultPaper(const QString& printer) const {
    const Printer* p = find(printer);
    return p ? p->defaultPaper : 9;
}

bool FakePrinterCatalog::supportsColor(const QString& printer) const {
    const Printer* p = find(printer);
    return p && p->color;
}

PageArea FakePrinterCatalog::pageArea(const PrinterSetup& setup) const {
    const Printer* p = find(setup.printer);
    if (!p) return {};
    // Codes unknown to QPageSize come back as Custom and get A4's size.
    const QPageSize::PageSizeId id = QPageSize::id(setup.paper);
    QSizeF paper = QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id).size(QPageSize::Millimeter);
    // Turned before the margins come off, so margins.width() stays left and right: landscape A4
    // with 5 mm margins leaves 287 x 200 mm.
    if (setup.orientation == 2) paper.transpose();
    const QRectF printable(p->margins.width(), p->margins.height(), paper.width() - 2 * p->margins.width(),
                           paper.height() - 2 * p->margins.height());
    return {paper, printable};
}

JobStart FakePrinterCatalog::startJob(const PrinterSetup& setup, const QString&) {
    JobStart start;
    // Cancelling wins over an error, and both leave the log with the previous job's pages.
    if (cancelJobs) {
        start.cancelled = true;
        return start;
    }
    if (!startError.isEmpty() || !find(setup.printer)) {
        start.error = startError.isEmpty() ? QStringLiteral("找不到打印机 ") + setup.printer : startError;
        return start;
    }
    ++log_->started;
    log_->lastSetup = setup;
    const QRectF area = pageArea(setup).printable;
    // Portrait A4 with 5 mm margins at 2 dots per mm: 200 x 287 mm give 400 x 574 pixels.
    const QSize pixels(qRound(area.width() * dotsPerMm), qRound(area.height() * dotsPerMm));
    start.job = std::make_unique<FakeJob>(log_, pixels, dotsPerMm, failNewPageAfter, failFinish);
    return start;
}

}  // namespace printers
