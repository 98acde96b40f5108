// An opened image: a DICOM file with the other images of its series, or a JPEG/BMP picture.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "dicomviewer/FrameCache.h"
#include "dicomviewer/Frame.h"
#include "dicomviewer/ImagePipeline.h"

namespace dicomviewer {

class DicomFrames;

struct ImageInfo {
    bool dicom = false;
    QString patientName;
    QString patientId;
    QString studyDate;     // yyyy-mm-dd, or as stored when not a DA value
    QString seriesNumber;
    bool monochrome1 = false;
    std::optional<Window> fileWindow;    // the file's first Window Center/Width
    std::optional<Spacing> spacing;      // Pixel Spacing, else Imager Pixel Spacing
    std::vector<int> maskFrames;         // 1-based, from the Mask Subtraction Sequence
};

class ImageDocument {
public:
    // Opens a file and decodes the frame that shows it. nullptr with a reason when it cannot
    // be shown. A DICOM file brings the files of its series from its folder (same Series
    // Instance UID, in the series order of SeriesOrder.h), every frame of every file.
    static std::unique_ptr<ImageDocument> open(const QString& path, QString* error,
                                               FrameCache::Limits limits = FrameCache::Limits());
    // Opens the DICOM files of a series as the caller lists them, in that order, every frame of
    // every file, and decodes the frame that shows files[opened]. A listed file that cannot be
    // read stays in its place as one frame that shows why, and so does a frame that cannot be
    // decoded; nullptr with a reason when files[opened] is no DICOM file with pixel data.
    static std::unique_ptr<ImageDocument> openSeries(const QStringList& files, int opened, QString* error,
                                                     FrameCache::Limits limits = FrameCache::Limits());
    ~ImageDocument();

    const QString& path() const { return path_; }
    const ImageInfo& info() const { return info_; }
    int frameCount() const;
    // The 1-based frame that shows the opened file itself.
    int openedFrame() const { return openedFrame_; }
    // The DICOM files whose frames the document holds, in their order; empty for a picture.
    const QStringList& files() const { return files_; }
    // The 1-based frame that shows file i's first frame; 0 when there is no such file.
    int firstFrameOfFile(int i) const;
    // The file frame k (1-based) comes from; empty when there is no such frame or file.
    QString fileOfFrame(int k) const;
    // The index in files() of the file frame k (1-based) comes from; -1 when there is none.
    int fileIndexOfFrame(int k) const;
    // Frame k (1-based) when it is decoded, else nullptr; never waits.
    std::shared_ptr<const Frame> frame(int k) const;
    // Frame k, waiting for its decode; nullptr when it cannot be decoded.
    std::shared_ptr<const Frame> waitFrame(int k);
    // Whether frame k could not be decoded.
    bool frameFailed(int k) const;
    // Why frame k could not be decoded; empty when it could.
    QString frameFailure(int k) const;
    // Moves the decoded window to frame k (see FrameCache::setCurrent); decoding ahead starts
    // with the first call.
    void setCurrent(int k, int direction, int span);
    // Called from a decoding thread with the 1-based frame that became ready or failed.
    void setReadyCallback(std::function<void(int k)> ready);
    // The decoded frames' window; nullptr for a picture.
    const FrameCache* cache() const { return cache_.get(); }

    // The 1-based mask frames used for subtraction (the file's valid ones, else frame 1).
    std::vector<int> maskFrameNumbers() const;
    // The mask (the mean of the mask frames), decoded on first use and kept.
    std::shared_ptr<const Frame> mask();
    // Frame k minus the mask, waiting for frame k; nullptr for colour images or frames that
    // cannot be decoded.
    std::shared_ptr<const Frame> subtracted(int k);

private:
    ImageDocument() = default;
    static std::unique_ptr<ImageDocument> openDicom(const QString& path, const QStringList* series, int opened,
                                                    QString* error, FrameCache::Limits limits);

    QString path_;
    ImageInfo info_;
    int openedFrame_ = 1;
    QStringList files_;
    std::shared_ptr<DicomFrames> source_;
    std::unique_ptr<FrameCache> cache_;
    std::shared_ptr<const Frame> picture_;
    std::shared_ptr<const Frame> mask_;
    bool maskTried_ = false;
};

}  // namespace dicomviewer
