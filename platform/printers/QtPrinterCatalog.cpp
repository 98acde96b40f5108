#include "QtPrinterCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "PdfTextMap.h"
#include "dialogs/MessageBox.h"

namespace printers {

namespace {
// The papers of the PDF printer, as a print-to-PDF driver lists them.
const QPageSize::PageSizeId kPdfPapers[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5,
                                            QPageSize::Letter, QPageSize::Legal};

QPageSize pageSizeOf(int code) {
    const QPageSize::PageSizeId id = QPageSize::id(code);
    return QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id);
}

void configure(QPrinter& p, const PrinterSetup& s) {
    p.setPageSize(pageSizeOf(s.paper));
    p.setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    p.setColorMode(s.color == 2 ? QPrinter::Color : QPrinter::GrayScale);
    p.setFullPage(false);
}

class QtPrintJob : public PrintJob {
public:
    QtPrintJob(const PrinterSetup& s, const QString& documentName, const QString& pdfFile)
        : printer_(QPrinter::HighResolution), pdfFile_(pdfFile) {
        if (pdfFile.isEmpty()) {
            printer_.setPrinterName(s.printer);
        } else {
            printer_.setOutputFormat(QPrinter::PdfFormat);
            printer_.setOutputFileName(pdfFile);
            printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        }
        printer_.setResolution(QtPrinterCatalog::resolutionOf(s.quality));
        printer_.setDocName(documentName);
        configure(printer_, s);
    }
    bool begin() { return painter_.begin(&printer_); }
    QPainter& painter() override { return painter_; }
    double dotsPerMm() const override { return printer_.resolution() / 25.4; }
    bool newPage() override { return printer_.newPage(); }
    bool finish() override {
        bool ok = painter_.end() && printer_.printerState() != QPrinter::Error;
        if (ok && !pdfFile_.isEmpty()) ok = fixPdfTextMap(pdfFile_);
        if (!ok) discardFile();
        return ok;
    }
    void abort() override {
        printer_.abort();
        if (painter_.isActive()) painter_.end();
        discardFile();
    }

private:
    void discardFile() {
        if (!pdfFile_.isEmpty()) QFile::remove(pdfFile_);
    }
    QPrinter printer_;
    QPainter painter_;
    QString pdfFile_;
};
}  // namespace

int QtPrinterCatalog::resolutionOf(int quality) {
    switch (quality) {
    case -1: return 150;
    case -2: return 300;
    case -3: return 600;
    default: return 1200;
    }
}

QStringList QtPrinterCatalog::printerNames() const {
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.removeAll(kPdfPrinter);
    names.append(kPdfPrinter);
    return names;
}

QString QtPrinterCatalog::defaultPrinter() const {
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? kPdfPrinter : name;
}

std::optional<QList<Paper>> QtPrinterCatalog::papers(const QString& printer) const {
    QList<Paper> list;
    if (printer == kPdfPrinter) {
        for (QPageSize::PageSizeId id : kPdfPapers) {
            const QPageSize size(id);
            list.append({size.name(), size.windowsId()});
        }
        return list;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull()) return std::nullopt;
    for (const QPageSize& size : info.supportedPageSizes()) list.append({size.name(), size.windowsId()});
    return list;
}

int QtPrinterCatalog::defaultPaper(const QString& printer) const {
    if (printer == kPdfPrinter) return QPageSize(QPageSize::A4).windowsId();
    const QPageSize size = QPrinterInfo::printerInfo(printer).defaultPageSize();
    return size.isValid() ? size.windowsId() : QPageSize(QPageSize::A4).windowsId();
}

bool QtPrinterCatalog::supportsColor(const QString& printer) const {
    if (printer == kPdfPrinter) return true;
    return QPrinterInfo::printerInfo(printer).supportedColorModes().contains(QPrinter::Color);
}

PageArea QtPrinterCatalog::pageArea(const PrinterSetup& setup) const {
    if (!printerNames().contains(setup.printer)) return {};
    if (setup.printer == kPdfPrinter) {
        QSizeF paper = pageSizeOf(setup.paper).size(QPageSize::Millimeter);
        if (setup.orientation == 2) paper.transpose();
        return {paper, QRectF(QPointF(0, 0), paper)};
    }
    QPrinter p(QPrinterInfo::printerInfo(setup.printer), QPrinter::HighResolution);
    configure(p, setup);
    const QPageLayout layout = p.pageLayout();
    return {layout.fullRect(QPageLayout::Millimeter).size(), layout.paintRect(QPageLayout::Millimeter)};
}

JobStart QtPrinterCatalog::startJob(const PrinterSetup& setup, const QString& documentName) {
    JobStart start;
    if (!printerNames().contains(setup.printer)) {
        start.error = QStringLiteral("找不到打印机 ") + setup.printer;
        return start;
    }
    QString file;
    if (setup.printer == kPdfPrinter) {
        file = choosePdfFile(documentName);
        if (file.isEmpty()) {
            start.cancelled = true;
            return start;
        }
    }
    auto job = std::make_unique<QtPrintJob>(setup, documentName, file);
    if (!job->begin()) {
        start.error = file.isEmpty() ? QStringLiteral("打印机 ") + setup.printer + QStringLiteral(" 无法开始打印")
                                     : QStringLiteral("无法写入文件 ") + QDir::toNativeSeparators(file);
        return start;
    }
    start.job = std::move(job);
    return start;
}

QString QtPrinterCatalog::askPdfFile(const QString& documentName) {
    QFileDialog dialog(nullptr, QStringLiteral("保存为 PDF"), QDir::homePath() + "/" + documentName + ".pdf",
                       QStringLiteral("PDF 文件 (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialogs::runModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace printers
