/*
 * Moves pictures between the image viewer and the report's four picture slots, and keeps with a
 * captured DICOM picture the file and frame it came from. A capture writes the view to a file,
 * then fills the slot's tag, source text and flag, which the session reads when it saves. Sources
 * below the receive folder are stored relative to it, and reopening one looks the image up in
 * dcmImage. A mouse press sets the PictureSelection that reopening and deleting act on, so it has
 * to come first.
 */
#include "ReportPictures.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ImageViewing.h"
#include "ModADOconnect.h"
#include "PictureSlots.h"
#include "ProgramFolder.h"
#include "ReceivePath.h"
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
    // Root /data/dicom and file /data/dicom/CT/12/3/1.2.dcm give \CT\12\3\1.2.dcm. The leading
    // backslash later tells a source below the receive folder from a full path.
    QString rest = file.mid(root.size());
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return rest;
}

QString pictureSourcePath(const QString& source, const QString& dicomRoot) {
    if (!source.startsWith(QLatin1Char('\\'))) return nativePath(source);
    const QString root = nativePath(dicomRoot);
    // A root that already ends in a slash takes the source without its first separator, so that
    // the separator is not doubled.
    return root.endsWith(QLatin1Char('/')) ? root + nativePath(source).mid(1) : root + nativePath(source);
}

QString pictureSourceFile(const QString& source, const QString& dicomRoot) {
    const QString fallback = pictureSourcePath(source, dicomRoot);
    if (!source.startsWith(QLatin1Char('\\'))) return fallback;
    // "\<Modality>\<PatientID>\<SeriesNumber>\<name>.dcm": the image is the row whose SOP
    // Instance UID the name is made from, and its file is where that row places it.
    const QStringList parts = source.mid(1).split(QLatin1Char('\\'));
    if (parts.size() != 4 || !parts[3].endsWith(QLatin1String(".dcm"), Qt::CaseInsensitive)) return fallback;
    // For \CT\12\3\1.2.dcm the key is CT\12\3\1.2 and the name is 1.2; chopped(4) drops the
    // extension checked just above.
    const std::string key = parts.join(QLatin1Char('\\')).chopped(4).toStdString();
    const std::string name = parts[3].chopped(4).toStdString();
    // A name that imageFileName leaves unchanged is taken to be the UID itself, so the query can
    // ask for that one UID instead of reading the whole table.
    const bool standard = ferrolink::imageFileName(name) == name;
    const QString select =
        QStringLiteral("select Modality,PatientID,SeriesNumber,SOPInstanceUID,ReceiveDir from dcmImage");
    // A name made from a UID of another form cannot be turned back: every row is compared.
    const foundation::StatusCollection rows =
        standard ? foundation::QueryRecords(select + QStringLiteral(" where SOPInstanceUID=?"),
                                            {QString::fromStdString(name)})
                 : foundation::QueryRecords(select);
    // A query without rows is not ok either, so an unknown image also ends here with the plain
    // joined path.
    if (!rows.ok()) return fallback;
    const foundation::RecordSet& rs = *rows.data();
    const std::string programFolder = foundation::programFolder().toStdString();
    std::optional<QString> found;
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const std::string modality = rs.text(i, 0).toStdString(), patientId = rs.text(i, 1).toStdString(),
                          series = rs.text(i, 2).toStdString(), uid = rs.text(i, 3).toStdString();
        if (ferrolink::imageFileName(uid) != name) continue;
        const auto file = ferrolink::recordedImageFile(programFolder, rs.text(i, 4).toStdString(),
                                                       nativePath(dicomRoot).toStdString(), modality, patientId,
                                                       series, uid);
        // A row whose file is gone is passed over, and the search goes on to another place of the
        // same image.
        if (!file || !std::filesystem::is_regular_file(file->file)) continue;
        // The row the source names first; another place of that image (sent again since) else.
        if (ferrolink::imageKey(modality, patientId, series, uid) == key)
            return QString::fromStdString(file->file.string());
        if (!found) found = QString::fromStdString(file->file.string());
    }
    // No row for the source's own place had a file. The joined path comes before the other place
    // held in found, and is also the answer when neither exists, so callers still have to test the
    // file.
    if (QFileInfo(fallback).isFile()) return fallback;
    return found.value_or(fallback);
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
    // Stops at the lowest free slot: with 0 and 2 filled it gives 1.
    for (int i = 0; i < 4 && slot < 0; ++i) {
        if (session.pictureSlots[i].tag.isEmpty()) slot = i;
    }
    if (slot < 0) {
        tell("图片已经加满，请删除后再进行添加操作");
        return -1;
    }
    QDir().mkpath(pictureFolder());
    const QString file = pictureFile(slot);
    // The image as seen, without the overlay text: the sheet prints the patient in its header.
    if (!viewer.saveView(file, false)) {
        dialogs::messageBox(QStringLiteral("图片文件无法写入：") + file, dialogs::Icon::Information,
                            dialogs::Buttons::Ok, QStringLiteral("提示"));
        return -1;
    }
    // A frame that could not be decoded shows only why: that is no picture for a report.
    if (viewer.showsFailedFrame()) {
        // The test follows the write, so the new file has to be removed again; the slot is still
        // untouched and stays free.
        QFile::remove(file);
        tell("当前图像无法显示，不能截图");
        return -1;
    }
    PictureSlot& s = session.pictureSlots[slot];
    if (viewing.viewerHoldsDicom()) {
        // The file of the image shown and its frame in that file: in a series of single images
        // the viewer counts its frames through the series' files.
        s.dicomPath = pictureSourceOf(viewer.frameFile(viewer.frame()), viewing.DicomRoot);
        s.frame = QString::number(viewer.frameInFile(viewer.frame()));
    }
    // save() reads picture files only for flagged slots, while capture and mouse presses go by the
    // tag, so both have to be set together.
    PictureSlotFlags[slot] = true;
    s.tag = file;
    return slot;
}

