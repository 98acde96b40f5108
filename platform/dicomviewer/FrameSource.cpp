#include "dicomviewer/FrameSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "dialogs/SystemErrorText.h"
#include "dicomviewer/Codecs.h"
#include "dicomviewer/DecoderChannel.h"
#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/FrameCheck.h"
#include "dicomviewer/LosslessJpeg.h"

namespace dicomviewer {

namespace {

constexpr uint32_t kUndefined = 0xFFFFFFFF;
const QString kUnreadableFile = QStringLiteral("图像文件不能读取");
const QString kMissingFrame = QStringLiteral("文件不完整：此帧数据缺失");

// Where the pixel data lies in a file: one value, or the fragments of an encapsulated one.
struct PixelLocation {
    bool encapsulated = false;
    uint64_t offset = 0;  // native: the value
    uint64_t length = 0;
    struct Fragment {
        uint64_t offset;  // the fragment's value
        uint32_t length;
    };
    std::vector<Fragment> fragments;
    std::vector<uint32_t> offsetTable;  // the Basic Offset Table
    bool cut = false;              // the file ends inside the pixel data
    bool lastFragmentCut = false;  // ... inside the last fragment's value, kept as far as it goes
};

// Walks a file's elements without reading their values, to find the pixel data.
class ElementWalker {
public:
    ElementWalker(FILE* f, bool explicitVr) : f_(f), explicitVr_(explicitVr) {
        struct stat st;
        if (::fstat(::fileno(f), &st) == 0) size_ = uint64_t(st.st_size);
    }

    // The pixel data's place; its value or fragments always lie inside the file. A file that
    // ends inside the pixel data gives what it holds, marked cut.
    std::optional<PixelLocation> findPixelData() {
        if (!skipMetaHeader()) return std::nullopt;
        Header h;
        while (readHeader(h)) {
            if (h.group == 0x7FE0 && h.element == 0x0010) return pixelData(h);
            if (!skipValue(h)) return std::nullopt;
        }
        return std::nullopt;
    }

private:
    struct Header {
        uint16_t group = 0;
        uint16_t element = 0;
        uint32_t length = 0;
    };

    bool read(void* p, size_t n) { return std::fread(p, 1, n, f_) == n; }
    bool skip(uint64_t n) { return pos() + n <= size_ && fseeko(f_, off_t(n), SEEK_CUR) == 0; }
    uint64_t pos() { return uint64_t(ftello(f_)); }

    static bool longLength(const char vr[2]) {
        static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        for (const char* l : kLong)
            if (vr[0] == l[0] && vr[1] == l[1]) return true;
        return false;
    }

    bool readHeader(Header& h, bool explicitVr) {
        uint16_t tag[2];
        if (!read(tag, 4)) return false;
        h.group = tag[0];
        h.element = tag[1];
        if (h.group == 0xFFFE || !explicitVr) return read(&h.length, 4);
        char vr[2];
        if (!read(vr, 2)) return false;
        if (longLength(vr)) {
            uint16_t reserved;
            return read(&reserved, 2) && read(&h.length, 4);
        }
        uint16_t shortLength;
        if (!read(&shortLength, 2)) return false;
        h.length = shortLength;
        return true;
    }
    bool readHeader(Header& h) { return readHeader(h, explicitVr_); }

    // The preamble, "DICM" and the group 0002 elements (always explicit VR little endian).
    bool skipMetaHeader() {
        char magic[4];
        if (fseeko(f_, 128, SEEK_SET) != 0 || !read(magic, 4) || std::memcmp(magic, "DICM", 4) != 0) return false;
        for (;;) {
            const uint64_t start = pos();
            Header h;
            if (!readHeader(h, true)) return false;
            if (h.group != 0x0002) return fseeko(f_, off_t(start), SEEK_SET) == 0;
            if (h.length == kUndefined || !skip(h.length)) return false;
        }
    }

    bool skipValue(const Header& h) {
        if (h.length != kUndefined) return skip(h.length);
        // A sequence of undefined length: items up to the sequence delimiter.
        Header item;
        while (readHeader(item)) {
            if (item.group != 0xFFFE) return false;
            if (item.element == 0xE0DD) return true;
            if (item.element != 0xE000) return false;
            if (item.length != kUndefined) {
                if (!skip(item.length)) return false;
                continue;
            }
            Header e;
            for (;;) {
                if (!readHeader(e)) return false;
                if (e.group == 0xFFFE && e.element == 0xE00D) break;
                if (!skipValue(e)) return false;
            }
        }
        return false;
    }

