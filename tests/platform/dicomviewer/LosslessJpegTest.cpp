// Our lossless JPEG decoder against DCMTK's: every predictor, 8/12/16-bit precision, point
// transform, restart intervals and odd sizes decode word for word as DCMTK decodes the same
// stream; multi-frame files read through DicomFrames as their uncompressed twins; damaged and
// unsupported streams are refused without harm, and DCMTK still decodes what it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/mman.h>
#include <tuple>
#include <vector>

#include <QFile>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdijg12.h>
#include <dcmtk/dcmjpeg/djdijg16.h>
#include <dcmtk/dcmjpeg/djdijg8.h>
#include <dcmtk/dcmjpeg/djeijg12.h>
#include <dcmtk/dcmjpeg/djeijg16.h>
#include <dcmtk/dcmjpeg/djeijg8.h>

#include "DicomFixtures.h"
#include "PixelFragments.h"
#include "TestSupport.h"
#include "dicomviewer/FrameSource.h"
#include "dicomviewer/LosslessJpeg.h"

using namespace dicomviewer;
using dicomfixtures::Encoding;
using dicomfixtures::XaFile;

namespace {

using Stream = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// Gradients with noise, samples at 0 and at the maximum, and a jump of half the range in the
// first row (at 16 bits a difference of 32768).
Words makeSamples(int columns, int rows, int precision, uint32_t seed) {
    const int top = (1 << precision) - 1;
    std::mt19937 random(seed);
    const int spread = 1 << (precision / 2);
    Words out(size_t(columns) * size_t(rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int v = x * top / std::max(1, columns - 1) / 2 + y * top / std::max(1, rows - 1) / 3 +
                          int(random() % uint32_t(spread)) - spread / 2;
            out[size_t(y) * size_t(columns) + size_t(x)] = uint16_t(std::clamp(v, 0, top));
        }
    out[0] = uint16_t(top);
    if (out.size() > 3) {
        out[1] = 0;
        out[2] = uint16_t(1 << (precision - 1));
        out[out.size() / 2] = uint16_t(top);
        out.back() = 0;
    }
    return out;
}

const DJCodecParameter& codecParameters() {
    static const DJCodecParameter p(ECC_lossyYCbCr, EDC_photometricInterpretation, EUC_default, EPC_default);
    return p;
}

// DCMTK's lossless encoding of `samples` (interleaved when there are three per pixel).
Stream dcmtkEncode(const Words& samples, int columns, int rows, int precision, int predictor, int pointTransform,
                   int samplesPerPixel = 1) {
    Uint8* to = nullptr;
    Uint32 length = 0;
    OFCondition status = EC_IllegalParameter;
    const EP_Interpretation interpretation = samplesPerPixel == 3 ? EPI_RGB : EPI_Monochrome2;
    const auto c = Uint16(columns), r = Uint16(rows), n = Uint16(samplesPerPixel);
    Words words = samples;
    if (precision == 8) {
        std::vector<Uint8> bytes(samples.begin(), samples.end());
        DJCompressIJG8Bit encoder(codecParameters(), EJM_lossless, predictor, pointTransform);
        status = encoder.encode(c, r, interpretation, n, bytes.data(), to, length);
    } else if (precision == 12) {
        DJCompressIJG12Bit encoder(codecParameters(), EJM_lossless, predictor, pointTransform);
        status = encoder.encode(c, r, interpretation, n, words.data(), to, length);
    } else {
        DJCompressIJG16Bit encoder(codecParameters(), EJM_lossless, predictor, pointTransform);
        status = encoder.encode(c, r, interpretation, n, words.data(), to, length);
    }
    Stream out;
    if (status.good() && to) out.assign(to, to + length);
    delete[] to;
    return out;
}

// DCMTK's decoding of a one-component stream; empty when DCMTK refuses it.
Words dcmtkDecode(Stream stream, int columns, int rows, int precision) {
    Words out(size_t(columns) * size_t(rows));
    OFCondition status = EC_IllegalParameter;
    const auto size = Uint32(stream.size());
    if (precision <= 8) {
        std::vector<Uint8> bytes(out.size());
        DJDecompressIJG8Bit decoder(codecParameters(), OFFalse);
        status = decoder.init();
        if (status.good()) status = decoder.decode(stream.data(), size, bytes.data(), Uint32(bytes.size()), OFFalse);
        std::copy(bytes.begin(), bytes.end(), out.begin());
    } else if (precision <= 12) {
        DJDecompressIJG12Bit decoder(codecParameters(), OFFalse);
        status = decoder.init();
        if (status.good())
            status = decoder.decode(stream.data(), size, reinterpret_cast<Uint8*>(out.data()), Uint32(out.size() * 2),
                                    OFFalse);
    } else {
        DJDecompressIJG16Bit decoder(codecParameters(), OFFalse);
        status = decoder.init();
        if (status.good())
            status = decoder.decode(stream.data(), size, reinterpret_cast<Uint8*>(out.data()), Uint32(out.size() * 2),
                                    OFFalse);
    }
    return status.good() ? out : Words{};
}

// Our decoder into a buffer with guard words either side; empty when it refuses the stream.
// A write outside the frame fails the test.
Words ourDecode(const Stream& stream, const LosslessJpegShape& shape) {
    constexpr size_t kGuard = 64;
    constexpr uint16_t kPattern = 0xA5C3;
    const size_t n = size_t(shape.columns) * size_t(shape.rows);
    Words buffer(n + 2 * kGuard, kPattern);
    // The stream in a block of its own size, so a read past it is a read past the allocation.
    const auto bytes = std::make_unique<uint8_t[]>(std::max<size_t>(1, stream.size()));
    std::copy(stream.begin(), stream.end(), bytes.get());
    const bool ok = decodeLosslessJpeg(bytes.get(), stream.size(), shape, buffer.data() + kGuard);
    const auto guardsKept = [&](size_t from) {
        return std::all_of(buffer.begin() + ptrdiff_t(from), buffer.begin() + ptrdiff_t(from + kGuard),
                           [](uint16_t w) { return w == kPattern; });
    };
    EXPECT_TRUE(guardsKept(0) && guardsKept(kGuard + n)) << "written outside the frame";
    if (!ok) return {};
    return Words(buffer.begin() + kGuard, buffer.begin() + ptrdiff_t(kGuard + n));
}

LosslessJpegShape shapeOf(int columns, int rows, int precision) {
    return {.columns = columns, .rows = rows, .minPrecision = precision, .maxPrecision = precision};
}

// A lossless JPEG encoder of the tests' own, for what DCMTK's does not write: restart
// intervals (with fill bytes before each marker), a table selector other than 0 and codes up
// to 16 bits long.
class OwnEncoder {
public:
    struct Options {
        int predictor = 1;
        int pointTransform = 0;
        int restartInterval = 0;  // samples
    };

    static Stream encode(const Words& samples, int columns, int rows, int precision, const Options& o) {
        OwnEncoder e;
        e.out_ = {0xFF, 0xD8};
        std::vector<uint8_t> dht = {0x01};
        for (int length = 1; length <= 16; ++length)
            dht.push_back(uint8_t(std::count(std::begin(kLengths), std::end(kLengths), length)));
        dht.insert(dht.end(), std::begin(kOrder), std::end(kOrder));
        e.segment(0xC4, dht);
        e.segment(0xC3, {uint8_t(precision), uint8_t(rows >> 8), uint8_t(rows), uint8_t(columns >> 8),
                         uint8_t(columns), 1, 7, 0x11, 0});
        if (o.restartInterval) e.segment(0xDD, {uint8_t(o.restartInterval >> 8), uint8_t(o.restartInterval)});
        e.segment(0xDA, {1, 7, 0x10, uint8_t(o.predictor), 0, uint8_t(o.pointTransform)});
        e.codes();
        Words v(samples.size());
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(samples[i] >> o.pointTransform);
        const int initial = 1 << (precision - o.pointTransform - 1);
        int restarts = 0, intervalRow = 0;
        size_t intervalStart = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (o.restartInterval && i > 0 && i % size_t(o.restartInterval) == 0) {
                e.flush();
                e.out_.insert(e.out_.end(), {0xFF, 0xFF, uint8_t(0xD0 + (restarts++ & 7))});
                intervalStart = i;
                intervalRow = int(i / size_t(columns));
            }
            const int x = int(i % size_t(columns)), y = int(i / size_t(columns));
            const auto at = [&](int dx, int dy) { return int(v[size_t(y + dy) * size_t(columns) + size_t(x + dx)]); };
            int prediction;
            if (i == intervalStart) {
                prediction = initial;
            } else if (y == intervalRow) {
                prediction = at(-1, 0);
            } else if (x == 0) {
                prediction = at(0, -1);
            } else {
                const int ra = at(-1, 0), rb = at(0, -1), rc = at(-1, -1);
                const int predictions[8] = {0,           ra, rb, rc, ra + rb - rc, ra + ((rb - rc) >> 1),
                                            rb + ((ra - rc) >> 1), (ra + rb) >> 1};
                prediction = predictions[o.predictor];
            }
            int diff = (int(v[i]) - prediction) & 0xFFFF;
            if (diff > 32768) diff -= 65536;
            e.put(diff);
        }
        e.flush();
        e.out_.insert(e.out_.end(), {0xFF, 0xFF, 0xD9});
        return e.out_;
    }

private:
    // SSSS values by how often they come, and their code lengths: 2 to 16 bits.
    static constexpr uint8_t kOrder[17] = {5, 4, 6, 3, 7, 2, 8, 1, 0, 9, 10, 11, 12, 13, 14, 15, 16};
    static constexpr int kLengths[17] = {2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    void segment(uint8_t marker, const std::vector<uint8_t>& body) {
        const size_t length = body.size() + 2;
        out_.insert(out_.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
        out_.insert(out_.end(), body.begin(), body.end());
    }
    void codes() {
        int code = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int k = 0; k < 17; ++k)
                if (kLengths[k] == length) code_[kOrder[k]] = {code++, length};
            code <<= 1;
        }
    }
    void bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = (byte_ << 1) | ((value >> i) & 1);
            if (++filled_ == 8) {
                out_.push_back(uint8_t(byte_));
                if (byte_ == 0xFF) out_.push_back(0);
                byte_ = 0;
                filled_ = 0;
            }
        }
    }
    void put(int diff) {
        int ssss = 0;
        if (diff == 32768) {
            ssss = 16;
        } else {
            for (int a = std::abs(diff); a; a >>= 1) ++ssss;
        }
        bits(uint32_t(code_[ssss].first), code_[ssss].second);
        if (ssss > 0 && ssss < 16) bits(uint32_t(diff < 0 ? diff + (1 << ssss) - 1 : diff), ssss);
    }
    void flush() {
        while (filled_) bits(1, 1);
    }

    Stream out_;
    std::pair<int, int> code_[17];  // code, length
    uint32_t byte_ = 0;
    int filled_ = 0;
};

