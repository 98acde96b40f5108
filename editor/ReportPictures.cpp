#include "ReportPictures.h"

#include <QDir>

#include "ImageViewing.h"
#include "PictureSlots.h"
#include "ReportSession.h"
#include "dialogs/MessageBox.h"
#include "dicomviewer/DicomView.h"

namespace editor {

namespace {
void tell(const char* text) {
    dialogs::messageBox(QString::fromUtf8(text), dialogs::Icon::Information, dialogs::Buttons::Ok,
                        QStringLiteral("提示"));
}
}  // namespace

QString pictureSourceOf(const QString& viewerFile, const QString& dicomRoot) {
    const QString file = nativePath(viewerFile);
    const QString root = nativePath(dicomRoot);
    // Only a whole folder counts: "/data/dicom" is not the folder of "/data/dicom2/x.dcm".
    const bool under = file.startsWith(root) &&
                       (root.isEmpty() || root.endsWith(QLatin1Char('/')) || file.mid(root.size(), 1) == QLatin1String("/"));
    if (!under) return viewerFile;
    QString rest = file.mid(root.size());
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return rest;
}

QString pictureSourcePath(const QString& source, const QString& dicomRoot) {
    if (!source.startsWith(QLatin1Char('\\'))) return nativePath(source);
    const QString root = nativePath(dicomRoot);
    return root.endsWith(QLatin1Char('/')) ? root + nativePath(source).mid(1) : root + nativePath(source);
}

int capturePicture(ReportSession& session, bool editing, ImageViewing& viewing) {
    dicomviewer::DicomView& viewer = *viewing.viewer();
    if (!editing) {
        tell("请在编辑状态下进行此操作");
        return -1;
    }
    if (viewer.file().isEmpty()) {
        tell("请先选择图像，再进行对图象的操作");
        return -1;
    }
    int slot = -1;
    for (int i = 0; i < 4 && slot < 0; ++i) {
        if (session.pictureSlots[i].tag.isEmpty()) slot = i;
    }
    if (slot < 0) {
        tell("图片已经加满，请删除后再进行添加操作");
        return -1;
    }
    QDir().mkpath(pictureFolder());
    const QString file = pictureFile(slot);
    if (!viewer.saveView(file)) {
        dialogs::messageBox(QStringLiteral("图片文件无法写入：") + file, dialogs::Icon::Information,
                            dialogs::Buttons::Ok, QStringLiteral("提示"));
        return -1;
    }
    PictureSlot& s = session.pictureSlots[slot];
    if (viewing.viewerHoldsDicom()) {
        s.dicomPath = pictureSourceOf(viewer.file(), viewing.DicomRoot);
        s.frame = QString::number(viewer.frame());
    }
    PictureSlotFlags[slot] = true;
    s.tag = file;
    return slot;
}

}  // namespace editor
