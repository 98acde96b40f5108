#include "dicomviewer/ImageDocument.h"

#include <algorithm>
#include <filesystem>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include "dicomviewer/FrameSource.h"
#include "dicomviewer/PersonName.h"
#include "dicomviewer/SeriesOrder.h"

namespace dicomviewer {

namespace {

QString text(DcmItem* item, const DcmTagKey& tag, const OFString& charset = OFString()) {
    OFString value;
    if (item->findAndGetOFStringArray(tag, value).bad()) return {};
    if (!charset.empty() && charset != "ISO_IR 192" && charset != "ISO_IR 6") {
        DcmSpecificCharacterSet converter;
        OFString utf8;
        if (converter.selectCharacterSet(charset).good() && converter.convertString(value, utf8).good())
            return QString::fromUtf8(utf8.c_str()).trimmed();
        return QString::fromLatin1(value.c_str()).trimmed();
    }
    return QString::fromUtf8(value.c_str()).trimmed();
}

std::optional<Spacing> spacingOf(DcmItem* item, const DcmTagKey& tag) {
    Float64 row = 0, column = 0;
    if (item->findAndGetFloat64(tag, row, 0).good() && item->findAndGetFloat64(tag, column, 1).good() &&
        row > 0 && column > 0)
        return Spacing{row, column};
    return std::nullopt;
}

ImageInfo readInfo(DcmDataset* ds) {
    ImageInfo info;
    info.dicom = true;
    OFString charset;
    ds->findAndGetOFStringArray(DCM_SpecificCharacterSet, charset);
    info.patientName = personName(text(ds, DCM_PatientName, charset));
    info.patientId = text(ds, DCM_PatientID, charset);
    const QString date = text(ds, DCM_StudyDate);
    info.studyDate = date.size() == 8 ? date.left(4) + '-' + date.mid(4, 2) + '-' + date.mid(6, 2) : date;
    info.seriesNumber = text(ds, DCM_SeriesNumber);
    info.monochrome1 = text(ds, DCM_PhotometricInterpretation) == QLatin1String("MONOCHROME1");
    Float64 centre = 0, width = 0;
    if (ds->findAndGetFloat64(DCM_WindowCenter, centre).good() &&
        ds->findAndGetFloat64(DCM_WindowWidth, width).good() && width >= 1)
        info.fileWindow = Window{centre, width};
    info.spacing = spacingOf(ds, DCM_PixelSpacing);
    if (!info.spacing) info.spacing = spacingOf(ds, DCM_ImagerPixelSpacing);
    DcmItem* mask = nullptr;
    if (ds->findAndGetSequenceItem(DCM_MaskSubtractionSequence, mask, 0).good() && mask) {
        Uint16 number = 0;
        for (unsigned long i = 0; mask->findAndGetUint16(DCM_MaskFrameNumbers, number, i).good(); ++i)
            info.maskFrames.push_back(number);
    }
    return info;
}

// Whether the file begins as a DICOM file does: a preamble, then "DICM".
bool hasDicomPreamble(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(132).mid(128) == "DICM";
}

struct SeriesFile {
    std::string path;
    SeriesPlace place;
    int frames = 1;
};

SeriesFile seriesFileOf(const std::string& path, DcmDataset* ds) {
    OFString number, sop, frames;
    SeriesFile f{path, {}, 1};
    if (ds->findAndGetOFString(DCM_InstanceNumber, number).good())
        f.place.instanceNumber = parseWholeNumber(number.c_str());
    if (ds->findAndGetOFString(DCM_SOPInstanceUID, sop).good()) f.place.sopInstanceUid = sop.c_str();
    if (ds->findAndGetOFString(DCM_NumberOfFrames, frames).good()) f.frames = frameCountOf(frames.c_str());
    return f;
}

// The files of the opened file's series in its folder, in the series order.
std::vector<SeriesFile> seriesFiles(const std::string& opened, DcmDataset* ds) {
    OFString uid;
    std::vector<SeriesFile> files{seriesFileOf(opened, ds)};
    if (ds->findAndGetOFStringArray(DCM_SeriesInstanceUID, uid).bad() || uid.empty()) return files;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::absolute(opened, ec);
    for (const auto& entry : fs::directory_iterator(self.parent_path(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext != ".dcm" || entry.path() == self) continue;
        DcmFileFormat other;
        // Large values (the pixel data) stay on disk.
        if (loadAttributes(other, entry.path().string(), 256).bad()) continue;
        DcmDataset* ods = other.getDataset();
        OFString otherUid;
        if (ods->findAndGetOFStringArray(DCM_SeriesInstanceUID, otherUid).bad() || otherUid != uid) continue;
        if (!ods->tagExists(DCM_PixelData)) continue;
        files.push_back(seriesFileOf(entry.path().string(), ods));
    }
    std::stable_sort(files.begin(), files.end(), [](const SeriesFile& a, const SeriesFile& b) {
        if (comesBefore(a.place, b.place)) return true;
        if (comesBefore(b.place, a.place)) return false;
        return a.path < b.path;
    });
    return files;
}

}  // namespace

ImageDocument::~ImageDocument() = default;

std::unique_ptr<ImageDocument> ImageDocument::open(const QString& path, QString* error, FrameCache::Limits limits) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<ImageDocument>();
    };
    if (const QString why = fileOpenFailure(QFile::encodeName(path).toStdString()); !why.isEmpty()) return fail(why);
    std::unique_ptr<ImageDocument> doc(new ImageDocument);
    doc->path_ = path;