// Predictor x precision x point transform x restart interval (rows; 0: none), each on three
// sizes. Without restarts the stream is DCMTK's; with them our encoder's (DCMTK 3.6 writes
// none), with an interval of two rows so the last one is cut short.
using CaseParams = std::tuple<int, int, int, int>;
class Decode : public ::testing::TestWithParam<CaseParams> {};

TEST_P(Decode, MatchesDcmtkWordForWord) {
    const auto [predictor, precision, pointTransform, restartRows] = GetParam();
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 5}, {1023, 3}};
    for (const auto& [columns, rows] : sizes) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        const Words samples = makeSamples(columns, rows, precision, uint32_t(columns * 31 + predictor));
        const Stream stream =
            restartRows ? OwnEncoder::encode(samples, columns, rows, precision,
                                             {.predictor = predictor,
                                              .pointTransform = pointTransform,
                                              .restartInterval = restartRows * columns})
                        : dcmtkEncode(samples, columns, rows, precision, predictor, pointTransform);
        ASSERT_FALSE(stream.empty());
        const Words reference = dcmtkDecode(stream, columns, rows, precision);
        ASSERT_FALSE(reference.empty()) << "DCMTK cannot decode the stream";
        const Words ours = ourDecode(stream, shapeOf(columns, rows, precision));
        ASSERT_FALSE(ours.empty()) << "not decoded";
        EXPECT_EQ(reference, ours);
        // Both give back the samples, less what the point transform drops.
        Words expected = samples;
        for (uint16_t& w : expected) w = uint16_t((w >> pointTransform) << pointTransform);
        EXPECT_EQ(expected, ours);
    }
}
std::string caseName(const ::testing::TestParamInfo<CaseParams>& i) {
    const auto [predictor, precision, pointTransform, restartRows] = i.param;
    return "sv" + std::to_string(predictor) + "_bits" + std::to_string(precision) + "_pt" +
           std::to_string(pointTransform) +
           (restartRows ? "_restart" + std::to_string(restartRows) + "rows" : std::string("_norestart"));
}
INSTANTIATE_TEST_SUITE_P(, Decode,
                         ::testing::Combine(::testing::Range(1, 8), ::testing::Values(8, 12, 16),
                                            ::testing::Values(0, 2), ::testing::Values(0, 2)),
                         caseName);

