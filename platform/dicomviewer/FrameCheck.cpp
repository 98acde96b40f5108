#include "dicomviewer/FrameCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dicomviewer {

namespace {

const QString kNoSoi = QStringLiteral("帧数据不是 JPEG 流（缺少 SOI）");
const QString kLayout = QStringLiteral("JPEG 流的标记结构错误");
const QString kFrameHeader = QStringLiteral("JPEG 帧头与图像的行数、列数、位数或样本数不符");
const QString kUnsupported = QStringLiteral("不支持的 JPEG 编码方式");
const QString kNoScan = QStringLiteral("JPEG 流中没有图像数据");
const QString kTooShort = QStringLiteral("帧数据太少，与图像的大小不符");
const QString kTooLarge = QStringLiteral("图像太大");
const QString kTables = QStringLiteral("JPEG 流的码表错误");
const QString kNoEnd = QStringLiteral("JPEG-LS 流没有结束标记");

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Walks a JPEG or JPEG-LS stream marker by marker: SOI, segments whose lengths stay inside
// the stream, one frame header matching the image, scans only after it, EOI or the end.
class JpegWalk {
public:
    JpegWalk(const uint8_t* data, size_t size, const FrameShape& shape, bool jpegLs)
        : d_(data), n_(size), shape_(shape), ls_(jpegLs) {}

    QString check() {
        if (n_ < 4 || d_[0] != 0xFF || d_[1] != 0xD8) return kNoSoi;
        size_t pos = 2;
        for (;;) {
            // A stream may end without EOI, except JPEG-LS: its decoder then reads past the end.
            if (pos >= n_) return scans_ == 0 ? kNoScan : ls_ ? kNoEnd : QString();
            if (d_[pos] != 0xFF) return kLayout;
            // Fill bytes before a marker are allowed once the frame header is known.
            while (frame_ && pos + 1 < n_ && d_[pos + 1] == 0xFF) ++pos;
            if (pos + 1 >= n_) return scans_ == 0 ? kNoScan : ls_ ? kNoEnd : QString();
            const uint8_t m = d_[pos + 1];
            pos += 2;
            if (m == 0xD9) return scans_ > 0 ? QString() : kNoScan;
            // Standalone markers (TEM, RSTn, a second SOI) belong nowhere outside a scan.
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD8) || m == 0x00 || m == 0xFF) return kLayout;
            if (pos + 2 > n_) return kLayout;
            const size_t length = be16(d_ + pos);
            if (length < 2 || pos + length > n_) return kLayout;
            const uint8_t* body = d_ + pos + 2;
            const size_t bodyLength = length - 2;
            pos += length;
            if (isFrameHeader(m)) {
                if (const QString why = frameHeader(m, body, bodyLength); !why.isEmpty()) return why;
            } else if (m == 0xDA) {
                if (const QString why = scanHeader(body, bodyLength); !why.isEmpty()) return why;
                pos = skipScanData(pos);
                ++scans_;
            } else if (m == 0xC4 && !ls_) {
                if (const QString why = huffmanTables(body, bodyLength); !why.isEmpty()) return why;
            } else if (m == 0xDC) {  // DNL: only after a scan
                if (scans_ == 0) return kLayout;
            } else if (m == 0xDE || m == 0xDF) {  // hierarchical
                return kUnsupported;
            } else if (!isTableOrMisc(m)) {
                return kLayout;
            }
        }
    }