    std::optional<PixelLocation> pixelData(const Header& h) {
        PixelLocation out;
        if (h.length != kUndefined) {
            // A value longer than the file holds what the file holds.
            out.offset = pos();
            out.length = std::min<uint64_t>(h.length, size_ > out.offset ? size_ - out.offset : 0);
            out.cut = out.length < h.length;
            return out;
        }
        out.encapsulated = true;
        // Reads end short only at the end of the file.
        Header item;
        if (!readHeader(item)) return cutShort(out);
        if (item.group != 0xFFFE || item.element != 0xE000 || item.length == kUndefined || item.length % 4 != 0)
            return std::nullopt;
        // An offset table longer than the rest of the file is not read, nor made room for.
        if (pos() + item.length > size_) return cutShort(out);
        out.offsetTable.resize(item.length / 4);
        if (item.length && !read(out.offsetTable.data(), item.length)) return std::nullopt;
        while (readHeader(item)) {
            if (item.group != 0xFFFE) return std::nullopt;
            if (item.element == 0xE0DD) return out;
            if (item.element != 0xE000 || item.length == kUndefined) return std::nullopt;
            const uint64_t at = pos();
            if (!skip(item.length)) {
                if (at > size_) return std::nullopt;
                out.fragments.push_back({at, uint32_t(size_ - at)});
                out.lastFragmentCut = true;
                return cutShort(out);
            }
            out.fragments.push_back({at, item.length});
        }
        return cutShort(out);
    }

    static PixelLocation cutShort(PixelLocation& out) {
        out.cut = true;
        return out;
    }

    FILE* f_;
    bool explicitVr_;
    uint64_t size_ = 0;
};

bool preadAll(int fd, void* buffer, size_t n, uint64_t offset) {
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, off_t(offset));
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

void setError(QString* error, const QString& why) {
    if (error) *error = why;
}

}  // namespace

// One file: its header, where its frames lie, and how to decode one. Frames that need DCMTK
// go to a helper process unless the reader runs in one.
class DicomFrames::Reader {
public:
    Reader(std::string path, bool inProcess) : path_(std::move(path)), inProcess_(inProcess) {}
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }

    // The frames the file holds: no more than its pixel data has room for; 1 when it
    // cannot be read (that frame then shows why).
    int frames() {
        std::call_once(opened_, [this] { open(); });
        return openError_.isEmpty() ? frames_ : 1;
    }

    // next: the frame of this file the caller decodes after this one, or -1.
    std::shared_ptr<const Frame> decode(int frame, QString* error, int next = -1) {
        std::call_once(opened_, [this] { open(); });
        if (!openError_.isEmpty()) {
            setError(error, openError_);
            return nullptr;
        }
        if (frame < 0 || frame >= frames_) {
            setError(error, QStringLiteral("帧号超出范围"));
            return nullptr;
        }
        if (frame >= wholeFrames_) {
            setError(error, kMissingFrame);
            return nullptr;
        }
        switch (kind_) {
            case Kind::Native: return decodeNative(frame, error);
            case Kind::Encapsulated: return decodeEncapsulated(frame, error, next);
            case Kind::Fallback: return decodeFallback(frame, error, next);
        }
        return nullptr;
    }

    // The same, its values written to `values` as a helper's answer carries them.
    bool decodeInto(int frame, uint8_t* values, size_t capacity, decoderprocess::FrameHead& head, QString* error) {
        std::call_once(opened_, [this] { open(); });
        if (openError_.isEmpty() && kind_ == Kind::Encapsulated && frame >= 0 && frame < wholeFrames_ &&
            frameWords() * 2 <= capacity) {
            // Straight into the answer.
            if (!decodeEncapsulatedInto(frame, reinterpret_cast<uint16_t*>(values), error)) return false;
            head = {columns_, rows_, 0, uint8_t(signed_), slope_, intercept_, frameWords(), 0, 0};
            return true;
        }
        const auto f = decode(frame, error);
        if (!f) return false;
        if (!decoderprocess::putFrame(*f, values, capacity, head)) {
            setError(error, QStringLiteral("帧大于文件头所说的大小"));
            return false;
        }
        return true;
    }

    // Whether frames of this file go to a helper.
    bool helperDecodes() {
        std::call_once(opened_, [this] { open(); });
        return openError_.isEmpty() && !inProcess_ &&
               (kind_ == Kind::Fallback || (kind_ == Kind::Encapsulated && !isLossless16()));
    }