TEST(DecodeMore, OtherPrecisionsAndARestartEveryRow) {
    for (const int precision : {2, 10, 15}) {
        SCOPED_TRACE(precision);
        const Words samples = makeSamples(13, 6, precision, 7);
        const Stream stream =
            OwnEncoder::encode(samples, 13, 6, precision, {.predictor = 4, .pointTransform = 1, .restartInterval = 13});
        Words expected = samples;
        for (uint16_t& w : expected) w = uint16_t((w >> 1) << 1);
        EXPECT_EQ(dcmtkDecode(stream, 13, 6, precision), expected);
        EXPECT_EQ(ourDecode(stream, shapeOf(13, 6, precision)), expected);
    }
}

// A 12-bit stream with restarts (three rows apart) and long codes, for damaging.
Stream sampleStream() {
    return OwnEncoder::encode(makeSamples(61, 17, 12, 3), 61, 17, 12,
                              {.predictor = 6, .pointTransform = 0, .restartInterval = 3 * 61});
}

struct RefusedCase {
    const char* name;
    LosslessJpegShape shape;
};
const RefusedCase kRefusedCases[] = {
    {.name = "wider", .shape = {.columns = 62, .rows = 17, .minPrecision = 12, .maxPrecision = 12}},
    {.name = "shorter", .shape = {.columns = 61, .rows = 16, .minPrecision = 12, .maxPrecision = 12}},
    {.name = "morePrecision", .shape = {.columns = 61, .rows = 17, .minPrecision = 13, .maxPrecision = 16}},
    {.name = "lessPrecision", .shape = {.columns = 61, .rows = 17, .minPrecision = 8, .maxPrecision = 11}},
};
class Refused : public ::testing::TestWithParam<RefusedCase> {};
TEST_P(Refused, AStreamOfAnotherShape) { EXPECT_TRUE(ourDecode(sampleStream(), GetParam().shape).empty()); }
INSTANTIATE_TEST_SUITE_P(, Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RefusedStream, ThreeComponents) {
    const Stream rgb = dcmtkEncode(makeSamples(8 * 3, 6, 8, 1), 8, 6, 8, 1, 0, 3);
    ASSERT_FALSE(rgb.empty());
    EXPECT_TRUE(ourDecode(rgb, shapeOf(8, 6, 8)).empty());
}

