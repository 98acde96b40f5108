#include "Frmreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "PrintFields.h"
#include "ProgramFolder.h"
#include "ReportPrinting.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace printing {

namespace {
const QString kErrorTitle = QStringLiteral("错误");
constexpr double kPxPerMm = ImageSurface::kPreviewDotsPerMm;
constexpr int kToolbarHeight = 68;  // 1020 twips

int px(double mm) { return qRound(mm * kPxPerMm); }
int tw(int twips) { return twips / 15; }

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The toolbar: its colour, the two group frames, the rule between the page labels and the bottom rule.
class ToolPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        using namespace foundation;
        QPainter p(this);
        p.fillRect(rect(), colorOf(SkinPalette[ToolbarBackColor]));
        p.setPen(colorOf(SkinPalette[FrameColor]));
        p.drawRect(tw(5520), tw(60), tw(2055), tw(855));
        p.drawRect(tw(7680), tw(60), tw(2055), tw(855));
        p.drawLine(tw(5580), tw(510), tw(6400), tw(510));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// The printable area of the sheet: shows the page the renderer drew.
class PaperView : public QWidget {
public:
    PaperView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, image_);
    }

private:
    const QImage& image_;
};
}  // namespace

Frmreport::Frmreport(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Frmreport"));
    setWindowTitle(QStringLiteral("打印预览"));
    buildUi();
    resize(1000, 720);
}

Frmreport::~Frmreport() { UnhookPreviewWheel(); }

QWidget* Frmreport::makeButton(const char* name, const char* caption, int left, int top, int width, int height) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), pictool_);
    if (!w) w = new QWidget(pictool_);
    w->setObjectName(QString::fromLatin1(name));
    component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(caption));
    w->setGeometry(tw(left), tw(top), tw(width), tw(height));
    return w;
}