    // Pictures first: a JPEG or BMP is known by its content; DCMTK would read it as a dataset.
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format == "jpeg" || format == "jpg" || format == "bmp") {
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) return fail(QStringLiteral("无法读取图片：") + reader.errorString());
        auto frame = std::make_shared<Frame>();
        frame->width = image.width();
        frame->height = image.height();
        frame->color = true;
        frame->rgb.resize(size_t(frame->width) * frame->height * 3);
        for (int y = 0; y < image.height(); ++y)
            std::copy_n(image.constScanLine(y), frame->width * 3, frame->rgb.data() + size_t(y) * frame->width * 3);
        doc->picture_ = std::move(frame);
        return doc;
    }
    return openDicom(path, nullptr, 0, error, limits);
}

std::unique_ptr<ImageDocument> ImageDocument::openSeries(const QStringList& files, int opened, QString* error,
                                                         FrameCache::Limits limits) {
    if (opened < 0 || opened >= files.size()) {
        if (error) *error = QStringLiteral("文件不存在");
        return nullptr;
    }
    if (const QString why = fileOpenFailure(QFile::encodeName(files[opened]).toStdString()); !why.isEmpty()) {
        if (error) *error = why;
        return nullptr;
    }
    return openDicom(files[opened], &files, opened, error, limits);
}

std::unique_ptr<ImageDocument> ImageDocument::openDicom(const QString& path, const QStringList* series, int opened,
                                                        QString* error, FrameCache::Limits limits) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<ImageDocument>();
    };
    std::unique_ptr<ImageDocument> doc(new ImageDocument);
    doc->path_ = path;
    DcmFileFormat header;
    const std::string local = QFile::encodeName(path).toStdString();
    // The pixel data stays in the file: frames are read from it one at a time.
    if (const OFCondition status = loadAttributes(header, local, 4096); status.bad()) {
        if (hasDicomPreamble(path))
            return fail(QStringLiteral("无法读取 DICOM 文件：") + dcmtkFailureText(status, QStringLiteral("格式错误")));
        return fail(QStringLiteral("既不是 DICOM 文件，也不是 JPEG 或 BMP 图片"));
    }
    DcmDataset* ds = header.getDataset();
    if (!ds->tagExists(DCM_PixelData)) return fail(QStringLiteral("DICOM 文件中没有图像数据"));
    doc->info_ = readInfo(ds);
    std::vector<DicomFrames::File> list;
    size_t shown = 0;
    if (series) {
        // The caller's list as it is: a file that cannot be read keeps its place.
        for (int i = 0; i < series->size(); ++i) {
            const std::string name = QFile::encodeName((*series)[i]).toStdString();
            int frames = 1;
            if (i == opened) {
                frames = seriesFileOf(local, ds).frames;
            } else {
                DcmFileFormat other;
                if (loadAttributes(other, name, 256).good())
                    frames = seriesFileOf(name, other.getDataset()).frames;
            }
            list.push_back({i == opened ? local : name, frames});
            doc->files_ << (*series)[i];
        }
        shown = size_t(opened);
    } else {
        const auto files = seriesFiles(local, ds);
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].path == local) shown = i;
            list.push_back({files[i].path, files[i].frames});
            doc->files_ << QFile::decodeName(QByteArray::fromStdString(files[i].path));
        }
        doc->files_[qsizetype(shown)] = path;
    }
    doc->source_ = std::make_shared<DicomFrames>(std::move(list));
    doc->openedFrame_ = doc->source_->firstFrameOf(shown) + 1;
    doc->cache_ = std::make_unique<FrameCache>(doc->source_, limits);
    QString why;
    doc->cache_->setCurrent(doc->openedFrame_ - 1, 1, 1, false);
    // In a listed series a frame that cannot be decoded shows why in its place, as when stepped to.
    if (!doc->cache_->waitFrame(doc->openedFrame_ - 1, &why) && !series)
        return fail(QStringLiteral("无法解码图像：") + why);
    return doc;
}

