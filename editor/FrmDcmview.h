// The image browser window: the received images of one study in a viewer of its own. It is
// made for each opening and freed on close, so it always starts with the settings, skin and
// presets of that moment.
#pragma once

#include <memory>
#include <QWidget>

#include "ImageViewing.h"

class QTreeWidget;

namespace dicomviewer {
class DicomView;
}

namespace editor {

class FrmDcmview : public QWidget {
    Q_OBJECT
public:
    explicit FrmDcmview(QWidget* parent = nullptr);
    ~FrmDcmview() override;

    // Shows the first image of the study in TreeView1 (as a click on its first series with
    // an image on disk would), without a message when there is none.
    void showFirstImage();

    QTreeWidget* TreeView1() const { return treeView1_; }
    dicomviewer::DicomView* viewer() const { return viewer_; }
    ImageViewing& viewing() { return *viewing_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* treeView1_ = nullptr;
    dicomviewer::DicomView* viewer_ = nullptr;
    std::unique_ptr<ImageViewing> viewing_;
};

}  // namespace editor