    // Readies a helper for this file, unless `helpers` run already.
    void prepareHelper(int frame, int helpers) const {
        if (const int checked = helperNext(frame); checked >= 0)
            decoderprocess::prepare(path_, checked, answerBytes(), helpers);
    }

    // Whether the file at the path is still the one opened.
    bool unchanged() const {
        struct stat st {};
        return ::stat(path_.c_str(), &st) == 0 && st.st_dev == identity_.st_dev && st.st_ino == identity_.st_ino &&
               st.st_size == identity_.st_size && st.st_mtim.tv_sec == identity_.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == identity_.st_mtim.tv_nsec;
    }

private:
    enum class Kind { Native, Encapsulated, Fallback };

    void open() {
        registerDecoders();
        ::stat(path_.c_str(), &identity_);
        DcmFileFormat header;
        // Large values (the pixel data) stay on disk.
        const OFCondition status = loadAttributes(header, path_, 4096);
        if (status.bad()) {
            openError_ = fileOpenFailure(path_);
            if (openError_.isEmpty()) openError_ = dcmtkFailureText(status, kUnreadableFile);
            return;
        }
        DcmDataset* ds = header.getDataset();
        xfer_ = ds->getOriginalXfer();
        Uint16 samples = 1, rows = 0, columns = 0, allocated = 0, stored = 0, high = 0, representation = 0;
        ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
        ds->findAndGetUint16(DCM_Rows, rows);
        ds->findAndGetUint16(DCM_Columns, columns);
        ds->findAndGetUint16(DCM_BitsAllocated, allocated);
        ds->findAndGetUint16(DCM_BitsStored, stored);
        ds->findAndGetUint16(DCM_HighBit, high);
        ds->findAndGetUint16(DCM_PixelRepresentation, representation);
        OFString photometric;
        ds->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        Sint32 frames = 1;
        ds->findAndGetSint32(DCM_NumberOfFrames, frames);
        const int declared = std::max<Sint32>(1, frames);
        rows_ = rows;
        columns_ = columns;
        allocated_ = allocated;
        stored_ = stored;
        high_ = high;
        signed_ = representation == 1;
        photometric_ = photometric.c_str();
        shape_ = FrameShape{.columns = columns, .rows = rows, .samples = samples, .bitsAllocated = allocated};
        compression_ = compressionOf(xfer_);
        Float64 slope = 1, intercept = 0;
        if (ds->findAndGetFloat64(DCM_RescaleSlope, slope).good() && slope != 0) slope_ = slope;
        if (ds->findAndGetFloat64(DCM_RescaleIntercept, intercept).good()) intercept_ = intercept;

        const DcmXfer xfer(xfer_);
        const uint64_t frameBits = uint64_t(rows) * columns * samples * allocated;
        if (frameBits == 0) {
            openError_ = QStringLiteral("图像的行数、列数、位数或样本数无效");
            return;
        }
        // The frames are counted in the pixel data itself, never taken from the header alone.
        FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) {
            openError_ = fileOpenFailureText(errno);
            return;
        }
        const bool walkable = xfer.getByteOrder() == EBO_LittleEndian && xfer.getStreamCompression() == ESC_none;
        if (walkable) location_ = ElementWalker(f, xfer.isExplicitVR()).findPixelData();
        struct stat st {};
        const uint64_t fileSize = ::fstat(::fileno(f), &st) == 0 ? uint64_t(st.st_size) : 0;
        std::fclose(f);
        if (location_) {
            if (location_->encapsulated != xfer.isEncapsulated()) {
                openError_ = QStringLiteral("像素数据与传输语法不符");
                return;
            }
            if (!location_->encapsulated) {
                frames_ = int(std::min<uint64_t>(uint64_t(declared), location_->length * 8 / frameBits));
            } else if (mapFrames(declared)) {
                // A frame whose last fragment the file cuts short is not whole.
                if (location_->lastFragmentCut && !frameFragments_.empty() &&
                    frameFragments_.back().second == location_->fragments.size())
                    frameFragments_.pop_back();
                frames_ = int(frameFragments_.size());
            } else if (location_->cut) {
                frameFragments_.clear();
                frames_ = 0;
            } else {
                openError_ = QStringLiteral("无法确定像素数据中各帧的位置");
                return;
            }
            // A file cut short has one more frame, after its whole ones, that says so.
            wholeFrames_ = frames_;
            if (location_->cut && frames_ < declared) ++frames_;
        } else if (walkable) {
            openError_ = QStringLiteral("像素数据不完整");
            return;
        } else if (xfer.getStreamCompression() == ESC_none) {
            // Left to DCMTK (big endian): no more frames than the file has room for.
            frames_ = wholeFrames_ = int(std::min<uint64_t>(uint64_t(declared), fileSize * 8 / frameBits));
        } else {
            // A deflated dataset: DCMTK inflates it in the helper.
            frames_ = wholeFrames_ = declared;
        }
        if (frames_ < 1) {
            openError_ = QStringLiteral("像素数据不完整");
            return;
        }
        if (location_) {
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                openError_ = fileOpenFailureText(errno);
                return;
            }
        }
        const bool mono = samples == 1 && (photometric == "MONOCHROME1" || photometric == "MONOCHROME2");
        const bool plain = mono && (allocated == 8 || allocated == 16) && stored >= 1 && stored <= allocated &&
                           high + 1 >= stored && high < allocated && location_;
        // An 8-bit JPEG stream in 16-bit words would come back as bytes: DicomImage takes those.
        const bool narrowWords = xfer.isEncapsulated() && allocated == 16 && stored <= 8;
        kind_ = Kind::Fallback;
        if (plain && !narrowWords) kind_ = location_->encapsulated ? Kind::Encapsulated : Kind::Native;
    }

    size_t frameWords() const { return size_t(rows_) * size_t(columns_); }
    // The most a decoded frame of this file takes: RGB bytes or 32-bit values per pixel.
    uint64_t answerBytes() const { return uint64_t(frameWords()) * 4; }
    size_t frameBytes() const { return frameWords() * (allocated_ / 8); }

    // Which fragments make up each frame: one each, the offset table, or JPEG start markers;
    // never more frames than the header declares or the fragments allow.
    bool mapFrames(int declared) {
        const PixelLocation& p = *location_;
        const size_t n = p.fragments.size();
        if (n == 0) return false;
        frameFragments_.clear();
        if (n == size_t(declared)) {
            for (size_t i = 0; i < n; ++i) frameFragments_.push_back({i, i + 1});
            return true;
        }
        if (declared == 1) {
            frameFragments_.push_back({0, n});
            return true;
        }
        std::vector<size_t> starts;
        if (p.offsetTable.size() == size_t(declared)) {
            // Offsets count from the first fragment's item tag, 8 bytes before its value.
            const uint64_t base = p.fragments.front().offset - 8;
            for (uint32_t offset : p.offsetTable) {
                const auto it = std::find_if(p.fragments.begin(), p.fragments.end(),
                                             [&](const auto& f) { return f.offset - 8 - base == offset; });
                // In a file cut short the frames from the first one past its end are missing.
                if (it == p.fragments.end() && p.cut && offset > p.fragments.back().offset - 8 - base) break;
                if (it == p.fragments.end()) return false;
                starts.push_back(size_t(it - p.fragments.begin()));
            }
        } else if (compression_ == Compression::Jpeg || compression_ == Compression::JpegLs) {
            FILE* f = std::fopen(path_.c_str(), "rb");
            if (!f) return false;
            for (size_t i = 0; i < n && starts.size() < size_t(declared); ++i) {
                unsigned char marker[2] = {0, 0};
                if (p.fragments[i].length >= 2 && fseeko(f, off_t(p.fragments[i].offset), SEEK_SET) == 0 &&
                    std::fread(marker, 1, 2, f) == 2 && marker[0] == 0xFF && marker[1] == 0xD8)
                    starts.push_back(i);
                // A fragment cut before its marker is taken as a frame of its own, the whole
                // frame before it kept.
                else if (p.lastFragmentCut && i + 1 == n && i > 0)
                    starts.push_back(i);
            }
            std::fclose(f);
        } else {
            // One fragment per frame, as far as there are fragments.
            for (size_t i = 0; i < std::min(n, size_t(declared)); ++i) frameFragments_.push_back({i, i + 1});
            return true;
        }
        if (starts.empty() || starts.front() != 0) return false;
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : n;
            if (end <= starts[i]) return false;
            frameFragments_.push_back({starts[i], end});
        }
        return true;
    }

    std::shared_ptr<Frame> emptyFrame() const {
        auto out = std::make_shared<Frame>();
        out->width = columns_;
        out->height = rows_;
        out->isSigned = signed_;
        out->slope = slope_;
        out->intercept = intercept_;
        out->mono.resize(frameWords());
        return out;
    }

    // Stored words from the decoded sample buffer: the bits stored, with their sign.
    void takeSamples(const void* data, Frame& out) const { takeSamples(data, out.mono.data()); }
    void takeSamples(const void* data, uint16_t* dst) const {
        const size_t n = frameWords();
        if (allocated_ == 8) {
            const auto* src = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        } else if (data != dst) {
            std::memcpy(dst, data, n * 2);
        }
        const int shift = high_ + 1 - stored_;
        const uint32_t mask = stored_ >= 16 ? 0xFFFFu : ((1u << stored_) - 1);
        if (shift == 0 && mask == 0xFFFFu) return;
        if (allocated_ == 8 && shift == 0 && mask == 0xFFu && !signed_) return;
        if (shift == 0 && !signed_) {
            const auto m = uint16_t(mask);
            for (size_t i = 0; i < n; ++i) dst[i] &= m;
            return;
        }
        const uint32_t sign = 1u << (stored_ - 1);
        for (size_t i = 0; i < n; ++i) {
            uint32_t v = (uint32_t(dst[i]) >> shift) & mask;
            if (signed_ && (v & sign)) v |= ~mask;
            dst[i] = uint16_t(v);
        }
    }

    std::shared_ptr<const Frame> decodeNative(int frame, QString* error) const {
        auto out = emptyFrame();
        const uint64_t offset = location_->offset + uint64_t(frame) * frameBytes();
        void* target = allocated_ == 16 ? static_cast<void*>(out->mono.data()) : nullptr;
        std::vector<uint8_t> bytes;
        if (!target) {
            bytes.resize(frameBytes());
            target = bytes.data();
        }
        if (!preadAll(fd_, target, frameBytes(), offset)) {
            setError(error, QStringLiteral("像素数据不完整"));
            return nullptr;
        }
        takeSamples(target, *out);
        return out;
    }

    // The bytes of a frame's fragments, one after another.
    bool readFrameBytes(int frame, std::vector<uint8_t>& bytes) const {
        const auto [first, last] = frameFragments_[size_t(frame)];
        size_t total = 0;
        for (size_t i = first; i < last; ++i) total += location_->fragments[i].length;
        bytes.resize(total);
        size_t at = 0;
        for (size_t i = first; i < last; ++i) {
            const auto& fragment = location_->fragments[i];
            if (fragment.length && !preadAll(fd_, bytes.data() + at, fragment.length, fragment.offset)) return false;
            at += fragment.length;
        }
        return true;
    }

    // The frame's bytes, read and checked against its transfer syntax; why not otherwise.
    QString readChecked(int frame, std::vector<uint8_t>& stream) const {
        if (!readFrameBytes(frame, stream)) return QStringLiteral("像素数据不完整");
        const auto [first, last] = frameFragments_[size_t(frame)];
        return checkCompressedFrame(compression_, stream.data(), stream.size(), last - first, shape_);
    }

    // Frame `next` when a helper may start on it now: a frame a helper decodes, its bytes
    // checked; else -1.
    int helperNext(int next) const {
        if (inProcess_ || next < 0 || next >= wholeFrames_ || isLossless16()) return -1;
        if (location_ && location_->encapsulated) {
            thread_local std::vector<uint8_t> stream;
            if (!readChecked(next, stream).isEmpty()) return -1;
        }
        return next;
    }

    std::shared_ptr<const Frame> decodeEncapsulated(int frame, QString* error, int next) const {
        if (!inProcess_) {
            std::vector<uint8_t>& stream = threadStream();
            if (const QString why = readChecked(frame, stream); !why.isEmpty()) {
                setError(error, why);
                return nullptr;
            }
            // JPEG Lossless in 16-bit words: our own decoder here, the rest in a helper.
            if (isLossless16()) {
                auto out = emptyFrame();
                if (decodeLossless(stream, out->mono.data())) return out;
            }
            return decoderprocess::decode(path_, frame, helperNext(next), answerBytes(), error);
        }
        auto out = emptyFrame();
        if (!decodeEncapsulatedInto(frame, out->mono.data(), error)) return nullptr;
        return out;
    }

    // A frame's bytes, reused by each decoding thread so they cost no fresh pages.
    static std::vector<uint8_t>& threadStream() {
        thread_local std::vector<uint8_t> stream;
        return stream;
    }

    bool isLossless16() const {
        return allocated_ == 16 && (xfer_ == EXS_JPEGProcess14SV1 || xfer_ == EXS_JPEGProcess14);
    }

    bool decodeLossless(const std::vector<uint8_t>& stream, uint16_t* words) const {
        const LosslessJpegShape shape{.columns = columns_, .rows = rows_, .minPrecision = stored_, .maxPrecision = 16};
        if (!decodeLosslessJpeg(stream.data(), stream.size(), shape, words)) return false;
        takeSamples(words, words);
        return true;
    }

    // Frame `frame`, checked and decoded in this process into frameWords() stored words.
    bool decodeEncapsulatedInto(int frame, uint16_t* words, QString* error) const {
        std::vector<uint8_t>& stream = threadStream();
        if (const QString why = readChecked(frame, stream); !why.isEmpty()) {
            setError(error, why);
            return false;
        }
        // JPEG Lossless in 16-bit words: our own decoder, DCMTK for anything it leaves.
        if (isLossless16() && decodeLossless(stream, words)) return true;
        // The frame's bytes go into a dataset of our own, so threads share no DCMTK object.
        DcmDataset ds;
        ds.putAndInsertUint16(DCM_SamplesPerPixel, 1);
        ds.putAndInsertUint16(DCM_Rows, Uint16(rows_));
        ds.putAndInsertUint16(DCM_Columns, Uint16(columns_));
        ds.putAndInsertUint16(DCM_BitsAllocated, Uint16(allocated_));
        ds.putAndInsertUint16(DCM_BitsStored, Uint16(stored_));
        ds.putAndInsertUint16(DCM_HighBit, Uint16(high_));
        ds.putAndInsertUint16(DCM_PixelRepresentation, signed_ ? 1 : 0);
        ds.putAndInsertString(DCM_PhotometricInterpretation, photometric_.c_str());
        auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
        sequence->insert(new DcmPixelItem(DCM_PixelItemTag));  // empty offset table
        const auto [first, last] = frameFragments_[size_t(frame)];
        size_t at = 0;
        for (size_t i = first; i < last; ++i) {
            const uint32_t length = location_->fragments[i].length;
            auto* item = new DcmPixelItem(DCM_PixelItemTag);
            sequence->insert(item);
            if (item->putUint8Array(stream.data() + at, length).bad()) {
                delete sequence;
                setError(error, QStringLiteral("像素数据不完整"));
                return false;
            }
            at += length;
        }
        auto* pixelData = new DcmPixelData(DCM_PixelData);
        pixelData->putOriginalRepresentation(xfer_, nullptr, sequence);
        ds.insert(pixelData);
        thread_local std::vector<uint8_t> bytes;
        void* buffer = words;
        if (allocated_ == 8) {
            bytes.resize(frameBytes() + 1);
            buffer = bytes.data();
        }
        Uint32 startFragment = 0;
        OFString model;
        const OFCondition status = pixelData->getUncompressedFrame(
            &ds, 0, startFragment, buffer, Uint32(allocated_ == 8 ? bytes.size() & ~size_t(1) : frameBytes()), model);
        if (status.bad()) {
            setError(error, QStringLiteral("帧解码失败：") + dcmtkFailureText(status, QStringLiteral("图像数据不能解码")));
            return false;
        }
        takeSamples(buffer, words);
        return true;
    }

    // Anything else (colour, other depths or byte orders) goes through DicomImage, one frame
    // at a time and one thread at a time.
    std::shared_ptr<const Frame> decodeFallback(int frame, QString* error, int next) {
        if (location_ && location_->encapsulated) {
            if (const QString why = readChecked(frame, threadStream()); !why.isEmpty()) {
                setError(error, why);
                return nullptr;
            }
        }
        if (!inProcess_) return decoderprocess::decode(path_, frame, helperNext(next), answerBytes(), error);
        std::lock_guard lock(fallbackMutex_);
        if (!fileformat_) {
            fileformat_ = std::make_unique<DcmFileFormat>();
            // The pixel data stays in the file: DicomImage reads the frames it is asked for.
            const OFCondition status = loadAttributes(*fileformat_, path_, 4096);
            if (status.bad()) {
                fileformat_.reset();
                setError(error, dcmtkFailureText(status, kUnreadableFile));
                return nullptr;
            }
        }
        const unsigned long f = (unsigned long)frame;
        if (image_ && f == current_ + 1 && f < image_->getNumberOfFrames()) {
            if (!image_->processNextFrames(1)) {
                setError(error, QStringLiteral("帧解码失败"));
                return nullptr;
            }
            current_ = f;
        } else if (!(image_ && f == current_)) {
            image_ = std::make_unique<DicomImage>(fileformat_.get(), fileformat_->getDataset()->getOriginalXfer(),
                                                  CIF_UsePartialAccessToPixelData, f, 1);
            current_ = f;
            if (image_->getStatus() != EIS_Normal) {
                setError(error, QString::fromLatin1(DicomImage::getString(image_->getStatus())));
                image_.reset();
                return nullptr;
            }
        }
        return extract(*image_, error);
    }

    static std::shared_ptr<const Frame> extract(DicomImage& image, QString* error) {
        auto out = std::make_shared<Frame>();
        out->width = int(image.getWidth());
        out->height = int(image.getHeight());
        const size_t pixels = out->pixels();
        if (image.isMonochrome()) {
            const DiPixel* inter = image.getInterData();
            if (!inter || !inter->getData() || inter->getCount() < pixels) {
                setError(error, QStringLiteral("像素数据不完整"));
                return nullptr;
            }
            const void* data = inter->getData();
            auto words = [&](auto* src, bool isSigned) {
                out->isSigned = isSigned;
                out->mono.resize(pixels);
                for (size_t i = 0; i < pixels; ++i) out->mono[i] = uint16_t(src[i]);
            };
            auto wide = [&](auto* src) {
                out->wide.resize(pixels);
                for (size_t i = 0; i < pixels; ++i) out->wide[i] = int32_t(src[i]);
            };
            switch (inter->getRepresentation()) {
                case EPR_Uint8: words(static_cast<const Uint8*>(data), false); break;
                case EPR_Sint8: words(static_cast<const Sint8*>(data), true); break;
                case EPR_Uint16: words(static_cast<const Uint16*>(data), false); break;
                case EPR_Sint16: words(static_cast<const Sint16*>(data), true); break;
                case EPR_Uint32: wide(static_cast<const Uint32*>(data)); break;
                case EPR_Sint32: wide(static_cast<const Sint32*>(data)); break;
            }
            return out;
        }
        const void* rgb = image.getOutputData(8, 0, 0);
        if (!rgb) {
            setError(error, QString::fromLatin1(DicomImage::getString(image.getStatus())));
            return nullptr;
        }
        out->color = true;
        const auto* bytes = static_cast<const uint8_t*>(rgb);
        out->rgb.assign(bytes, bytes + pixels * 3);
        image.deleteOutputData();
        return out;
    }

    std::string path_;
    bool inProcess_ = false;
    std::once_flag opened_;
    QString openError_;
    Kind kind_ = Kind::Fallback;
    E_TransferSyntax xfer_ = EXS_Unknown;
    Compression compression_ = Compression::None;
    FrameShape shape_;
    int rows_ = 0, columns_ = 0, frames_ = 1, allocated_ = 0, stored_ = 0, high_ = 0;
    int wholeFrames_ = 1;  // the frames before the one that says the file is cut short
    bool signed_ = false;
    double slope_ = 1, intercept_ = 0;
    std::string photometric_;
    std::optional<PixelLocation> location_;
    std::vector<std::pair<size_t, size_t>> frameFragments_;
    int fd_ = -1;
    struct stat identity_ {};

    std::mutex fallbackMutex_;
    std::unique_ptr<DcmFileFormat> fileformat_;
    std::unique_ptr<DicomImage> image_;
    unsigned long current_ = 0;
};