void Frmreport::buildUi() {
    pictool_ = new ToolPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));

    struct Large {
        const char* name;
        const char* caption;
        const char* key;
        const char* tip;
        int left;
        const char* command;
    };
    const Large large[] = {{"CmdPrintSet", "打印设置", "S", "打印设置(S)", 240, "printSettings"},
                           {"CmdPrint", "打印报告", "P", "打印报告(P)", 1155, "print"},
                           {"ButtnQuit", "退 出", "Q", "退出(Q)", 0, "quit"}};
    for (const Large& b : large) {
        QWidget* w = makeButton(b.name, b.caption, b.left, 60, 870, 870);
        component::setProperty(w, QStringLiteral("Keys"), QString::fromLatin1(b.key));
        component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(b.tip));
        component::setProperty(w, QStringLiteral("Style"), 1);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        foundation::setCommandPicture(w, QString::fromLatin1(b.command), 32);
    }
    for (auto [name, caption, top, command] : {std::tuple{"Cpageup", "上一页", 150, "previousPage"},
                                               std::tuple{"Cpagedown", "下一页", 510, "nextPage"}}) {
        QWidget* w = makeButton(name, caption, 6480, top, 930, 330);
        component::setProperty(w, QStringLiteral("Persent"), 30);
        foundation::setCommandPicture(w, QString::fromLatin1(command), 16);
    }
    for (auto [name, caption, top] : {std::tuple{"Cmdup", "放大", 150}, std::tuple{"Cmddown", "缩小", 510}}) {
        QWidget* w = makeButton(name, caption, 8925, top, 690, 330);
        component::setProperty(w, QStringLiteral("Persent"), 0);
    }
    labelPage_ = new QLabel(QStringLiteral("第   页"), pictool_);
    labelPage_->setObjectName(QStringLiteral("Labelpagedq"));
    labelPage_->move(tw(5640), tw(240));
    labelCount_ = new QLabel(QStringLiteral("共   页"), pictool_);
    labelCount_->setObjectName(QStringLiteral("Labelpagecount"));
    labelCount_->move(tw(5640), tw(570));
    combosf_ = new QComboBox(pictool_);
    combosf_->setObjectName(QStringLiteral("Combosf"));
    combosf_->setEditable(true);
    combosf_->setGeometry(tw(7800), tw(360) - 4, tw(900), 24);
    // Typed text is taken only by Enter and the zoom buttons, as typed: it joins no list, is
    // not completed from one, and leaving the box (which would choose a matching entry) takes
    // nothing: the box shows the page's zoom again. The box keeps the focus and hands keys to
    // its line edit itself, so Enter and the focus leaving are watched on the box.
    combosf_->setInsertPolicy(QComboBox::NoInsert);
    combosf_->setCompleter(nullptr);
    disconnect(combosf_->lineEdit(), &QLineEdit::editingFinished, combosf_, nullptr);
    combosf_->installEventFilter(this);

    picprview_ = new QWidget(this);
    picprview_->setObjectName(QStringLiteral("Picprview"));
    // A click on the preview takes the focus, from the zoom box too.
    picprview_->setFocusPolicy(Qt::ClickFocus);
    setBackground(picprview_, QColor(0xAB, 0xAB, 0xAB));
    frame_ = new QWidget(picprview_);
    frame_->setObjectName(QStringLiteral("PicpaperFrame"));
    setBackground(frame_, Qt::white);
    paper_ = new PaperView(surface_.image(), frame_);
    paper_->setObjectName(QStringLiteral("Picpaper"));
    corner_ = new QWidget(picprview_);
    corner_->setObjectName(QStringLiteral("ShapeJ"));

    hscroll_ = component::ComponentHost::createControl(QStringLiteral("Drumlane.ucDrumlane"), picprview_);
    vscroll_ = component::ComponentHost::createControl(QStringLiteral("Drumlane.ucDrumlane"), picprview_);
    if (!hscroll_) hscroll_ = new QWidget(picprview_);
    if (!vscroll_) vscroll_ = new QWidget(picprview_);
    hscroll_->setObjectName(QStringLiteral("HScroll1"));
    vscroll_->setObjectName(QStringLiteral("VScroll1"));
    component::setProperty(hscroll_, QStringLiteral("Orientation"), 1);
    component::setProperty(vscroll_, QStringLiteral("Orientation"), 0);
    for (QWidget* bar : {hscroll_, vscroll_}) {
        component::setProperty(bar, QStringLiteral("Min"), 0);
        component::setProperty(bar, QStringLiteral("SmallChange"), 1);
        component::setProperty(bar, QStringLiteral("LargeChange"), 1);
    }
    component::connectEvent(vscroll_, QStringLiteral("Change"), this, [this](QVariantList&) {
        if (layingOut_) return;
        frame_->move(frame_->x(), px(-10.0 * component::property(vscroll_, QStringLiteral("Value")).toInt()));
    });
    component::connectEvent(hscroll_, QStringLiteral("Change"), this, [this](QVariantList&) {
        if (layingOut_) return;
        frame_->move(px(-10.0 * component::property(hscroll_, QStringLiteral("Value")).toInt()), frame_->y());
    });

    auto onClick = [this](const char* name, auto handler) {
        component::connectEvent(control(QString::fromLatin1(name)), QStringLiteral("Click"), this,
                                [this, handler](QVariantList&) { (this->*handler)(); });
    };
    onClick("CmdPrint", &Frmreport::CmdPrint_Click);
    onClick("CmdPrintSet", &Frmreport::CmdPrintSet_Click);
    onClick("Cmdup", &Frmreport::Cmdup_Click);
    onClick("Cmddown", &Frmreport::Cmddown_Click);
    onClick("ButtnQuit", &QWidget::close);
    component::connectEvent(control(QStringLiteral("Cpagedown")), QStringLiteral("MouseDown"), this,
                            [this](QVariantList& a) { Cpagedown_MouseDown(a.value(0).toInt()); });
    component::connectEvent(control(QStringLiteral("Cpageup")), QStringLiteral("MouseDown"), this,
                            [this](QVariantList& a) { Cpageup_MouseDown(a.value(0).toInt()); });
    connect(combosf_, &QComboBox::textActivated, this, &Frmreport::Combosf_Click);
}

QWidget* Frmreport::control(const QString& name) const { return findChild<QWidget*>(name); }

bool Frmreport::isControlEnabled(const QString& name) const { return component::isControlEnabled(control(name)); }

void Frmreport::setControlEnabled(const QString& name, bool enabled) { component::setControlEnabled(control(name), enabled); }

void Frmreport::ApplySkin() {
    using namespace foundation;
    setBackground(this, colorOf(SkinPalette[PanelBackColor]));
    setBackground(corner_, colorOf(SkinPalette[ToolbarBackColor]));
    for (QWidget* bar : {hscroll_, vscroll_})
        component::setProperty(bar, QStringLiteral("bgColor"), static_cast<int>(SkinPalette[ToolbarBackColor]));
    for (const char* name : {"Cpageup", "Cpagedown", "Cmdup", "Cmddown"})
        applyDialogButtonScheme(control(QString::fromLatin1(name)));
    for (const char* name : {"CmdPrintSet", "CmdPrint", "ButtnQuit"})
        applyToolbarButtonScheme(control(QString::fromLatin1(name)));
}

void Frmreport::HookPreviewWheel() {
    if (hooked_) return;
    qApp->installEventFilter(this);
    hooked_ = true;
}

void Frmreport::UnhookPreviewWheel() {
    if (!hooked_) return;
    qApp->removeEventFilter(this);
    hooked_ = false;
}

