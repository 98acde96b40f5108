#include "ImageViewing.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include "ProgramFolder.h"
#include "ReceivePath.h"
#include "dialogs/MessageBox.h"
#include "dicomviewer/DicomView.h"
#include "ini/IniFile.h"
#include "ini/SettingText.h"

namespace editor {

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kFileRole = Qt::UserRole + 2;

QString keyOf(const QTreeWidgetItem* node) { return node ? node->data(0, kKeyRole).toString() : QString(); }

void fileMissing() {
    dialogs::messageBox(QStringLiteral("图像文件不存在"), dialogs::Icon::Information, dialogs::Buttons::Ok,
                        QStringLiteral("提示"));
}
}  // namespace

QString nativePath(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString currentReceiveFolder() {
    // Read as the receiver reads it, so the folder its settings dialog took comes whole.
    const QString setting = ini::readValue(foundation::settingsFile(), QStringLiteral("input"), QStringLiteral("dir"),
                                           ini::kReceiverReadBytes);
    return QString::fromStdString(
        ferrolink::receiveFolder(foundation::programFolder().toStdString(), setting.toStdString()).string());
}

ImageViewing::ImageViewing(dicomviewer::DicomView* viewer) : viewer_(viewer) {
    follow_ = QObject::connect(viewer_, &dicomviewer::DicomView::frameChanged, viewer_, [this] { selectShownImage(); });
}

ImageViewing::~ImageViewing() { QObject::disconnect(follow_); }

void ImageViewing::applyLoadSettings() {
    viewer_->setDisplaySetting(204, 1);
    viewer_->setDisplayOption(242, false);
    viewer_->setDisplayOption(246, true);
    viewer_->setFit(true);
    viewer_->setMaskSubtraction(false);
}

QStringList ImageViewing::presetEntries(int list) {
    switch (list) {
    case 1: return {QStringLiteral("黑白"), QStringLiteral("增强"), QStringLiteral("黑白[反]"), QStringLiteral("增强[反]")};
    case 2:
        return {QStringLiteral("合适"), QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("200%"),
                QStringLiteral("300%"), QStringLiteral("400%")};
    case 3:
        return {QStringLiteral("对照"), QStringLiteral("区域对照"), QStringLiteral("放大镜"), QStringLiteral("拖动"),
                QStringLiteral("测量")};
    case 4:
        return {QStringLiteral("1x1"), QStringLiteral("2x2"), QStringLiteral("2x3"), QStringLiteral("3x3"),
                QStringLiteral("3x4"), QStringLiteral("4x4"), QStringLiteral("4x5"), QStringLiteral("5x5"),
                QStringLiteral("5x6")};
    default: return {};
    }
}

QString ImageViewing::keyPath(const QString& key) const {
    return nativePath(DicomRoot + QLatin1Char('\\') + key + QStringLiteral(".dcm"));
}

bool ImageViewing::viewerHoldsDicom() const {
    return viewer_->file().right(3).toUpper() == QLatin1String("DCM");
}

QString ImageViewing::nodeFile(const QTreeWidgetItem* node) const {
    const QString file = node ? node->data(0, kFileRole).toString() : QString();
    return file.isEmpty() ? keyPath(keyOf(node)) : file;
}

QStringList ImageViewing::seriesFiles(const QTreeWidgetItem* series) const {
    QStringList files;
    for (int i = 0; series && i < series->childCount(); ++i) files << nodeFile(series->child(i));
    return files;
}

bool ImageViewing::showFile(const QStringList& files, int index, const QString& seriesKey, bool toImage) {
    const QString path = files.value(index);
    if (!QFileInfo(path).isFile()) {
        fileMissing();
        return false;
    }
    // Each image is the file its row names: the viewer takes the series' files as the tree lists
    // them, never what else lies in a folder.
    if (LoadedSeriesKey != seriesKey || !viewerHoldsDicom() || viewer_->seriesFiles() != files) {
        viewer_->setSeries(files, index);
        LoadedSeriesKey = seriesKey;
    } else if (toImage) {
        viewer_->setFrame(viewer_->firstFrameOfFile(index));
    }
    setIndicatorDicom(path);
    selectShownImage();
    return true;
}

void ImageViewing::nodeClicked(const QTreeWidgetItem* node) {
    const QString key = keyOf(node);
    if (!node || key.startsWith(QLatin1String("top"))) return;
    if (key.startsWith(QLatin1String("root"))) {
        if (node->childCount() == 0) return;
        showFile(seriesFiles(node), 0, key, false);
        return;
    }
    const QTreeWidgetItem* series = node->parent();
    if (!series) {
        showFile({nodeFile(node)}, 0, QString(), true);
        return;
    }
    const int index = series->indexOfChild(const_cast<QTreeWidgetItem*>(node));
    showFile(seriesFiles(series), index, keyOf(series), true);
}

QTreeWidgetItem* ImageViewing::findImageNode(const std::function<bool(const QString& nodeFile)>& same) const {
    if (!studyTree) return nullptr;
    const auto isImage = [](const QTreeWidgetItem* n) {
        return n->childCount() == 0 && n->parent() && n->parent()->parent();
    };
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(studyTree); *it; ++it) {
        if (!isImage(*it) || !same(nodeFile(*it))) continue;
        if (keyOf((*it)->parent()) == LoadedSeriesKey) return *it;
        if (!found) found = *it;
    }
    return found;
}