DicomFrames::DicomFrames(std::vector<File> files) : files_(std::move(files)) {
    for (size_t i = 0; i < files_.size(); ++i) {
        firstFrames_.push_back(count_);
        readers_.push_back(std::make_unique<Reader>(files_[i].path, !decoderprocess::enabled()));
        // A multi-frame file counts the frames its pixel data holds.
        const int frames = files_[i].frames > 1 ? std::min(files_[i].frames, readers_.back()->frames()) : 1;
        count_ += std::min(frames, std::numeric_limits<int>::max() - count_);
    }
}

DicomFrames::~DicomFrames() = default;

std::shared_ptr<const Frame> DicomFrames::decode(int index, QString* error) const {
    if (index < 0 || index >= count()) {
        setError(error, QStringLiteral("帧号超出范围"));
        return nullptr;
    }
    const size_t file = fileOf(index);
    return readers_[file]->decode(index - firstFrames_[file], error);
}

size_t DicomFrames::fileOf(int index) const {
    return size_t(std::upper_bound(firstFrames_.begin(), firstFrames_.end(), index) - firstFrames_.begin()) - 1;
}

void DicomFrames::prepare(int index, int threads) const {
    if (!startsNext(index)) return;
    const size_t file = fileOf(index);
    readers_[file]->prepareHelper(index - firstFrames_[file], threads);
}