bool Frmreport::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && watched == combosf_) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        Combosf_Enter();
        return true;
    }
    // The box's own list or menu opening leaves the focus with the box.
    if (e->type() == QEvent::FocusOut && watched == combosf_ &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
        showPageZoom();
        return false;
    }
    if (e->type() != QEvent::Wheel) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    OnPreviewWheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
    return true;
}

void Frmreport::OnPreviewWheel(int delta) {
    const int units = wheelUnits(delta);
    if (units == 0) return;
    const int value = component::property(vscroll_, QStringLiteral("Value")).toInt();
    component::setProperty(vscroll_, QStringLiteral("Value"), value - units);
}

bool Frmreport::Form_Load() {
    HookPreviewWheel();
    ApplySkin();
    loaded_ = loadReport();
    if (!loaded_) {
        for (const char* name : {"CmdPrint", "CmdPrintSet", "Cpageup", "Cpagedown", "Cmdup", "Cmddown"})
            setControlEnabled(QString::fromLatin1(name), false);
        combosf_->setEnabled(false);
        return false;
    }
    LoadPrintSettings(settings_, itemNames_);
    showFirstPage();
    zoom_.text = PreviewZoom::textOf(settings_.Zoom);
    combosf_->clear();
    combosf_->addItems(PreviewZoom::entries());
    combosf_->setCurrentIndex(-1);
    combosf_->setEditText(zoom_.text);
    setControlEnabled(QStringLiteral("CmdPrintSet"), hasPrintSettingsDialog());
    updateButtons();
    return true;
}