void ImageViewing::showImageFile(const QString& path, int frame) {
    // The image as its tree shows it, when the tree holds it: the frames then count as they did.
    const QFileInfo wanted(path);
    QTreeWidgetItem* image = findImageNode([&](const QString& file) { return QFileInfo(file) == wanted; });
    if (image) {
        viewer_->setSeries(seriesFiles(image->parent()), image->parent()->indexOfChild(image));
        LoadedSeriesKey = keyOf(image->parent());
    } else {
        viewer_->setFile(path);
        LoadedSeriesKey.clear();
    }
    // The viewer shows the file's first frame now.
    const int first = viewer_->frame();
    const int inFile = first + frame - 1;
    viewer_->setFrame(frame >= 1 && viewer_->frameFile(inFile) == viewer_->frameFile(first) ? inFile : frame);
    setIndicatorDicom(path);
    selectShownImage();
}

void ImageViewing::selectShownImage() {
    if (!studyTree) return;
    const QString shown = viewer_->frameFile(viewer_->frame());
    if (shown.isEmpty()) return;
    // Compared as text: this runs at every step through a series.
    const QString wanted = QDir::cleanPath(shown);
    QTreeWidgetItem* image =
        findImageNode([&](const QString& file) { return file == shown || QDir::cleanPath(file) == wanted; });
    if (!image || studyTree->currentItem() == image) return;
    studyTree->setCurrentItem(image);
    studyTree->scrollToItem(image);
}

void ImageViewing::presetChosen(int list, int entry) {
    if (entry < 0 || entry >= presetEntries(list).size()) return;
    switch (list) {
    case 1: {
        const int tables[] = {1, 2, -1, -2};
        viewer_->setColourTable(tables[entry]);
        break;
    }
    case 2: {
        if (entry == 0) {
            viewer_->setFit(true);
        } else {
            const int zooms[] = {0, 50, 100, 200, 300, 400};
            viewer_->setFit(false);
            viewer_->setZoom(zooms[entry]);
        }
        break;
    }
    case 3: viewer_->setTool(entry + 1); break;
    case 4: {
        const QStringList ab = presetEntries(4).at(entry).split(QLatin1Char('x'));
        viewer_->setTiles(ab.at(0).toInt(), ab.at(1).toInt());
        break;
    }
    default: break;
    }
}

void ImageViewing::dcmbutn1_Click() {
    if (viewer_->frameCount() > 1) viewer_->previousFrame();
}

void ImageViewing::dcmbutn2_Click() {
    if (viewer_->frameCount() > 1) viewer_->nextFrame();
}

void ImageViewing::dcmbutn3_Click() { viewer_->setOverlayText(!viewer_->overlayText()); }

void ImageViewing::dcmbutn4_Click() { viewer_->setMaskSubtraction(!viewer_->maskSubtraction()); }

void ImageViewing::dcmbutn5_Click() {
    viewer_->setTool(dicomviewer::DicomView::Measure);
    if (selectToolEntry) selectToolEntry(4);
}

void ImageViewing::dcmbutn6_Click() {
    if (viewer_->file().isEmpty()) {
        dialogs::messageBox(QStringLiteral("请先选择图像，再进行对图象的操作"));
        return;
    }
    if (!chooseFile) return;
    const auto path = chooseFile(true, QStringLiteral("图像另存为"),
                                 QStringLiteral("*.bmp|*.bmp|*.jpg|*.jpg|All Files (*.*)|*.*"));
    if (!path || path->isEmpty()) return;
    viewer_->saveView(*path);
}

void ImageViewing::dcmbutn7_Click() {
    if (!chooseFile) return;
    const auto path = chooseFile(false, QStringLiteral("打开图像"), QStringLiteral("*.dcm|*.dcm|All Files (*.*)|*.*"));
    if (!path || path->isEmpty()) return;
    viewer_->setFile(*path);
    setIndicatorDicom(*path);
}

void ImageViewing::setIndicator(const Indicator& i) {
    indicator = i;
    if (indicatorChanged) indicatorChanged(indicator);
}

void ImageViewing::setIndicatorEmpty() { setIndicator(Indicator{}); }

void ImageViewing::setIndicatorDicom(const QString& path) {
    setIndicator(Indicator{QStringLiteral("DCM"), path, 0x00FFFF, 0x000000, 0x0080FF});
}

void ImageViewing::setIndicatorPicture(const QString& letters, const QString& path) {
    setIndicator(Indicator{letters, path, 0xFFFFFF, 0x0000C0, 0xC0C000});
}

}  // namespace editor
