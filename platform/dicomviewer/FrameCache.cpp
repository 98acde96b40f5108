#include "dicomviewer/FrameCache.h"

#include <chrono>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "dicomviewer/Codecs.h"

namespace dicomviewer {

namespace {

template <typename T>
void copyValues(const void* data, std::vector<int32_t>& out) {
    const T* src = static_cast<const T*>(data);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int32_t(src[i]);
}

// Copies the frame currently held by a DicomImage loaded one frame at a time.
bool extractFrame(DicomImage& image, Frame& out, QString* error) {
    out.width = int(image.getWidth());
    out.height = int(image.getHeight());
    const size_t pixels = size_t(out.width) * out.height;
    if (image.isMonochrome()) {
        const DiPixel* inter = image.getInterData();
        if (!inter || !inter->getData() || inter->getCount() < pixels) {
            if (error) *error = QStringLiteral("像素数据不完整");
            return false;
        }
        out.color = false;
        out.mono.resize(pixels);
        const void* data = inter->getData();
        switch (inter->getRepresentation()) {
            case EPR_Uint8: copyValues<Uint8>(data, out.mono); break;
            case EPR_Sint8: copyValues<Sint8>(data, out.mono); break;
            case EPR_Uint16: copyValues<Uint16>(data, out.mono); break;
            case EPR_Sint16: copyValues<Sint16>(data, out.mono); break;
            case EPR_Uint32: copyValues<Uint32>(data, out.mono); break;
            case EPR_Sint32: copyValues<Sint32>(data, out.mono); break;
        }
        return true;
    }
    const void* rgb = image.getOutputData(8, 0, 0);
    if (!rgb) {
        if (error) *error = QString::fromLatin1(DicomImage::getString(image.getStatus()));
        return false;
    }
    out.color = true;
    const auto* bytes = static_cast<const uint8_t*>(rgb);
    out.rgb.assign(bytes, bytes + pixels * 3);
    image.deleteOutputData();
    return true;
}

}  // namespace

// One file opened for partial access, stepping frame by frame.
struct FrameCache::Decoder {
    std::string file;
    std::unique_ptr<DcmFileFormat> fileformat;
    std::unique_ptr<DicomImage> image;
    unsigned long current = 0;

    bool open(const std::string& path, std::unique_ptr<DcmFileFormat> loaded, unsigned long frame,
              QString* error) {
        image.reset();
        file = path;
        fileformat = std::move(loaded);
        if (!fileformat) {
            fileformat = std::make_unique<DcmFileFormat>();
            const OFCondition status = fileformat->loadFile(path.c_str());
            if (status.bad()) {
                if (error) *error = QString::fromLocal8Bit(status.text());
                return false;
            }
        }
        const E_TransferSyntax xfer = fileformat->getDataset()->getOriginalXfer();
        image = std::make_unique<DicomImage>(fileformat.get(), xfer, CIF_UsePartialAccessToPixelData,
                                             frame, 1);
        current = frame;
        if (image->getStatus() != EIS_Normal) {
            if (error) *error = QString::fromLatin1(DicomImage::getString(image->getStatus()));
            image.reset();
            return false;
        }
        return true;
    }

    // Decodes `frame` of `path`, stepping on when it is the next frame of the open file.
    std::shared_ptr<const Frame> decode(const std::string& path, unsigned long frame, QString* error) {
        if (image && path == file && frame == current + 1 && frame < image->getNumberOfFrames()) {
            if (!image->processNextFrames(1)) {
                if (error) *error = QStringLiteral("帧解码失败");
                return nullptr;
            }
            current = frame;
        } else if (!(image && path == file && frame == current)) {
            if (!open(path, nullptr, frame, error)) return nullptr;
        }
        auto out = std::make_shared<Frame>();
        if (!extractFrame(*image, *out, error)) return nullptr;
        return out;
    }
};

FrameCache::FrameCache(std::vector<Entry> entries)
    : entries_(std::move(entries)), frames_(entries_.size()), done_(entries_.size(), 0) {}

FrameCache::~FrameCache() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

bool FrameCache::start(int first, std::unique_ptr<DcmFileFormat> loaded, QString* error) {
    registerDecoders();
    if (first < 0 || first >= count()) {
        if (error) *error = QStringLiteral("没有可显示的帧");
        return false;
    }
    auto decoder = std::make_unique<Decoder>();
    const Entry& e = entries_[size_t(first)];
    if (!decoder->open(e.file, std::move(loaded), e.frameInFile, error)) return false;
    auto frame = decoder->decode(e.file, e.frameInFile, error);
    if (!frame) return false;
    store(first, std::move(frame));
    if (count() > 1) worker_ = std::thread(&FrameCache::run, this, std::move(decoder), first);
    return true;
}

void FrameCache::run(std::unique_ptr<Decoder> decoder, int first) {
    const int n = count();
    for (int step = 1; step < n && !stop_; ++step) {
        const int index = (first + step) % n;
        const Entry& e = entries_[size_t(index)];
        store(index, decoder->decode(e.file, e.frameInFile, nullptr));
    }
}

void FrameCache::store(int index, std::shared_ptr<const Frame> frame) {
    {
        std::lock_guard lock(mutex_);
        frames_[size_t(index)] = std::move(frame);
        done_[size_t(index)] = 1;
        ++finished_;
    }
    ready_.notify_all();
}

std::shared_ptr<const Frame> FrameCache::frame(int index, int timeoutMs) {
    if (index < 0 || index >= count()) return nullptr;
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_[size_t(index)] != 0; });
    return frames_[size_t(index)];
}

int FrameCache::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace dicomviewer