bool Frmreport::loadReport() {
    content_ = ReportContent{};
    content_.hospitalName = foundation::HospitalName;
    content_.logoPath = foundation::programFile(QStringLiteral("head.bmp"));
    bool ok = false;
    const qint64 id = reportId_.toLongLong(&ok);
    const auto row = foundation::QueryRecords(QStringLiteral("SELECT * from reports where ctid=?"),
                                              {ok ? QVariant(id) : QVariant(reportId_)});
    // A report deleted since the list was filled reads as no rows: nothing to show or print.
    if (row.errorNumber() != 0 || !row.hasData() || row.data()->RecordCount() == 0) {
        dialogs::messageBox(row.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
        return false;
    }
    content_.fieldTexts = FieldTextsOfRow(*row.data(), 0);
    writePictures(*row.data());
    const auto names = ReadItemNames(itemNames_);
    if (names.errorNumber() != 0 && names.errorNumber() != foundation::StatusCollection::kNoRows) {
        dialogs::messageBox(names.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
        return false;
    }
    return true;
}

void Frmreport::writePictures(const foundation::RecordSet& rows) {
    const QString img = foundation::programFile(QStringLiteral("img"));
    QDir().mkpath(img);
    for (int n = 1; n <= 4; ++n) QFile::remove(img + QStringLiteral("/image%1.jpg").arg(n));
    constexpr int kPicture1 = 29;
    for (int n = 1; n <= 4; ++n) {
        const QByteArray bytes = rows.value(0, kPicture1 + n - 1).toByteArray();
        if (bytes.isEmpty()) continue;
        const QString path = img + QStringLiteral("/image%1.jpg").arg(n);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
            content_.picturePaths[n - 1] = path;
    }
}

void Frmreport::render(int page) {
    content_.printTime = QDateTime::currentDateTime();
    ReportRenderer renderer(settings_, content_, surface_, RenderMode::Preview);
    renderer.RenderReport(page);
    const PageGeometry& g = renderer.geometry();
    frame_->resize(px(g.pageWidth + 2 * g.offsetX), px(g.pageHeight + 2 * g.offsetY));
    paper_->setGeometry(px(g.offsetX), px(g.offsetY), surface_.image().width(), surface_.image().height());
    paper_->update();
}

void Frmreport::showFirstPage() {
    render(0);
    if (settings_.PageCount > 1) render(1);
    paging_.reset(settings_.PageCount);
    settings_.PreviewPage = 1;
}

void Frmreport::updateButtons() {
    setControlEnabled(QStringLiteral("Cpageup"), paging_.upEnabled);
    setControlEnabled(QStringLiteral("Cpagedown"), paging_.downEnabled);
    setControlEnabled(QStringLiteral("Cmdup"), zoom_.upEnabled);
    setControlEnabled(QStringLiteral("Cmddown"), zoom_.downEnabled);
    labelPage_->setText(paging_.pageText());
    labelCount_->setText(paging_.countText());
    labelPage_->adjustSize();
    labelCount_->adjustSize();
}

void Frmreport::applyZoom(float zoom) {
    settings_.Zoom = zoom;
    render(paging_.PreviewPage);
    LayoutPreviewArea();
}

bool Frmreport::zoomTextAccepted() {
    if (PreviewZoom::accepts(combosf_->currentText(), settings_.Zoom)) return true;
    dialogs::messageBox(PreviewZoom::refusalText(), dialogs::Icon::Information, dialogs::Buttons::Ok,
                        QStringLiteral("提示"));
    showPageZoom();
    return false;
}

void Frmreport::showPageZoom() {
    if (!loaded_) return;
    const QString shown = PreviewZoom::textOf(settings_.Zoom);
    if (combosf_->currentText() != shown) combosf_->setEditText(shown);
}

void Frmreport::Cmdup_Click() {
    if (!loaded_ || !zoomTextAccepted()) return;
    zoom_.text = combosf_->currentText();
    const auto zoom = zoom_.zoomIn();
    combosf_->setEditText(zoom_.text);
    if (zoom) applyZoom(*zoom);
    updateButtons();
}

void Frmreport::Cmddown_Click() {
    if (!loaded_ || !zoomTextAccepted()) return;
    zoom_.text = combosf_->currentText();
    const auto zoom = zoom_.zoomOut();
    combosf_->setEditText(zoom_.text);
    if (zoom) applyZoom(*zoom);
    updateButtons();
}

void Frmreport::Combosf_Click(const QString& entry) {
    if (!loaded_) return;
    combosf_->setEditText(entry);
    if (const auto zoom = zoom_.choose(entry)) applyZoom(*zoom);
}

void Frmreport::Combosf_Enter() {
    if (!loaded_ || !zoomTextAccepted()) return;
    Combosf_Click(combosf_->currentText());
}

void Frmreport::Cpagedown_MouseDown(int button) {
    if (!loaded_ || button != 1) return;
    paging_.PageCount = settings_.PageCount;
    if (paging_.pageDown()) {
        settings_.PreviewPage = paging_.PreviewPage;
        render(paging_.PreviewPage);
    }
    updateButtons();
}

void Frmreport::Cpageup_MouseDown(int button) {
    if (!loaded_ || button != 1) return;
    paging_.PageCount = settings_.PageCount;
    if (paging_.pageUp()) {
        settings_.PreviewPage = paging_.PreviewPage;
        render(paging_.PreviewPage);
    }
    updateButtons();
}

void Frmreport::CmdPrint_Click() {
    if (!loaded_) return;
    PrintReport(settings_, content_, reportId_);
}

void Frmreport::CmdPrintSet_Click() {
    if (!loaded_ || !hasPrintSettingsDialog()) return;
    setEnabled(false);
    const bool saved = runPrintSettingsDialog();
    setEnabled(true);
    if (!saved) return;
    LoadPrintSettings(settings_, itemNames_);
    showFirstPage();
    zoom_.text = PreviewZoom::textOf(settings_.Zoom);
    combosf_->setEditText(zoom_.text);
    updateButtons();
    LayoutPreviewArea();
}

void Frmreport::LayoutPreviewArea() {
    const double W = picprview_->width() / kPxPerMm;
    const double H = picprview_->height() / kPxPerMm;
    const double FW = frame_->width() / kPxPerMm;
    const double FH = frame_->height() / kPxPerMm;
    const PreviewAreaLayout l = printing::LayoutPreviewArea(W, H, FW, FH);
    auto rect = [](const QRectF& r) { return QRect(px(r.x()), px(r.y()), px(r.width()), px(r.height())); };
    hscroll_->setGeometry(rect(l.hscroll));
    vscroll_->setGeometry(rect(l.vscroll));
    corner_->setGeometry(rect(l.corner));
    hscroll_->setVisible(l.hVisible);
    vscroll_->setVisible(l.vVisible);
    corner_->setVisible(l.cornerVisible);
    frame_->move(px(l.frame.x()), px(l.frame.y()));
    layingOut_ = true;
    component::setProperty(hscroll_, QStringLiteral("Max"), l.hMax);
    component::setProperty(vscroll_, QStringLiteral("Max"), l.vMax);
    component::setProperty(hscroll_, QStringLiteral("Value"), 0);
    component::setProperty(vscroll_, QStringLiteral("Value"), 0);
    layingOut_ = false;
}

void Frmreport::placeQuit() {
    QWidget* quit = control(QStringLiteral("ButtnQuit"));
    quit->move(pictool_->width() - 16 - quit->width(), quit->y());
}

void Frmreport::resizeEvent(QResizeEvent*) {
    pictool_->setGeometry(0, 0, width(), kToolbarHeight);
    placeQuit();
    if (height() > tw(4000)) picprview_->setGeometry(0, kToolbarHeight, width(), height() - kToolbarHeight);
    else picprview_->resize(width(), picprview_->height());
    LayoutPreviewArea();
}

void Frmreport::closeEvent(QCloseEvent* e) {
    UnhookPreviewWheel();
    e->accept();
}

}  // namespace printing
