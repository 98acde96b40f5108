#include "FrmDcmview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include "Chrome.h"
#include "Mmain.h"
#include "Modini.h"
#include "Picdcmtool.h"
#include "ProgramFolder.h"
#include "dicomviewer/DicomView.h"

namespace editor {

namespace {
// Twips to pixels at 96 dpi.
int px(int twips) { return twips / 15; }

// Picdata keeps its light grey in every skin; its frame and the two dividing lines
// take the frame colour.
const QColor kPicdataBackColor(0xE5, 0xE5, 0xE5);

class FramedPanel : public QWidget {
public:
    using QWidget::QWidget;
    int divider = 0;    // x of the vertical line
    int toolTop = 0;    // y of the line above the tool panel
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kPicdataBackColor);
        p.setPen(foundation::colorOf(foundation::SkinPalette[foundation::FrameColor]));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawLine(divider, 0, divider, height() - 1);
        p.drawLine(divider, toolTop, width() - 1, toolTop);
    }
};
}  // namespace


FrmDcmview::FrmDcmview(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FrmDcmview"));
    setWindowTitle(QStringLiteral("图像浏览"));
    auto* data = new FramedPanel(this);
    data->setObjectName(QStringLiteral("Picdata"));
    data->setGeometry(px(180), px(120), px(10665), px(8210));
    data->divider = px(8190);
    data->toolTop = px(3450);
    viewer_ = new dicomviewer::DicomView(data);
    viewer_->setObjectName(QStringLiteral("DicomView1"));
    viewer_->setGeometry(px(15), px(15), px(8175), px(8175));
    treeView1_ = new QTreeWidget(data);
    treeView1_->setObjectName(QStringLiteral("TreeView1"));
    treeView1_->setHeaderHidden(true);
    treeView1_->setGeometry(px(8205), px(15), px(2415), px(3420));

    viewing_ = std::make_unique<ImageViewing>(viewer_);
    viewing_->DicomRoot = currentReceiveFolder();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, foundation::colorOf(foundation::SkinPalette[foundation::PanelBackColor]));
    setPalette(pal);
    setAutoFillBackground(true);
    viewing_->chooseFile = dialogFileChooser(this);
    viewing_->applyLoadSettings();
    QWidget* tool = buildPicdcmtool(*viewing_, data);
    tool->setGeometry(px(8205), px(3480), px(2415), px(4695));
    connectStudyTree(treeView1_, *viewing_);
    setFixedSize(px(180) * 2 + px(10665), px(120) * 2 + px(8210));
}

FrmDcmview::~FrmDcmview() = default;

void FrmDcmview::showFirstImage() {
    for (int i = 0; i < treeView1_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = treeView1_->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j) {
            QTreeWidgetItem* series = root->child(j);
            if (series->childCount() == 0 ||
                !QFileInfo::exists(viewing_->nodeFile(series->child(0))))
                continue;
            treeView1_->setCurrentItem(series->child(0));
            viewing_->nodeClicked(series);
            return;
        }
    }
}

void FrmDcmview::showEvent(QShowEvent* event) {
    // Centred on the screen it opens from, its frame inside the screen's free area.
    QWidget* opener = QApplication::activeWindow();
    QScreen* screen = opener && opener != this ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen && !event->spontaneous()) {
        const QRect free = screen->availableGeometry();
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QSize outer = size().grownBy(frame);
        QPoint at = free.center() - QPoint(outer.width() / 2, outer.height() / 2);
        at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - outer.width())));
        at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - outer.height())));
        if (windowHandle()) windowHandle()->setScreen(screen);
        move(at);
    }
    QWidget::showEvent(event);
}

void FrmDcmview::closeEvent(QCloseEvent* event) {
    // Every opening starts with the first image click opening its file; the run's frames
    // are freed now.
    viewing_->LoadedSeriesKey.clear();
    viewer_->clear();
    viewing_->setIndicatorEmpty();
    event->accept();
}

}  // namespace editor
