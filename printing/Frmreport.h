// The print preview window: one saved report a page at a time, zoom, paging,
// scrolling and the wheel, the print settings round trip and printing.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "PainterSurface.h"
#include "PreviewModel.h"
#include "ReportPrintSettings.h"
#include "ReportRenderer.h"

class QComboBox;
class QLabel;

namespace printing {

class Frmreport : public QWidget {
    Q_OBJECT
public:
    explicit Frmreport(QWidget* parent = nullptr);
    ~Frmreport() override;

    // "frmmain" or "datarecord": who opened the window; the report is given by its ctid.
    void setOpenStatus(const QString& status) { openStatus_ = status; }
    void setReportId(const QString& id) { reportId_ = id.trimmed(); }

    // Reads the report, its pictures and the item names, loads the settings and shows
    // page 1. False when the report could not be read: then nothing can be printed.
    bool Form_Load();
    bool loaded() const { return loaded_; }

    // Commands.
    void CmdPrint_Click();
    void CmdPrintSet_Click();
    void Cmdup_Click();
    void Cmddown_Click();
    void Combosf_Click(const QString& entry);
    // Enter in the zoom box: its text within the limits zooms; other text is refused.
    void Combosf_Enter();
    void Cpagedown_MouseDown(int button);
    void Cpageup_MouseDown(int button);
    void LayoutPreviewArea();
    // Moves the vertical bar by a wheel turn of delta (120 a notch).
    void OnPreviewWheel(int delta);

    // Widgets by name, and the state tests read.
    QWidget* control(const QString& name) const;
    QComboBox* Combosf() const { return combosf_; }
    QLabel* Labelpagedq() const { return labelPage_; }
    QLabel* Labelpagecount() const { return labelCount_; }
    const ReportPrintSettings& settings() const { return settings_; }
    const ReportContent& content() const { return content_; }
    const QImage& pageImage() const { return surface_.image(); }
    bool isControlEnabled(const QString& name) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void ApplySkin();
    void HookPreviewWheel();
    void UnhookPreviewWheel();
    bool loadReport();
    void writePictures(const foundation::RecordSet& rows);
    void render(int page);
    void showFirstPage();
    void applyZoom(float zoom);
    // False, after the refusal and with the box showing the zoom again, when the box's
    // text is not one to zoom by.
    bool zoomTextAccepted();
    // The box shows the zoom the page is at, dropping text typed and not taken.
    void showPageZoom();
    void updateButtons();
    void setControlEnabled(const QString& name, bool enabled);
    QWidget* makeButton(const char* name, const char* caption, int left, int top, int width, int height);
    void placeQuit();
    void scrolled();

    QString openStatus_;
    QString reportId_;
    bool loaded_ = false;
    bool layingOut_ = false;
    bool hooked_ = false;
    QStringList itemNames_;
    ReportPrintSettings settings_;
    ReportContent content_;
    ImageSurface surface_;
    PreviewZoom zoom_;
    PreviewPaging paging_;

    QWidget* pictool_ = nullptr;
    QWidget* picprview_ = nullptr;
    QWidget* frame_ = nullptr;
    QWidget* paper_ = nullptr;
    QWidget* hscroll_ = nullptr;
    QWidget* vscroll_ = nullptr;
    QWidget* corner_ = nullptr;
    QLabel* labelPage_ = nullptr;
    QLabel* labelCount_ = nullptr;
    QComboBox* combosf_ = nullptr;
};

}  // namespace printing
