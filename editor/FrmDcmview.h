// The image browser window: the received images of one study in a viewer of its own.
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

    // The one browser window, loaded on first access.
    static FrmDcmview* instance();

    QTreeWidget* TreeView1() const { return treeView1_; }
    dicomviewer::DicomView* viewer() const { return viewer_; }
    ImageViewing& viewing() { return *viewing_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTreeWidget* treeView1_ = nullptr;
    dicomviewer::DicomView* viewer_ = nullptr;
    std::unique_ptr<ImageViewing> viewing_;
};

}  // namespace editor