bool DicomFrames::startsNext(int index) const {
    return index >= 0 && index < count() && readers_[fileOf(index)]->helperDecodes();
}

std::shared_ptr<const Frame> DicomFrames::decodeBefore(int index, int next, QString* error) const {
    if (index < 0 || index >= count()) return decode(index, error);
    const size_t file = fileOf(index);
    const int end = file + 1 < firstFrames_.size() ? firstFrames_[file + 1] : count();
    const int inFile = next >= firstFrames_[file] && next < end ? next - firstFrames_[file] : -1;
    return readers_[file]->decode(index - firstFrames_[file], error, inFile);
}

QString fileOpenFailureText(int errnum) {
    return dialogs::systemErrorText(errnum) + QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(errnum));
}

QString fileOpenFailure(const std::string& path) {
    // Looked at before it is opened: opening a pipe would wait for its writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fileOpenFailureText(errno);
    if (S_ISDIR(st.st_mode)) return fileOpenFailureText(EISDIR);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("这不是普通文件");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileOpenFailureText(errno);
    ::close(fd);
    return {};
}

OFCondition loadAttributes(DcmFileFormat& file, const std::string& path, uint32_t maxReadLength) {
    const OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, maxReadLength);
    if (status.good() || !file.getDataset()->tagExists(DCM_PixelData)) return status;
    return EC_Normal;
}