private:
    bool isFrameHeader(uint8_t m) const {
        if (ls_) return m == 0xF7 || (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC);
        return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    }
    bool isTableOrMisc(uint8_t m) const {
        if (m == 0xC4 || m == 0xDB || m == 0xDD || m == 0xCC || m == 0xFE) return true;  // DHT DQT DRI DAC COM
        if (m >= 0xE0 && m <= 0xEF) return true;                                         // APPn
        if (ls_ && m == 0xF8) return true;                                               // LSE
        return false;
    }

    QString frameHeader(uint8_t m, const uint8_t* b, size_t length) {
        if (frame_) return kLayout;
        frame_ = true;
        if (length < 6) return kLayout;
        const int precision = b[0];
        const int lines = be16(b + 1);
        const int columns = be16(b + 3);
        const int components = b[5];
        if (length != 6 + size_t(components) * 3) return kLayout;
        if (ls_ ? m != 0xF7 : !(m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC3)) return kUnsupported;
        bool precisionOk = false;
        if (ls_ || m == 0xC3) precisionOk = precision >= 2 && precision <= 16;
        else if (m == 0xC0) precisionOk = precision == 8;
        else precisionOk = precision == 8 || precision == 12;
        if (!precisionOk || precision > shape_.bitsAllocated) return kFrameHeader;
        if (columns != shape_.columns || (lines != shape_.rows && lines != 0)) return kFrameHeader;
        if (components != shape_.samples) return kFrameHeader;
        for (int c = 0; c < components; ++c) {
            const uint8_t* spec = b + 6 + 3 * c;
            const int h = spec[1] >> 4, v = spec[1] & 15;
            if (h < 1 || h > 4 || v < 1 || v > 4 || (!ls_ && spec[2] > 3)) return kFrameHeader;
            for (int e = 0; e < c; ++e)
                if (b[6 + 3 * e] == spec[0]) return kFrameHeader;
        }
        precision_ = precision;
        componentIds_.clear();
        for (int c = 0; c < components; ++c) componentIds_.push_back(b[6 + 3 * c]);
        dct_ = !ls_ && m != 0xC3;
        return {};
    }

    QString scanHeader(const uint8_t* b, size_t length) const {
        if (!frame_) return kLayout;
        if (length < 1) return kLayout;
        const int components = b[0];
        if (components < 1 || components > 4 || length != 4 + size_t(components) * 2) return kLayout;
        for (int c = 0; c < components; ++c) {
            if (std::find(componentIds_.begin(), componentIds_.end(), b[1 + 2 * c]) == componentIds_.end())
                return kLayout;
            // Table selectors name one of four tables (JPEG-LS: a parameter set or none).
            if (!ls_ && ((b[2 + 2 * c] >> 4) > 3 || (b[2 + 2 * c] & 15) > 3)) return kTables;
        }
        const uint8_t* tail = b + 1 + 2 * components;
        // JPEG-LS: interleave mode 0 codes one component per scan, 1 and 2 all of them.
        if (ls_) {
            const size_t wanted = tail[1] == 0 ? 1 : componentIds_.size();
            // The last byte holds a point transform below the precision, its high half 0.
            const bool transformOk = (tail[2] >> 4) == 0 && (tail[2] & 15) < precision_;
            return tail[1] > 2 || size_t(components) != wanted || !transformOk ? kLayout : QString();
        }
        // Huffman DC (lossless: difference) categories index tables of 16 or 17 entries.
        if (maxDcSymbol_ > (dct_ ? 15 : 16)) return kTables;
        if (!dct_ && (tail[0] < 1 || tail[0] > 7)) return kLayout;  // predictor
        return {};
    }

    // DHT: class 0 or 1, table 0 to 3, counts and symbols inside the segment.
    QString huffmanTables(const uint8_t* b, size_t length) {
        size_t at = 0;
        while (at < length) {
            if (at + 17 > length) return kTables;
            const int tableClass = b[at] >> 4, id = b[at] & 15;
            if (tableClass > 1 || id > 3) return kTables;
            size_t count = 0;
            for (int i = 1; i <= 16; ++i) count += b[at + size_t(i)];
            if (count > 256 || at + 17 + count > length) return kTables;
            if (tableClass == 0)
                for (size_t i = 0; i < count; ++i) maxDcSymbol_ = std::max<int>(maxDcSymbol_, b[at + 17 + i]);
            at += 17 + count;
        }
        return {};
    }

    // The entropy-coded bytes after a scan header: up to the next marker that is not a
    // restart. In JPEG an FF is followed by 00 inside the data; in JPEG-LS by a byte below 80.
    size_t skipScanData(size_t pos) const {
        while (pos < n_) {
            const void* ff = std::memchr(d_ + pos, 0xFF, n_ - pos);
            if (!ff) return n_;
            pos = size_t(static_cast<const uint8_t*>(ff) - d_);
            if (pos + 1 >= n_) return n_;
            const uint8_t next = d_[pos + 1];
            const bool data = ls_ ? next < 0x80 : next == 0x00;
            if (data || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
                continue;
            }
            if (next == 0xFF) {
                ++pos;
                continue;
            }
            return pos;
        }
        return n_;
    }

    const uint8_t* d_;
    size_t n_;
    FrameShape shape_;
    bool ls_;
    bool frame_ = false;
    bool dct_ = false;
    int scans_ = 0;
    int maxDcSymbol_ = 0;
    int precision_ = 0;
    std::vector<uint8_t> componentIds_;

public:
    bool dct() const { return dct_; }
};

