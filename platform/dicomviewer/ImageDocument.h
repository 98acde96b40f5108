// An opened image: a DICOM file with the other images of its series, or a JPEG/BMP picture.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "dicomviewer/FrameCache.h"
#include "dicomviewer/Frame.h"
#include "dicomviewer/ImagePipeline.h"

namespace dicomviewer {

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
    ~ImageDocument();

    const QString& path() const { return path_; }
    const ImageInfo& info() const { return info_; }
    int frameCount() const;
    // The 1-based frame that shows the opened file itself.
    int openedFrame() const { return openedFrame_; }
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

    QString path_;
    ImageInfo info_;
    int openedFrame_ = 1;
    std::unique_ptr<FrameCache> cache_;
    std::shared_ptr<const Frame> picture_;
    std::shared_ptr<const Frame> mask_;
    bool maskTried_ = false;
};

}  // namespace dicomviewer