QString dcmtkFailureText(const OFCondition& status, const QString& otherwise) {
    // Data that ends early or does not hold together, as in a cut file or frame.
    static const OFConditionConst* const kDamaged[] = {
        &EC_IllegalCall,       &EC_IllegalParameter,         &EC_InvalidStream,
        &EC_EndOfStream,       &EC_StreamNotifyClient,       &EC_CorruptedData,
        &EC_SequEnd,           &EC_ItemEnd,                  &EC_PutbackFailed,
        &EC_InvalidOffset,     &EC_TooManyBytesRequested,    &EC_InvalidBasicOffsetTable,
        &EC_ElemLengthLargerThanItem, &EC_SequDelimitationItemMissing, &EC_ItemDelimitationItemMissing,
        &EC_PrematureSequDelimitationItem, &EC_InvalidTag, &EC_InvalidVR,
        &EC_UnknownVR,         &EC_PixelDataExplLengthIllegal,
    };
    static const OFConditionConst* const kUnsupported[] = {
        &EC_RepresentationNotFound, &EC_CannotChangeRepresentation, &EC_UnsupportedEncoding,
        &EC_UnknownTransferSyntax,
    };
    QString reason = otherwise;
    for (const OFConditionConst* c : kDamaged)
        if (status == *c) reason = QStringLiteral("图像数据不完整或已损坏");
    for (const OFConditionConst* c : kUnsupported)
        if (status == *c) reason = QStringLiteral("不支持该图像的压缩方式");
    if (status == EC_MemoryExhausted) reason = QStringLiteral("内存不足");
    if (status == EC_FileMetaInfoHeaderMissing) reason = QStringLiteral("不是DICOM文件");
    return reason + QLatin1Char('\n') + QString::fromLocal8Bit(status.text());
}

namespace {

// The last few files asked for stay open, so the frames of a run follow one another; a file
// replaced under its name is opened again.
template <typename Decode>
auto withOpenFile(const std::string& path, Decode decode) {
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::unique_ptr<DicomFrames::Reader>>> open;
    std::lock_guard lock(mutex);
    auto it = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.first == path; });
    if (it != open.end() && !it->second->unchanged()) {
        open.erase(it);
        it = open.end();
    }
    if (it == open.end()) {
        if (open.size() >= 4) open.erase(open.begin());
        open.emplace_back(path, std::make_unique<DicomFrames::Reader>(path, true));
        it = open.end() - 1;
    }
    return decode(*it->second);
}

}  // namespace

std::shared_ptr<const Frame> decodeInProcess(const std::string& path, int frame, QString* error) {
    return withOpenFile(path, [&](DicomFrames::Reader& r) { return r.decode(frame, error); });
}

bool decodeInProcessInto(const std::string& path, int frame, uint8_t* values, size_t capacity,
                         decoderprocess::FrameHead& head, QString* error) {
    return withOpenFile(path, [&](DicomFrames::Reader& r) { return r.decodeInto(frame, values, capacity, head, error); });
}

}  // namespace dicomviewer