int ImageDocument::firstFrameOfFile(int i) const {
    if (!source_ || i < 0 || i >= files_.size()) return 0;
    return source_->firstFrameOf(size_t(i)) + 1;
}

QString ImageDocument::fileOfFrame(int k) const { return files_.value(fileIndexOfFrame(k)); }

int ImageDocument::fileIndexOfFrame(int k) const {
    if (!source_ || files_.isEmpty() || k < 1 || k > frameCount()) return -1;
    int file = 0;
    while (file + 1 < files_.size() && source_->firstFrameOf(size_t(file) + 1) < k) ++file;
    return file;
}

int ImageDocument::frameCount() const { return cache_ ? cache_->count() : 1; }

std::shared_ptr<const Frame> ImageDocument::frame(int k) const {
    if (k < 1 || k > frameCount()) return nullptr;
    if (picture_) return picture_;
    return cache_->frame(k - 1);
}

std::shared_ptr<const Frame> ImageDocument::waitFrame(int k) {
    if (k < 1 || k > frameCount()) return nullptr;
    if (picture_) return picture_;
    return cache_->waitFrame(k - 1);
}

bool ImageDocument::frameFailed(int k) const { return cache_ && cache_->failed(k - 1); }

QString ImageDocument::frameFailure(int k) const { return cache_ ? cache_->failure(k - 1) : QString(); }

void ImageDocument::setCurrent(int k, int direction, int span) {
    if (cache_) cache_->setCurrent(k - 1, direction, span);
}

void ImageDocument::setReadyCallback(std::function<void(int)> ready) {
    if (!cache_) return;
    if (!ready) {
        cache_->setReadyCallback(nullptr);
        return;
    }
    cache_->setReadyCallback([ready = std::move(ready)](int index) { ready(index + 1); });
}

std::vector<int> ImageDocument::maskFrameNumbers() const {
    std::vector<int> out;
    for (int k : info_.maskFrames) {
        if (k >= 1 && k <= frameCount()) out.push_back(k);
    }
    if (out.empty()) out.push_back(1);
    return out;
}

std::shared_ptr<const Frame> ImageDocument::mask() {
    if (!maskTried_) {
        maskTried_ = true;
        std::vector<std::shared_ptr<const Frame>> held;
        std::vector<const Frame*> masks;
        for (int m : maskFrameNumbers()) {
            held.push_back(waitFrame(m));
            masks.push_back(held.back().get());
        }
        if (auto avg = averageFrames(masks)) mask_ = std::make_shared<const Frame>(std::move(*avg));
    }
    return mask_;
}

std::shared_ptr<const Frame> ImageDocument::subtracted(int k) {
    const auto m = mask();
    auto f = waitFrame(k);
    if (!f || !m) return nullptr;
    auto diff = subtractFrames(*f, *m);
    return diff ? std::make_shared<const Frame>(std::move(*diff)) : nullptr;
}

}  // namespace dicomviewer