void pressPicture(const ReportSession& session, PictureSelection& selection, int slot, Qt::MouseButton button) {
    if (slot < 0 || slot > 3 || session.pictureSlots[slot].tag.isEmpty()) return;
    // Any button drops the old selection; one other than left or right leaves buttonsEnabled as it
    // was.
    selection.shown = -1;
    if (button == Qt::LeftButton) {
        selection.shown = slot;
        selection.buttonsEnabled = true;
    } else if (button == Qt::RightButton) {
        selection.buttonsEnabled = false;
    }
}

void showPicture(const ReportSession& session, int slot, ImageViewing& viewing) {
    if (slot < 0 || slot > 3) return;
    const QString tag = session.pictureSlots[slot].tag;
    if (tag.isEmpty() || !QFileInfo(nativePath(tag)).isFile()) return;
    viewing.viewer()->setFile(nativePath(tag));
    // Only these two endings, in either case, touch the indicator; a file of another type is still
    // shown.
    const QString letters = tag.right(3).toUpper();
    if (letters == QLatin1String("JPG") || letters == QLatin1String("BMP")) viewing.setIndicatorPicture(letters, tag);
}

void reopenPictureSource(const ReportSession& session, const PictureSelection& selection, ImageViewing& viewing,
                         const std::function<void()>& switchView) {
    if (selection.shown < 0) return;
    // Runs before the source is checked, so the view has switched even when one of the messages
    // below follows.
    if (switchView) switchView();
    const PictureSlot& s = session.pictureSlots[selection.shown];
    if (s.dicomPath.isEmpty()) {
        tell("没有相关的DICOM图象，创建报告时就没有使用DICOM图象");
        return;
    }
    const QString path = pictureSourceFile(s.dicomPath, viewing.DicomRoot);
    if (!QFileInfo(path).isFile()) {
        tell("没有相关的DICOM图象，文件丢失或移动");
        return;
    }
    // A frame text that is not a number shows the first frame.
    viewing.showImageFile(path, std::max(1, s.frame.trimmed().toInt()));
}

bool deleteSelectedPicture(ReportSession& session, PictureSelection& selection, bool editing) {
    if (!editing) {
        dialogs::messageBox(QStringLiteral("请在编辑状态下对报告图片进行删除"), dialogs::Icon::Information,
                            dialogs::Buttons::Ok, QStringLiteral("操作取消"));
        return false;
    }
    if (selection.shown < 0) return false;
    if (dialogs::messageBox(QStringLiteral("请确认是否删除当前被选中的报告图片"), dialogs::Icon::Information,
                            dialogs::Buttons::OkCancel, QStringLiteral("提示")) != dialogs::Answer::Ok)
        return false;
    const int i = selection.shown;
    PictureSlot& s = session.pictureSlots[i];
    if (!s.tag.isEmpty() && QFile::exists(nativePath(s.tag))) QFile::remove(nativePath(s.tag));
    // An empty tag frees the slot for the next capture, and the cleared flag keeps it out of the
    // next save. The selection is reset too, since its index would point to an empty slot.
    s = PictureSlot{};
    PictureSlotFlags[i] = false;
    selection = PictureSelection{};
    return true;
}

}  // namespace editor

