#include "dicomviewer/LosslessJpeg.h"

#include <array>
#include <cstring>

namespace dicomviewer {

namespace {

// Marker codes (the byte after 0xFF).
constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDHT = 0xC4, kDRI = 0xDD, kSOF3 = 0xC3, kDNL = 0xDC,
                  kDHP = 0xDE, kEXP = 0xDF, kRST0 = 0xD0, kTEM = 0x01;

// Frames of other processes, arithmetic coding, hierarchical mode.
bool isUnhandledMarker(uint8_t m) {
    return (m >= 0xC0 && m <= 0xCF && m != kSOF3 && m != kDHT) || m == kDHP || m == kEXP || m == kDNL;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// A Huffman table as a DHT segment gives it.
struct TableSpec {
    bool defined = false;
    std::array<uint8_t, 17> counts{};  // codes of each length 1..16
    std::array<uint8_t, 256> symbols{};
};

// The first kLookupBits bits of the stream, looked up, give the code and, when they fit, the
// difference's extra bits too. Longer codes take the slow path.
constexpr int kLookupBits = 11;

// A lookup entry: bits 0-5 the bits to consume (a shift takes them as they are), 6-10 SSSS,
// bit 11 set when the entry holds the whole difference (bits 15 up, signed). 0: a code
// longer than the lookup, or none.
constexpr int32_t kConsumed = 63;
constexpr int32_t kWhole = 1 << 11;

constexpr int32_t entry(int consumed, int ssss, bool whole, int diff) {
    return int32_t(consumed | ssss << 6 | (whole ? kWhole : 0) | int32_t(uint32_t(diff) << 15));
}

// The difference coded by SSSS bits `v` (1 <= ssss <= 15).
inline int extend(int v, int ssss) { return v < (1 << (ssss - 1)) ? v - (1 << ssss) + 1 : v; }

struct HuffmanDecoder {
    std::array<int32_t, 1 << kLookupBits> lookup;
    std::array<int32_t, 17> maxCode;  // largest code of each length, -1 if none
    std::array<int32_t, 17> offset;   // index in symbols of a length's codes, less its first code
    std::array<uint8_t, 256> symbols;

    // False for lengths that do not make a prefix code, or an SSSS above 16.
    bool build(const TableSpec& spec) {
        lookup.fill(0);
        maxCode.fill(-1);
        offset.fill(0);
        int code = 0, k = 0;
        for (int length = 1; length <= 16; ++length) {
            offset[size_t(length)] = k - code;
            for (int i = 0; i < spec.counts[size_t(length)]; ++i, ++k, ++code) {
                const int ssss = spec.symbols[size_t(k)];
                if (ssss > 16 || code >= (1 << length)) return false;
                symbols[size_t(k)] = uint8_t(ssss);
                if (length <= kLookupBits) fill(code, length, ssss);
            }
            if (spec.counts[size_t(length)]) maxCode[size_t(length)] = code - 1;
            if (code >= (1 << length)) return false;  // no code may be all ones
            code <<= 1;
        }
        return true;
    }

private:
    void fill(int code, int length, int ssss) {
        const int free = kLookupBits - length;
        const int base = code << free;
        for (int j = 0; j < (1 << free); ++j) {
            int32_t e;
            if (ssss == 0)
                e = entry(length, 0, true, 0);
            else if (ssss == 16)
                e = entry(length, 16, true, 32768);
            else if (length + ssss <= kLookupBits)
                e = entry(length + ssss, ssss, true, extend((j >> (free - ssss)) & ((1 << ssss) - 1), ssss));
            else
                e = entry(length, ssss, false, 0);
            lookup[size_t(base + j)] = e;
        }
    }
};

// The entropy-coded bytes of one restart interval as bits: stuffed zero bytes dropped, and
// zero bits fed once a marker or the end of the data is reached (counted, so that a stream
// that runs short is caught at the end of the row in which it does).
struct BitReader {
    const uint8_t* p;
    const uint8_t* end;   // end of the data
    const uint8_t* stop;  // where reading stops: a marker, or the end
    uint64_t bits = 0;    // next bits, from the top
    int count = 0;        // valid bits in `bits`
    int64_t padding = 0;  // zero bytes fed beyond `stop`

    BitReader(const uint8_t* begin, const uint8_t* e) : p(begin), end(e), stop(e) {}

    [[gnu::always_inline]] void refill() {
        // Mostly eight bytes without 0xFF are ahead: take the whole bytes that fit at once. The
        // bits of a byte cut in two are read again later, with the same value.
        if (stop - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            word = __builtin_bswap64(word);
            const uint64_t inverse = ~word;
            if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
                bits |= word >> count;
                const int n = (63 - count) >> 3;
                p += n;
                count += 8 * n;
                return;
            }
        }
        while (count <= 56) {
            uint32_t byte = 0;
            if (p < stop) {
                byte = *p;
                if (byte != 0xFF) {
                    ++p;
                } else if (p + 1 < end && p[1] == 0x00) {
                    p += 2;
                } else {
                    stop = p;  // a marker (or the data ends on 0xFF)
                    byte = 0;
                    ++padding;
                }
            } else {
                ++padding;
            }
            bits |= uint64_t(byte) << (56 - count);
            count += 8;
        }
    }
    uint32_t peek(int n) const { return uint32_t(bits >> (64 - n)); }  // 1 <= n <= 32
    void skip(int n) {
        bits <<= n;
        count -= n;
    }
    // True when no bit beyond the data was used and what is left before `stop` is at most the
    // last byte's fill bits.
    bool endedCleanly() const { return !ranOut() && count - 8 * padding < 8; }
    // True when bits beyond the data were used: the data ran out.
    bool ranOut() const { return count < 8 * padding; }
    // Past the marker where reading stopped, with its fill bytes; its code, or -1 when the
    // data ends or no marker follows.
    int nextMarker() {
        if (p >= end || *p != 0xFF) return -1;
        while (p < end && *p == 0xFF) ++p;
        return p < end ? *p++ : -1;
    }
    void restart() {
        stop = end;
        bits = 0;
        count = 0;
        padding = 0;
    }
};

// Codes longer than the lookup, from the stream's next bits: the canonical decode, one length
// at a time. The code's length and its SSSS (length | ssss << 8), or 0 for no code.
[[gnu::noinline]] int slowDecode(uint64_t bits, const HuffmanDecoder& h) {
    for (int length = kLookupBits + 1; length <= 16; ++length) {
        const auto code = int32_t(bits >> (64 - length));
        if (code <= h.maxCode[size_t(length)])
            return length | h.symbols[size_t(h.offset[size_t(length)] + code)] << 8;
    }
    return 0;
}

// One difference; false for a code the table does not hold.
[[gnu::always_inline]] inline bool decodeDiff(BitReader& in, const HuffmanDecoder& h, int& diff) {
    // At most 16 + 15 bits per difference.
    if (in.count < 32) in.refill();
    const int32_t e = h.lookup[in.peek(kLookupBits)];
    if (e & kWhole) [[likely]] {
        in.skip(e & kConsumed);
        diff = e >> 15;
        return true;
    }
    int ssss;
    if (e != 0) {
        in.skip(e & kConsumed);
        ssss = (e >> 6) & 31;
    } else {
        const int code = slowDecode(in.bits, h);
        if (!code) return false;
        in.skip(code & 31);
        ssss = code >> 8;
        if (ssss == 0 || ssss == 16) {
            diff = ssss ? 32768 : 0;
            return true;
        }
    }
    diff = extend(int(in.peek(ssss)), ssss);
    in.skip(ssss);
    return true;
}

// One row: the first sample predicted by `first`, the others by the selection value
// (1 for the first row of the scan and of each restart interval). Samples are kept modulo
// 2^16, as the standard reconstructs them.
template <int Predictor>
bool decodeRow(BitReader& reader, const HuffmanDecoder& h, uint16_t* row, const uint16_t* above, int columns,
               int first) {
    BitReader in = reader;  // a copy the compiler keeps in registers
    int diff;
    if (!decodeDiff(in, h, diff)) return false;
    int ra = uint16_t(first + diff);
    row[0] = uint16_t(ra);
    for (int x = 1; x < columns; ++x) {
        if (!decodeDiff(in, h, diff)) return false;
        int prediction;
        if constexpr (Predictor == 1) {
            prediction = ra;
        } else {
            const int rb = above[x], rc = above[x - 1];
            if constexpr (Predictor == 2) prediction = rb;
            if constexpr (Predictor == 3) prediction = rc;
            if constexpr (Predictor == 4) prediction = ra + rb - rc;
            if constexpr (Predictor == 5) prediction = ra + ((rb - rc) >> 1);
            if constexpr (Predictor == 6) prediction = rb + ((ra - rc) >> 1);
            if constexpr (Predictor == 7) prediction = (ra + rb) >> 1;
        }
        ra = uint16_t(prediction + diff);
        row[x] = uint16_t(ra);
    }
    reader = in;
    return true;
}

using RowDecoder = bool (*)(BitReader&, const HuffmanDecoder&, uint16_t*, const uint16_t*, int, int);
constexpr RowDecoder kRowDecoders[8] = {nullptr,           decodeRow<1>, decodeRow<2>, decodeRow<3>,
                                        decodeRow<4>,      decodeRow<5>, decodeRow<6>, decodeRow<7>};

struct Scan {
    int precision = 0;
    int columns = 0;
    int rows = 0;
    int predictor = 0;
    int pointTransform = 0;
    int restartInterval = 0;  // samples, 0: none
};

// The entropy-coded data from `begin` to the end of the stream, then EOI (or nothing).
bool decodeScan(const uint8_t* begin, const uint8_t* end, const Scan& scan, const HuffmanDecoder& h, uint16_t* out) {
    if (scan.restartInterval % scan.columns != 0) return false;  // restarts inside a row
    const int rowsPerInterval = scan.restartInterval / scan.columns;
    const int initial = 1 << (scan.precision - scan.pointTransform - 1);
    const RowDecoder rowDecoder = kRowDecoders[scan.predictor];
    const auto columns = size_t(scan.columns);
    BitReader in(begin, end);
    int rowsLeft = rowsPerInterval;
    int restarts = 0;
    for (int y = 0; y < scan.rows; ++y) {
        bool firstRow = y == 0;
        if (rowsPerInterval && rowsLeft == 0) {
            if (!in.endedCleanly() || in.nextMarker() != kRST0 + (restarts & 7)) return false;
            in.restart();
            ++restarts;
            rowsLeft = rowsPerInterval;
            firstRow = true;
        }
        uint16_t* row = out + size_t(y) * columns;
        const bool ok = firstRow ? decodeRow<1>(in, h, row, row, scan.columns, initial)
                                 : rowDecoder(in, h, row, row - columns, scan.columns, row[-ptrdiff_t(columns)]);
        // No row is decoded from fill bits: the first that used them ends the stream.
        if (!ok || in.ranOut()) return false;
        --rowsLeft;
    }
    if (!in.endedCleanly()) return false;
    const int marker = in.nextMarker();
    if (marker != kEOI && !(marker == -1 && in.p == in.end)) return false;  // another scan, DNL, garbage
    if (scan.pointTransform) {
        const size_t n = columns * size_t(scan.rows);
        for (size_t i = 0; i < n; ++i) out[i] = uint16_t(out[i] << scan.pointTransform);
    }
    return true;
}

}  // namespace

bool decodeLosslessJpeg(const uint8_t* data, size_t size, const LosslessJpegShape& shape, uint16_t* out) {
    if (!data || !out || shape.columns <= 0 || shape.rows <= 0) return false;
    if (size < 4 || data[0] != 0xFF || data[1] != kSOI) return false;
    std::array<TableSpec, 4> tables;
    Scan scan;
    bool haveFrame = false;
    int component = -1;
    size_t pos = 2;
    for (;;) {
        if (pos >= size || data[pos] != 0xFF) return false;
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos >= size) return false;
        const uint8_t marker = data[pos++];
        if (marker == kTEM) continue;
        if (marker == kSOI || marker == kEOI || (marker >= kRST0 && marker <= kRST0 + 7) || marker == 0x00)
            return false;
        if (size - pos < 2) return false;
        const size_t length = be16(data + pos);
        if (length < 2 || length > size - pos) return false;
        const uint8_t* seg = data + pos + 2;
        const size_t n = length - 2;
        pos += length;
        if (isUnhandledMarker(marker)) return false;
        if (marker == kSOF3) {
            if (haveFrame || n != 9 || seg[5] != 1) return false;
            scan.precision = seg[0];
            scan.rows = int(be16(seg + 1));
            scan.columns = int(be16(seg + 3));
            component = seg[6];
            if (scan.precision < 2 || scan.precision > 16 || scan.precision < shape.minPrecision ||
                scan.precision > shape.maxPrecision || scan.rows != shape.rows || scan.columns != shape.columns)
                return false;
            haveFrame = true;
        } else if (marker == kDHT) {
            size_t i = 0;
            while (i < n) {
                const int tc = seg[i] >> 4, th = seg[i] & 15;
                if (tc > 1 || th > 3 || n - i < 17) return false;
                TableSpec spec;
                size_t total = 0;
                for (int l = 1; l <= 16; ++l) total += spec.counts[size_t(l)] = seg[i + size_t(l)];
                i += 17;
                if (total > 256 || n - i < total) return false;
                for (size_t s = 0; s < total; ++s) spec.symbols[s] = seg[i + s];
                i += total;
                spec.defined = true;
                if (tc == 0) tables[size_t(th)] = spec;
            }
        } else if (marker == kDRI) {
            if (n != 2) return false;
            scan.restartInterval = int(be16(seg));
        } else if (marker == kSOS) {
            if (!haveFrame || n != 6 || seg[0] != 1 || seg[1] != component) return false;
            const int table = seg[2] >> 4;
            scan.predictor = seg[3];
            scan.pointTransform = seg[5] & 15;
            if (table > 3 || !tables[size_t(table)].defined || scan.predictor < 1 || scan.predictor > 7 ||
                seg[4] != 0 || (seg[5] >> 4) != 0 || scan.pointTransform >= scan.precision)
                return false;
            HuffmanDecoder h;
            if (!h.build(tables[size_t(table)])) return false;
            return decodeScan(data + pos, data + size, scan, h, out);
        }
        // APPn, COM, DQT and the like: skipped.
    }
}

}  // namespace dicomviewer