// The sample stream changed: its frame header's marker, or what follows the scan.
struct OtherStreamCase {
    const char* name;
    uint8_t frameMarker;
    std::vector<uint8_t> afterScan;
};
const OtherStreamCase kOtherStreamCases[] = {
    {.name = "arithmeticCoded", .frameMarker = 0xCB, .afterScan = {0xFF, 0xD9}},
    {.name = "baselineFrame", .frameMarker = 0xC0, .afterScan = {0xFF, 0xD9}},
    {.name = "hierarchicalFrame", .frameMarker = 0xC7, .afterScan = {0xFF, 0xD9}},
    {.name = "secondScan", .frameMarker = 0xC3, .afterScan = {0xFF, 0xDA, 0, 8, 1, 7, 0x10, 1, 0, 0, 0xFF, 0xD9}},
    {.name = "numberOfLines", .frameMarker = 0xC3, .afterScan = {0xFF, 0xDC, 0, 4, 0, 17, 0xFF, 0xD9}},
    {.name = "strayBytes", .frameMarker = 0xC3, .afterScan = {0x12, 0x34, 0xFF, 0xD9}},
};
class OtherStream : public ::testing::TestWithParam<OtherStreamCase> {};
TEST_P(OtherStream, IsRefused) {
    Stream stream = sampleStream();
    ASSERT_TRUE(ourDecode(stream, shapeOf(61, 17, 12)) == makeSamples(61, 17, 12, 3));
    const uint8_t sof3[] = {0xFF, 0xC3};
    const auto frame = std::search(stream.begin(), stream.end(), std::begin(sof3), std::end(sof3));
    ASSERT_NE(stream.end(), frame);
    frame[1] = GetParam().frameMarker;
    stream.resize(stream.size() - 3);  // FF FF D9
    stream.insert(stream.end(), GetParam().afterScan.begin(), GetParam().afterScan.end());
    EXPECT_TRUE(ourDecode(stream, shapeOf(61, 17, 12)).empty());
}
INSTANTIATE_TEST_SUITE_P(, OtherStream, ::testing::ValuesIn(kOtherStreamCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RefusedStream, RestartsInsideARow) {
    // The standard has restart intervals of whole rows here, and DCMTK refuses others too.
    const Words samples = makeSamples(10, 4, 12, 5);
    const Stream stream = OwnEncoder::encode(samples, 10, 4, 12, {.predictor = 1, .restartInterval = 15});
    EXPECT_TRUE(ourDecode(stream, shapeOf(10, 4, 12)).empty());
    EXPECT_TRUE(dcmtkDecode(stream, 10, 4, 12).empty());
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> counts;  // codes of lengths 1, 2, ...
};
const TableCase kTableCases[] = {
    {.name = "threeOneBitCodes", .counts = {3}},
    {.name = "fiveTwoBitCodes", .counts = {0, 5}},
    {.name = "allOnesCode", .counts = {1, 1, 2}},
    {.name = "overfullLongCodes", .counts = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
};
class BadTable : public ::testing::TestWithParam<TableCase> {};
TEST_P(BadTable, IsRefused) {
    // The stream's table rewritten with code lengths that make no prefix code.
    const Stream good = sampleStream();
    ASSERT_EQ(0xC4, good[3]);
    Stream stream(good.begin(), good.begin() + 4);
    std::vector<uint8_t> dht = {0x01};
    for (size_t l = 0; l < 16; ++l) dht.push_back(l < GetParam().counts.size() ? GetParam().counts[l] : 0);
    size_t total = 0;
    for (const uint8_t c : GetParam().counts) total += c;
    for (size_t i = 0; i < total; ++i) dht.push_back(uint8_t(i % 17));
    const size_t length = dht.size() + 2;
    stream.insert(stream.end(), {uint8_t(length >> 8), uint8_t(length)});
    stream.insert(stream.end(), dht.begin(), dht.end());
    const size_t oldEnd = 4 + (size_t(good[4]) << 8 | good[5]);
    stream.insert(stream.end(), good.begin() + ptrdiff_t(oldEnd), good.end());
    EXPECT_TRUE(ourDecode(stream, shapeOf(61, 17, 12)).empty());
}
INSTANTIATE_TEST_SUITE_P(, BadTable, ::testing::ValuesIn(kTableCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Damaged, EveryTruncationIsRefusedOrComplete) {
    const Stream full = sampleStream();
    const Words whole = ourDecode(full, shapeOf(61, 17, 12));
    ASSERT_FALSE(whole.empty());
    for (size_t length = 0; length < full.size(); ++length) {
        const Words got = ourDecode(Stream(full.begin(), full.begin() + ptrdiff_t(length)), shapeOf(61, 17, 12));
        // Only the end marker may go missing.
        if (!got.empty()) {
            EXPECT_EQ(whole, got) << length;
        }
        if (length + 3 < full.size()) {
            EXPECT_TRUE(got.empty()) << length;
        }
    }
}

TEST(Damaged, GarbledBytesStayInBounds) {
    const Stream full = sampleStream();
    const Stream dcmtk = dcmtkEncode(makeSamples(40, 9, 16, 9), 40, 9, 16, 7, 0);
    std::mt19937 random(42);
    for (const auto& [stream, shape] : {std::pair{full, shapeOf(61, 17, 12)}, std::pair{dcmtk, shapeOf(40, 9, 16)}}) {
        for (int round = 0; round < 1500; ++round) {
            Stream garbled = stream;
            const int changes = 1 + int(random() % 4);
            // A quarter of the changes go to the headers (the first 64 bytes).
            for (int k = 0; k < changes; ++k)
                garbled[random() % (random() % 4 ? garbled.size() : 64)] = uint8_t(random());
            // Also cut some short, wherever the damage is.
            if (round % 3 == 0) garbled.resize(random() % garbled.size());
            ourDecode(garbled, shape);
        }
    }
}

// A huge frame whose stream runs out of data: a few dozen bytes declaring up to 2^32 samples,
// with a one-bit code for a difference of 0, so that fill bits would decode as a flat image.
struct ShortStreamCase {
    const char* name;
    int columns;
    int rows;
    std::vector<uint8_t> data;  // the entropy-coded bytes
    bool endMarker;
};
void PrintTo(const ShortStreamCase& c, std::ostream* os) { *os << c.name; }
const ShortStreamCase kShortStreamCases[] = {
    {.name = "noData", .columns = 16384, .rows = 16384, .data = {}, .endMarker = true},
    {.name = "noDataNoEnd", .columns = 16384, .rows = 16384, .data = {}, .endMarker = false},
    {.name = "threeBytes", .columns = 16384, .rows = 16384, .data = {0x00, 0x00, 0x00}, .endMarker = true},
    {.name = "widestRows", .columns = 65535, .rows = 4097, .data = {0x00}, .endMarker = true},
    {.name = "largestFrame", .columns = 65535, .rows = 65535, .data = {}, .endMarker = false},
};

Stream shortStream(const ShortStreamCase& c) {
    const auto hi = [](int v) { return uint8_t(v >> 8); };
    const auto lo = [](int v) { return uint8_t(v); };
    Stream s = {0xFF, 0xD8,
                0xFF, 0xC3, 0, 11, 16, hi(c.rows), lo(c.rows), hi(c.columns), lo(c.columns), 1, 1, 0x11, 0,
                0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 0, 0};
    s.insert(s.end(), c.data.begin(), c.data.end());
    if (c.endMarker) s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

// The frame's words with only its first rows writable: the decoder may not go further.
class GuardedFrame {
public:
    GuardedFrame(int columns, int rows, int writableRows) {
        bytes_ = size_t(columns) * size_t(rows) * sizeof(uint16_t);
        memory_ = ::mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory_ == MAP_FAILED) return;
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t open = (size_t(columns) * size_t(writableRows) * sizeof(uint16_t) + page - 1) / page * page;
        ok_ = ::mprotect(memory_, std::min(open, bytes_), PROT_READ | PROT_WRITE) == 0;
    }
    ~GuardedFrame() {
        if (memory_ != MAP_FAILED) ::munmap(memory_, bytes_);
    }
    bool ok() const { return ok_; }
    uint16_t* words() const { return static_cast<uint16_t*>(memory_); }

private:
    size_t bytes_ = 0;
    void* memory_ = MAP_FAILED;
    bool ok_ = false;
};

class ShortStream : public ::testing::TestWithParam<ShortStreamCase> {};
TEST_P(ShortStream, IsRefusedWithinItsFirstRows) {
    const ShortStreamCase& c = GetParam();
    const Stream stream = shortStream(c);
    ASSERT_LT(stream.size(), 64u);
    // Two rows writable: a write beyond them (decoding on from fill bits) ends the test.
    const GuardedFrame frame(c.columns, c.rows, 2);
    ASSERT_TRUE(frame.ok());
    EXPECT_FALSE(decodeLosslessJpeg(stream.data(), stream.size(), shapeOf(c.columns, c.rows, 16), frame.words()));
}
INSTANTIATE_TEST_SUITE_P(, ShortStream, ::testing::ValuesIn(kShortStreamCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ShortStreamEnd, AWholeSmallFrameStillDecodes) {
    // The same stream with data for every sample of a 4 x 3 frame: twelve one-bit codes and the
    // last byte's fill bits. One byte less, and it is refused.
    const Stream stream = shortStream({.name = "", .columns = 4, .rows = 3, .data = {0x00, 0x0F}, .endMarker = true});
    EXPECT_EQ(Words(12, 0x8000), ourDecode(stream, shapeOf(4, 3, 16)));
    const Stream cut = shortStream({.name = "", .columns = 4, .rows = 3, .data = {0x00}, .endMarker = true});
    EXPECT_TRUE(ourDecode(cut, shapeOf(4, 3, 16)).empty());
}

// Files: the frames of a multi-frame file through DicomFrames, against the uncompressed file.
class Files : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    static std::vector<Words> framesOf(const QString& path, int count) {
        DicomFrames frames({{QFile::encodeName(path).toStdString(), count}});
        std::vector<Words> out;
        for (int i = 0; i < frames.count(); ++i) {
            QString error;
            const auto f = frames.decode(i, &error);
            out.push_back(f ? f->mono : Words{});
            EXPECT_TRUE(f) << error.toStdString();
        }
        return out;
    }

    // A file of the given streams, one fragment each, in transfer syntax `xfer`.
    bool writeStreams(const QString& path, int columns, int rows, int bitsStored, const std::vector<Stream>& streams,
                      E_TransferSyntax xfer) {
        XaFile header{.rows = rows, .columns = columns, .frames = int(streams.size()), .bitsStored = bitsStored};
        header.withPixelData = false;
        if (!dicomfixtures::writeXa(path, header)) return false;
        DcmFileFormat ff;
        if (ff.loadFile(QFile::encodeName(path).constData()).bad()) return false;
        dicomfixtures::putFragments(*ff.getDataset(), xfer, streams);
        return ff.saveFile(QFile::encodeName(path).constData(), xfer).good();
    }
};

struct FileCase {
    const char* name;
    Encoding encoding;
    int bitsStored;
    bool isSigned = false;
};
const FileCase kFileCases[] = {
    {.name = "sv1_12bits", .encoding = Encoding::JpegLossless, .bitsStored = 12},
    {.name = "sv1_16bits", .encoding = Encoding::JpegLossless, .bitsStored = 16},
    {.name = "sv1_16bitsSigned", .encoding = Encoding::JpegLossless, .bitsStored = 16, .isSigned = true},
    {.name = "process14_12bits", .encoding = Encoding::JpegLosslessProcess14, .bitsStored = 12},
    {.name = "process14_16bits", .encoding = Encoding::JpegLosslessProcess14, .bitsStored = 16},
};
class MultiFrame : public Files, public ::testing::WithParamInterface<FileCase> {};
TEST_P(MultiFrame, FramesMatchTheUncompressedFile) {
    const auto& c = GetParam();
    const int top = (1 << c.bitsStored) - 1;
    const int low = c.isSigned ? -(top + 1) / 2 : 0;
    const auto pixel = [&](int f, int x, int y) {
        const int v = (f * 977 + x * 131 + y * 71 + ((x * 7919 + y * 104729 + f * 31) % 97)) % (top + 1);
        return low + ((x == 3 && y == 2) ? top : (x == 4 && y == 2 ? 0 : v));
    };
    XaFile file{
        .rows = 20, .columns = 33, .frames = 4, .bitsStored = c.bitsStored, .isSigned = c.isSigned, .pixel = pixel};
    const QString raw = dir.file("raw.dcm"), jll = dir.file("jll.dcm");
    ASSERT_TRUE(dicomfixtures::writeXa(raw, file));
    file.encoding = c.encoding;
    ASSERT_TRUE(dicomfixtures::writeXa(jll, file));
    const auto want = framesOf(raw, 4);
    const auto got = framesOf(jll, 4);
    ASSERT_EQ(4u, got.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(want[i], got[i]) << "frame " << i;
    // ... and it is our decoder that reads them.
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(jll).constData()).good());
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    DcmPixelItem* item = nullptr;
    ASSERT_TRUE(ff.getDataset()->findAndGetElement(DCM_PixelData, element).good());
    auto* pixelData = static_cast<DcmPixelData*>(element);
    ASSERT_TRUE(pixelData->getEncapsulatedRepresentation(ff.getDataset()->getOriginalXfer(), nullptr, sequence).good());
    ASSERT_TRUE(sequence->getItem(item, 1).good());
    Uint8* bytes = nullptr;
    ASSERT_TRUE(item->getUint8Array(bytes).good());
    const Words first = ourDecode(Stream(bytes, bytes + item->getLength()),
                                  {.columns = 33, .rows = 20, .minPrecision = c.bitsStored, .maxPrecision = 16});
    EXPECT_EQ(want[0], first);
}
INSTANTIATE_TEST_SUITE_P(, MultiFrame, ::testing::ValuesIn(kFileCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Files, RestartIntervalsReadThroughDicomFrames) {
    std::vector<Stream> streams;
    std::vector<Words> samples;
    for (int f = 0; f < 3; ++f) {
        samples.push_back(makeSamples(64, 9, 12, uint32_t(f)));
        streams.push_back(OwnEncoder::encode(samples.back(), 64, 9, 12,
                                             {.predictor = 1 + 3 * f, .restartInterval = 2 * 64}));
    }
    const QString path = dir.file("restarts.dcm");
    ASSERT_TRUE(writeStreams(path, 64, 9, 12, streams, EXS_JPEGProcess14SV1));
    EXPECT_EQ(samples, framesOf(path, 3));
}

TEST_F(Files, AStreamWeRefuseStillDecodesThroughDcmtk) {
    // Stray bytes before the end marker: DCMTK skips them with a warning, we leave it to DCMTK.
    const Words samples = makeSamples(21, 8, 12, 11);
    Stream stream = dcmtkEncode(samples, 21, 8, 12, 1, 0);
    ASSERT_GE(stream.size(), 2u);
    while (stream.back() != 0xD9) stream.pop_back();
    stream.insert(stream.end() - 2, {0x12, 0x34, 0x56});
    ASSERT_TRUE(ourDecode(stream, shapeOf(21, 8, 12)).empty());
    ASSERT_EQ(samples, dcmtkDecode(stream, 21, 8, 12));
    const QString path = dir.file("stray.dcm");
    ASSERT_TRUE(writeStreams(path, 21, 8, 12, {stream}, EXS_JPEGProcess14SV1));
    EXPECT_EQ(std::vector<Words>{samples}, framesOf(path, 1));
}

TEST_F(Files, ColourLosslessStillDecodes) {
    const auto value = [](int f, int x, int y) { return 10 + f * 50 + x * 3 + y; };
    const QString path = dir.file("rgb.dcm");
    ASSERT_TRUE(dicomfixtures::writeXa(
        path, XaFile{
                  .rows = 6, .columns = 8, .frames = 2, .colour = true, .pixel = value, .encoding = Encoding::JpegLossless}));
    DicomFrames frames({{QFile::encodeName(path).toStdString(), 2}});
    for (int f = 0; f < 2; ++f) {
        QString error;
        const auto frame = frames.decode(f, &error);
        ASSERT_TRUE(frame) << error.toStdString();
        ASSERT_TRUE(frame->color);
        EXPECT_EQ(value(f, 5, 4), frame->rgb[(4 * 8 + 5) * 3]);
        EXPECT_EQ(value(f, 5, 4) + 2, frame->rgb[(4 * 8 + 5) * 3 + 2]);
    }
}

TEST_F(Files, DamagedFramesGiveAnErrorOrAFrame) {
    const Stream full = sampleStream();
    std::vector<Stream> streams = {Stream(full.begin(), full.begin() + ptrdiff_t(full.size() / 2)), full, full};
    for (size_t i = full.size() / 3; i < full.size() / 3 + 40; ++i) streams[1][i] ^= 0x5A;
    streams[2].resize(30);  // headers only
    const QString path = dir.file("damaged.dcm");
    ASSERT_TRUE(writeStreams(path, 61, 17, 12, streams, EXS_JPEGProcess14SV1));
    DicomFrames frames({{QFile::encodeName(path).toStdString(), 3}});
    for (int f = 0; f < 3; ++f) {
        QString error;
        const auto frame = frames.decode(f, &error);
        if (frame) {
            EXPECT_EQ(size_t(61 * 17), frame->mono.size()) << f;
        } else {
            EXPECT_FALSE(error.isEmpty()) << f;
        }
    }
}

}  // namespace
