#include "ReportPrinting.h"

#include <QApplication>

#include "Frmprintset.h"
#include "Frmreport.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "PainterSurface.h"
#include "dialogs/MessageBox.h"
#include "dialogs/StandardDialogs.h"
#include "printers/PrinterCatalog.h"

namespace printing {

namespace {
const QString kErrorTitle = QStringLiteral("错误");

std::optional<editor::WorklistRowUpdater>& rowUpdater() {
    static std::optional<editor::WorklistRowUpdater> u;
    return u;
}
std::function<bool()>& settingsDialog() {
    static std::function<bool()> d;
    return d;
}

void critical(const QString& text) {
    dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
}

// The ctid bound as a number when it is one.
QVariant idValue(const QString& reportId) {
    bool ok = false;
    const qint64 id = reportId.trimmed().toLongLong(&ok);
    return ok ? QVariant(id) : QVariant(reportId.trimmed());
}
}  // namespace

PrintOutcome PrintReport(ReportPrintSettings& settings, const ReportContent& content, const QString& reportId) {
    ApplyPrinterSettings(settings);
    const printers::PrinterSetup setup = printers::currentPrinter();
    const printers::PageArea area = printers::catalog().pageArea(setup);
    settings.PrintableWidth = area.printable.width();
    settings.PrintableHeight = area.printable.height();

    printers::JobStart start = printers::catalog().startJob(setup, QStringLiteral("介入诊疗报告单 ") + reportId);
    if (start.cancelled) return PrintOutcome::Cancelled;
    if (!start.job) {
        critical(start.error);
        return PrintOutcome::Failed;
    }
    ReportContent printed = content;
    printed.printTime = QDateTime::currentDateTime();
    {
        PrinterSurface surface(*start.job);
        ReportRenderer renderer(settings, printed, surface, RenderMode::Print);
        if (renderer.RenderReport(0) != RenderResult::Completed) {
            start.job->abort();
            return PrintOutcome::Failed;
        }
    }
    if (!start.job->finish()) {
        critical(QStringLiteral("打印作业未能完成，报告没有标记为已打印"));
        return PrintOutcome::Failed;
    }
    MarkReportPrinted(reportId);
    return PrintOutcome::Printed;
}

bool MarkReportPrinted(const QString& reportId) {
    const auto result =
        foundation::ExecuteSQL(QStringLiteral("update reports set obligate8='Y' where ctid=?"), {idValue(reportId)});
    if (result.errorNumber() != 0) {
        critical(result.errorText());
        return false;
    }
    if (foundation::ListMode != 1) return true;
    editor::WorklistRowUpdate update;
    update.action = editor::WorklistRowUpdate::Action::Rewrite;
    update.listMode = 1;
    update.key = reportId.trimmed();
    update.cells = {{11, QStringLiteral("完成")}};
    if (rowUpdater())
        (*rowUpdater())(update);
    else
        editor::updateWorklistRow(update);
    return true;
}

void setPrintedRowUpdater(editor::WorklistRowUpdater updater) {
    if (updater)
        rowUpdater() = std::move(updater);
    else
        rowUpdater().reset();
}

void setPrintSettingsDialog(std::function<bool()> dialog) { settingsDialog() = std::move(dialog); }
bool hasPrintSettingsDialog() { return static_cast<bool>(settingsDialog()); }
bool runPrintSettingsDialog() { return settingsDialog() ? settingsDialog()() : false; }

void ShowReportPreview(const QString& openStatus, const QString& reportId) {
    Frmreport form;
    form.setOpenStatus(openStatus);
    form.setReportId(reportId);
    form.Form_Load();
    dialogs::maximizeWithNormalSize(&form);
    dialogs::runModalWindow(&form);
}

bool PrintersInstalled() { return !printers::catalog().printerNames().isEmpty(); }

void PrintFromReportList(bool listEmpty, const QString& selectedReportId) {
    if (!PrintersInstalled()) {
        dialogs::messageBox(QStringLiteral("没有安装打印机，请安装后再进行此操作"), dialogs::Icon::Information,
                            dialogs::Buttons::Ok, QStringLiteral("提示"));
        return;
    }
    if (listEmpty) {
        critical(QStringLiteral("当前记录集为空，没有需要打印的报告"));
        return;
    }
    ShowReportPreview(QStringLiteral("frmmain"), selectedReportId);
}

void install() {
    setPrintSettingsDialog([] { return ShowFrmprintset(QApplication::activeWindow()); });
    editor::setPrinterCheck(&PrintersInstalled);
    editor::setPrintPreview([](const QString& reportId) { ShowReportPreview(QStringLiteral("datarecord"), reportId); });
}

}  // namespace printing