// Whether the stream is long enough for the image it claims: the least any coder of the kind
// needs is one bit per sample (lossless JPEG), per 8×8 block (DCT), or per line (JPEG-LS).
bool longEnough(const FrameShape& s, size_t size, bool lossless, bool dct) {
    const uint64_t bits = uint64_t(size) * 8;
    const uint64_t pixels = uint64_t(s.columns) * uint64_t(s.rows);
    if (lossless) return bits >= pixels * uint64_t(s.samples);
    if (dct) return bits >= uint64_t((s.columns + 7) / 8) * uint64_t((s.rows + 7) / 8);
    return bits >= uint64_t(s.rows);
}

QString checkRle(const uint8_t* d, size_t size, size_t fragments, const FrameShape& s) {
    if (fragments != 1) return QStringLiteral("RLE 帧必须恰好占一个片段");
    if (size < 64) return QStringLiteral("RLE 帧头不完整");
    const uint32_t segments = le32(d);
    if (segments < 1 || segments > 15) return QStringLiteral("RLE 帧头的段数错误");
    if (segments != uint32_t(s.samples * (s.bitsAllocated / 8)))
        return QStringLiteral("RLE 帧的段数与图像不符");
    const uint64_t segmentBytes = uint64_t(s.columns) * uint64_t(s.rows);
    uint64_t previous = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const uint64_t offset = le32(d + 4 + 4 * i);
        if ((i == 0 && offset != 64) || (i > 0 && offset <= previous) || offset >= size)
            return QStringLiteral("RLE 帧头的段偏移错误");
        previous = offset;
    }
    // A segment's two bytes give at most 128: each must be long enough for its plane.
    for (uint32_t i = 0; i < segments; ++i) {
        const uint64_t start = le32(d + 4 + 4 * i);
        const uint64_t end = i + 1 < segments ? le32(d + 8 + 4 * i) : size;
        if ((end - start) * 64 < segmentBytes) return kTooShort;
    }
    return {};
}

}  // namespace

Compression compressionOf(E_TransferSyntax xfer) {
    switch (xfer) {
        case EXS_JPEGProcess1:
        case EXS_JPEGProcess2_4:
        case EXS_JPEGProcess3_5:
        case EXS_JPEGProcess6_8:
        case EXS_JPEGProcess7_9:
        case EXS_JPEGProcess10_12:
        case EXS_JPEGProcess11_13:
        case EXS_JPEGProcess14:
        case EXS_JPEGProcess15:
        case EXS_JPEGProcess16_18:
        case EXS_JPEGProcess17_19:
        case EXS_JPEGProcess20_22:
        case EXS_JPEGProcess21_23:
        case EXS_JPEGProcess24_26:
        case EXS_JPEGProcess25_27:
        case EXS_JPEGProcess28:
        case EXS_JPEGProcess29:
        case EXS_JPEGProcess14SV1: return Compression::Jpeg;
        case EXS_JPEGLSLossless:
        case EXS_JPEGLSLossy: return Compression::JpegLs;
        case EXS_RLELossless: return Compression::Rle;
        default: return DcmXfer(xfer).isEncapsulated() ? Compression::Other : Compression::None;
    }
}

uint64_t decodedFrameBytes(const FrameShape& s) {
    return uint64_t(s.columns) * uint64_t(s.rows) * uint64_t(s.samples) * uint64_t((s.bitsAllocated + 7) / 8);
}

QString checkCompressedFrame(Compression compression, const uint8_t* data, size_t size, size_t fragments,
                             const FrameShape& shape) {
    if (shape.columns < 1 || shape.rows < 1 || shape.samples < 1 || shape.samples > 4 ||
        (shape.bitsAllocated != 8 && shape.bitsAllocated != 16))
        return QStringLiteral("图像的行数、列数、位数或样本数无效");
    if (decodedFrameBytes(shape) > kMaxFrameBytes) return kTooLarge;
    switch (compression) {
        case Compression::Jpeg:
        case Compression::JpegLs: {
            const bool ls = compression == Compression::JpegLs;
            JpegWalk walk(data, size, shape, ls);
            if (const QString why = walk.check(); !why.isEmpty()) return why;
            if (!longEnough(shape, size, !ls && !walk.dct(), walk.dct())) return kTooShort;
            return {};
        }
        case Compression::Rle: return checkRle(data, size, fragments, shape);
        case Compression::None:
        case Compression::Other: return {};
    }
    return {};
}

}  // namespace dicomviewer
