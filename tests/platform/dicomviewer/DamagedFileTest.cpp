// Received files made to hurt the viewer, a few hundred bytes each: each gives an error or a
// frame and never a hang or a crash, and what the viewer allocates follows the file's data,
// not its header. Also: a decode that does not end is abandoned, a wait for a frame ends,
// and a bad file among good ones of a series shows its message in its own place.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "DicomFixtures.h"
#include "PixelFragments.h"
#include "TestSupport.h"
#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/FrameCache.h"
#include "dicomviewer/FrameSource.h"
#include "dicomviewer/ImageDocument.h"

// The largest single request to operator new since the last reset, for this test program.
namespace {
// Replaces the program's global operator new to record the largest single request, then writes
// small DICOM files with wrong headers, fragments or lengths and opens them through the viewer's
// classes. Most suites are driven by case tables: a case writes its file into a temporary folder,
// the view opens it, and frame counts, messages or pixels are compared with what the case expects.
// largestRequest is shared by all threads and is reset after the fixture is written, so only the
// viewer's work is measured. The tests of cut files write a whole file first and then shorten it
// or a copy.
std::atomic<size_t> largestRequest{0};
// Keeps a maximum without a lock. A failed exchange reloads seen, so the loop ends either when n
// is stored or when a value at least as large is already there: with 100 stored and n = 300, if
// another thread stores 500 first, the retry sees 500 and stops. Relaxed order is enough because
// no other data depends on the number.
void noteRequest(size_t n) {
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {}
}
void* allocate(size_t n) {
    // Recorded before malloc, so a huge request counts even when it fails.
    noteRequest(n);
    // operator new must return a non-null pointer for size 0, while malloc(0) may return null;
    // hence one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// The plain, array and sized forms are replaced together, since memory from malloc has to go back
// through free. Code that calls malloc directly does not pass here.
void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace dicomviewer;
using dicomfixtures::Encoding;
using dicomfixtures::XaFile;

namespace {

using Bytes = std::vector<uint8_t>;

// The peak resident size of this process, which Linux reports in kilobytes. It is a high-water
// mark and never falls, so the difference of two readings shows only growth beyond the earlier
// peak.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes columns first, then rows, the reverse of the field order in XaFile: shape(16, 17) is 16
// wide and 17 high.
XaFile shape(int columns, int rows, int bits = 16, int frames = 1) {
    return XaFile{.rows = rows, .columns = columns, .frames = frames, .bits = bits};
}

// SOI and a lossless frame header (SOF3) for `columns` × `rows`, one component.
Bytes losslessHead(int columns, int rows, int precision = 16) {
    // The segment length 0x000B is 11: eight fixed bytes and three for the one component. Sizes
    // are big-endian, so 2048 becomes 0x08 0x00, and 65535 is the most the two bytes can hold.
    return {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, uint8_t(precision), uint8_t(rows >> 8), uint8_t(rows),
            uint8_t(columns >> 8), uint8_t(columns), 0x01, 0x01, 0x11, 0x00};
}

// SOI, a JPEG-LS frame header and a scan header, for `columns` × `rows`, one component.
Bytes jpegLsHead(int columns, int rows) {
    // The scan header's length is 8: two for itself, one for the component count, two for the
    // component and three parameter bytes. Those three end the result, and the point transform
    // case overwrites the last of them.
    return {0xFF, 0xD8, 0xFF, 0xF7, 0x00, 0x0B, 0x10, uint8_t(rows >> 8), uint8_t(rows), uint8_t(columns >> 8),
            uint8_t(columns), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
}

// The left operand is taken by value, so a copy is extended and the caller's bytes stay as they
// were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 64-byte RLE header with the given segment count and offsets, then `data`.
Bytes rle(uint32_t count, std::vector<uint32_t> offsets, const Bytes& data) {
    // The header is sixteen little-endian 32-bit words: the count, then the offsets. At most
    // fifteen offsets fit, as a sixteenth would be written at byte 64, past the header. The count
    // is not derived from the offsets, so a case can claim sixteen segments and give one. An
    // offset of 64 (0x40) points at the first byte of `data`.
    Bytes out(64, 0);
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(count >> (8 * i));
    for (size_t s = 0; s < offsets.size(); ++s)
        for (int i = 0; i < 4; ++i) out[4 + 4 * s + size_t(i)] = uint8_t(offsets[s] >> (8 * i));
    return out + data;
}

// Sets the length of the (empty) offset table, item 0, or of the first fragment after it, item 1,
// in the written file.
bool patchItemLength(const QString& path, int index, uint32_t length) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    // Pixel data (7FE0,0010) OB, then the offset table item, then the first fragment item.
    const QByteArray tag("\xE0\x7F\x10\x00OB", 6);
    // Searched from the end, so an earlier chance match of the same bytes is not taken while the
    // real tag follows it.
    const qsizetype at = bytes.lastIndexOf(tag);
    if (at < 0) return false;
    // The element header is 12 bytes: tag 4, VR 2, reserved 2, length 4. The empty offset table is
    // an item of 8 bytes, tag and zero length, so item 1 starts at 12 + 8 = 20 from the tag. This
    // holds only while the table is empty.
    const qsizetype item = at + 12 + 8 * index;
    // Checks that a whole item header lies at that place before anything is changed; another
    // layout gives false, and the test stops at its ASSERT.
    if (item + 8 > bytes.size() || bytes.mid(item, 4) != QByteArray("\xFE\xFF\x00\xE0", 4)) return false;
    // Lengths are little-endian here: 0x04000000 is written as 00 00 00 04.
    for (int i = 0; i < 4; ++i) bytes[item + 4 + i] = char(length >> (8 * i));
    // readAll left the position at the end, and without the seek the bytes would be appended. The
    // length is unchanged, so the write covers the old contents exactly.
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

struct DamagedCase {
    const char* name;
    // False means the fixture could not be written, which ends the test before the viewer is
    // tried.
    std::function<bool(const QString& path)> write;
    int mostFrames;    // frames the viewer may count at most
    bool shows;        // the first frame is shown
    const char* why;   // part of the message; empty: any message
};

// mostFrames matters only for a file that opens, and why only for one that is refused, so a row
// states both but the test uses one of them.
const DamagedCase kDamagedCases[] = {
    {.name = "temMarkerBeforeAnything",
     .write = [](const QString& p) {
         // The stream starts with FF 01, the TEM marker, where FF D8 (SOI) has to stand.
         return dicomfixtures::writeXaWithPixelData(p, shape(1, 1), EXS_JPEGProcess14SV1, {{0xFF, 0x01, 0, 0, 0, 0, 0, 0}});
     },
     .mostFrames = 1, .shows = false, .why = "SOI"},
    {.name = "rleOffsetsBeyondTheFragment",
     .write = [](const QString& p) {
         // The fragment is 64 + 4 = 68 bytes, yet the second segment is said to begin at
         // 0x40000000, one gibibyte in.
         return dicomfixtures::writeXaWithPixelData(p, shape(1, 1), EXS_RLELossless, {rle(2, {0x40, 0x40000000}, {0x00, 0x00, 0x00, 0x00})});
     },
     .mostFrames = 1, .shows = false, .why = "段偏移"},
    {.name = "rleSixteenSegments",
     .write = [](const QString& p) { return dicomfixtures::writeXaWithPixelData(p, shape(2, 2, 8), EXS_RLELossless, {rle(16, {64}, {3, 0})}); },
     .mostFrames = 1, .shows = false, .why = "段数"},
    {.name = "rleTwoFragmentsForOneFrame",
     .write = [](const QString& p) {
         // RLE keeps a frame in a single fragment, so the second fragment belongs to no frame.
         return dicomfixtures::writeXaWithPixelData(p, shape(2, 2, 8), EXS_RLELossless, {rle(1, {64}, {3, 0}), {0, 0}});
     },
     .mostFrames = 1, .shows = false, .why = "片段"},
    {.name = "sixteenMillionFramesInTwoBytes",
     .write = [](const QString& p) {
         // The header claims 16,777,215 frames. At one byte a frame, the two bytes present can
         // hold two, which is the limit in mostFrames.
         return dicomfixtures::writeXaWithPixelData(p, shape(1, 1, 8, (1 << 24) - 1), EXS_LittleEndianExplicit, {{7, 9}});
     },
     .mostFrames = 2, .shows = true, .why = ""},
    {.name = "sixteenMillionFramesInOneFragment",
     .write = [](const QString& p) {
         // The same frame count as above, but a single fragment cannot hold more than one frame.
         // It is only a frame header without a scan, so that frame does not decode either.
         return dicomfixtures::writeXaWithPixelData(p, shape(1, 1, 16, (1 << 24) - 1), EXS_JPEGProcess14SV1, {losslessHead(1, 1)});
     },
     .mostFrames = 1, .shows = false, .why = ""},
    {.name = "rowsAndColumnsBeyondTheData",
     .write = [](const QString& p) { return dicomfixtures::writeXaWithPixelData(p, shape(16384, 16384), EXS_LittleEndianExplicit, {{1, 2, 3, 4}}); },
     .mostFrames = 1, .shows = false, .why = "像素数据不完整"},
    {.name = "largestImageInAJpegStream",
     .write = [](const QString& p) {
         // 65535 × 65535 samples of two bytes would take about 8.6 GB, claimed by a stream of 17
         // bytes.
         return dicomfixtures::writeXaWithPixelData(p, shape(65535, 65535), EXS_JPEGProcess14SV1, {losslessHead(65535, 65535) + Bytes{0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "太大"},
    {.name = "losslessStreamTooShortForItsImage",
     .write = [](const QString& p) {
         // The image has 4,194,304 samples. Even at one bit each the scan would need 524,288
         // bytes; it has the two bytes 55 55 before the end marker.
         return dicomfixtures::writeXaWithPixelData(p, shape(2048, 2048), EXS_JPEGProcess14SV1,
                          {losslessHead(2048, 2048) + Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00,
                                                            0x55, 0x55, 0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "太少"},
    {.name = "jpegLsStreamTooShortForItsImage",
     .write = [](const QString& p) {
         // One byte of scan data, 0x12, stands for 16,777,216 pixels.
         return dicomfixtures::writeXaWithPixelData(p, shape(4096, 4096), EXS_JPEGLSLossless, {jpegLsHead(4096, 4096) + Bytes{0x12, 0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "太少"},
    {.name = "frameHeaderOfAnotherSize",
     .write = [](const QString& p) {
         // The dataset says 8 × 8 and the stream 16 columns by 8 rows. Bytes(40, 0x55) in
         // parentheses is forty bytes of 0x55; braces would make two bytes.
         return dicomfixtures::writeXaWithPixelData(p, shape(8, 8), EXS_JPEGProcess14SV1, {losslessHead(16, 8) + Bytes(40, 0x55)});
     },
     .mostFrames = 1, .shows = false, .why = "帧头"},
    {.name = "segmentRunningPastTheStream",
     .write = [](const QString& p) {
         // The FF E0 segment gives its length as 0x4000, 16384 bytes, and the stream ends two
         // bytes after the length field.
         return dicomfixtures::writeXaWithPixelData(p, shape(8, 8), EXS_JPEGProcess14SV1, {Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00, 0x00}});
     },
     .mostFrames = 1, .shows = false, .why = "标记"},
    // Found by FrameFuzz: each read past a buffer inside DCMTK.
    {.name = "losslessTableOfDifferencesBeyondSixteenBits",
     .write = [](const QString& p) {
         // A Huffman table segment of length 0x17 = 23: two for the length, one for the table id,
         // sixteen code counts and four symbols. There is one code each of 1, 2, 3 and 4 bits.
         Bytes table = {0xFF, 0xC4, 0x00, 0x17, 0x00, 1, 1, 1, 1};
         // Fills the counts up to sixteen with zeros; the symbols have to come after them.
         table.resize(table.size() + 12, 0);
         // In a lossless stream a symbol is the number of bits in a difference, at most 16. The
         // first one, 0x16, is 22 and gets the one-bit code 0, and the scan's 0x55 begins with a 0
         // bit, so the very first sample would use it.
         table = table + Bytes{0x16, 0x0A, 0x0C, 0x10};
         const Bytes scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
         return dicomfixtures::writeXaWithPixelData(p, shape(16, 17), EXS_JPEGProcess14SV1,
                          {losslessHead(16, 17) + table + scan + Bytes(40, 0x55) + Bytes{0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "码表"},
    {.name = "jpegLsScanWithoutItsEnd",
     .write = [](const QString& p) {
         // Sixteen bytes of scan data and no FF D9 after them, so nothing marks where the scan
         // ends.
         return dicomfixtures::writeXaWithPixelData(p, shape(8, 8), EXS_JPEGLSLossless, {jpegLsHead(8, 8) + Bytes(16, 0xC8)});
     },
     .mostFrames = 1, .shows = false, .why = "结束"},
    {.name = "jpegLsScanOfThreeComponentsOneByOne",
     .write = [](const QString& p) {
         // The frame header has length 17 = 8 + 3 × 3 and the scan header 12 = 6 + 2 × 3, for
         // three components. The last byte but one of the scan header is the interleave mode; 0
         // means not interleaved, which JPEG-LS allows only for a scan of one component.
         const Bytes stream = {0xFF, 0xD8, 0xFF, 0xF7, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x07, 0x03, 0x01, 0x11,
                               0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                               0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
         return dicomfixtures::writeXaWithPixelData(p, XaFile{.rows = 8, .columns = 7, .bits = 8, .colour = true}, EXS_JPEGLSLossless,
                          {stream + Bytes(24, 0x36) + Bytes{0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "标记"},
    {.name = "jpegLsPointTransformBeyondItsPrecision",
     .write = [](const QString& p) {
         Bytes stream = jpegLsHead(33, 4);
         // Replaces the final byte of the scan header, 0 in the other streams. It has to happen
         // before the scan data is appended, because the index counts from the end.
         stream[stream.size() - 1] = 0xFE;
         return dicomfixtures::writeXaWithPixelData(p, shape(33, 4), EXS_JPEGLSLossy, {stream + Bytes(40, 0x8E) + Bytes{0xFF, 0xD9}});
     },
     .mostFrames = 1, .shows = false, .why = "标记"},
    {.name = "fragmentLongerThanTheFile",
     .write = [](const QString& p) {
         // The file is written first and then patched in place. The fragment's length becomes
         // 0x7FFFFFF0, just under 2 GiB, in a file of less than 2 KB.
         return dicomfixtures::writeXaWithPixelData(p, shape(8, 8), EXS_JPEGProcess14SV1, {losslessHead(8, 8) + Bytes(40, 0x55)}) &&
                patchItemLength(p, 1, 0x7FFFFFF0);
     },
     .mostFrames = 1, .shows = false, .why = ""},
    {.name = "offsetTableLongerThanTheFile",
     .write = [](const QString& p) {
         // Item 0 is the offset table, whose length becomes 0x04000000, 64 MiB. Read as told, it
         // would swallow the fragment and run past the end of the file.
         return dicomfixtures::writeXaWithPixelData(p, shape(8, 8), EXS_JPEGProcess14SV1, {losslessHead(8, 8) + Bytes(40, 0x55)}) &&
                patchItemLength(p, 0, 0x04000000);
     },
     .mostFrames = 1, .shows = false, .why = "不完整"},
    // Controls: good files of the formats DCMTK decodes still show.
    {.name = "goodBaseline",
     .write = [](const QString& p) {
         return dicomfixtures::writeXa(p, XaFile{.frames = 2, .bits = 8, .encoding = Encoding::JpegBaseline});
     },
     .mostFrames = 2, .shows = true, .why = ""},
    {.name = "goodRle",
     .write = [](const QString& p) { return dicomfixtures::writeXa(p, XaFile{.frames = 2, .encoding = Encoding::Rle}); },
     .mostFrames = 2, .shows = true, .why = ""},
    {.name = "goodJpegLs",
     .write = [](const QString& p) { return dicomfixtures::writeXa(p, XaFile{.encoding = Encoding::JpegLs}); },
     .mostFrames = 1, .shows = true, .why = ""},
    {.name = "goodColourRle",
     .write = [](const QString& p) {
         return dicomfixtures::writeXa(p, XaFile{.colour = true, .encoding = Encoding::Rle});
     },
     .mostFrames = 1, .shows = true, .why = ""},
};

class DamagedFiles : public ::testing::TestWithParam<DamagedCase> {
protected:
    void SetUp() override { view.resize(64, 64); }
    // Members are destroyed in reverse order, so the view is gone before the folder it reads from.
    testsupport::TempDir dir;
    DicomView view;
};

TEST_P(DamagedFiles, GiveAnErrorOrAFrameAndAllocateWhatTheDataHolds) {
    const DamagedCase& c = GetParam();
    const QString path = dir.file(QStringLiteral("case.dcm"));
    ASSERT_TRUE(c.write(path));
    // Holds for the good files too. With the input this small, the memory limits below say
    // something about the header's claims rather than the data.
    EXPECT_LT(QFileInfo(path).size(), 2048);

    // Reset after the file is written, so the fixture's own buffers do not count.
    largestRequest = 0;
    const long rssBefore = peakRssKb();
    const bool opened = view.setFile(path);
    QString message = view.message();
    if (opened) {
        EXPECT_GE(view.frameCount(), 1);
        EXPECT_LE(view.frameCount(), c.mostFrames);
        // View frames count from 1. Each of the first three gives either a valid frame or a reason
        // for its failure, never neither.
        for (int k = 1; k <= std::min(view.frameCount(), 3); ++k) {
            const auto frame = view.displayedFrame(k);
            if (frame) {
                EXPECT_TRUE(frame->valid()) << k;
            } else {
                EXPECT_FALSE(view.document()->frameFailure(k).isEmpty()) << k;
            }
        }
        // Drawing is part of what is measured, also after a refused frame.
        view.renderView(QSize(64, 64));
    }
    // Both figures are read before the remaining checks, whose failure messages would allocate as
    // well.
    const size_t largest = largestRequest.load();
    const long rssGrowthKb = peakRssKb() - rssBefore;

    // The view is expected to refuse a file whose first frame cannot be shown, so opening and
    // showing are one flag.
    EXPECT_EQ(c.shows, opened) << message.toStdString();
    if (!opened) {
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.why))) << message.toStdString();
    }
    // Nothing near the size the header claims was asked for.
    EXPECT_LT(largest, size_t(4) << 20) << largest;
    // 64 MiB, as the figures are in kilobytes. This also sees touched memory that was not
    // requested through operator new.
    EXPECT_LT(rssGrowthKb, 64 * 1024);
}
INSTANTIATE_TEST_SUITE_P(, DamagedFiles, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DamagedFrame, ADecodeThatDoesNotEndIsAbandonedAndTheNextOneWorks) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("run.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(path, XaFile{.frames = 2, .bits = 8, .encoding = Encoding::JpegBaseline}));
    const std::string local = QFile::encodeName(path).toStdString();
    // The source is given the path and the frame count here, before the file at that path is
    // swapped.
    DicomFrames frames({{local, 2}});
    ASSERT_EQ(2, frames.count());
    // The file is replaced by a pipe nobody writes to: the helper opening it never returns.
    const std::string fifo = QFile::encodeName(dir.file(QStringLiteral("fifo"))).toStdString();
    // Opening a FIFO for reading blocks until some process opens it for writing. It is made under
    // another name because mkfifo fails on an existing path; the rename then puts it in place of
    // the DICOM file.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, std::rename(fifo.c_str(), local.c_str()));
    // The limit applies beyond this object, so the old value is kept and put back. Only EXPECT
    // checks stand between the two calls; an ASSERT there could return with 300 ms still set.
    const auto before = decoderprocess::timeLimit();
    decoderprocess::setTimeLimit(std::chrono::milliseconds(300));
    QString why;
    EXPECT_FALSE(frames.decode(0, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("已放弃"))) << why.toStdString();
    decoderprocess::setTimeLimit(before);
    // A new helper decodes the next file.
    const QString good = dir.file(QStringLiteral("good.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(good, XaFile{.bits = 8, .encoding = Encoding::JpegBaseline}));
    DicomFrames next({{QFile::encodeName(good).toStdString(), 1}});
    QString error;
    const auto frame = next.decode(0, &error);
    ASSERT_TRUE(frame) << error.toStdString();
    EXPECT_EQ(64u, frame->mono.size());
}

// Frame 0 decodes only once released.
class HeldSource : public FrameSource {
public:
    int count() const override { return 2; }
    // Reports that decoding has begun, then holds the calling thread while index is 0 and
    // release() has not been called; index 1 passes straight through. The wait gives up the mutex,
    // so waitStarted() and release() can take it meanwhile.
    std::shared_ptr<const Frame> decode(int index, QString*) const override {
        std::unique_lock lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || index != 0; });
        auto f = std::make_shared<Frame>();
        // The smallest frame there is, one pixel whose value is the index.
        f->width = f->height = 1;
        f->mono = {uint16_t(index)};
        return f;
    }
    void waitStarted() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }
    // released_ stays true, so a release that comes before the wait is not lost.
    void release() const {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Mutable because decode() is const in FrameSource and still has to lock and change the flags.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool started_ = false;
    mutable bool released_ = false;
};

TEST(DamagedFrame, AWaitForAFrameInAnotherThreadEnds) {
    auto source = std::make_shared<HeldSource>();
    FrameCache cache(source, {.frames = 2, .threads = 1, .wait = std::chrono::milliseconds(100)});
    cache.setCurrent(0);
    // Makes sure the cache's one thread is already inside decode(0), so that waitFrame meets a
    // frame in progress elsewhere and has to run out its 100 ms.
    source->waitStarted();
    QString why;
    EXPECT_FALSE(cache.waitFrame(0, &why));
    EXPECT_FALSE(why.isEmpty());
    // Lets the held thread leave decode before the cache and the source go out of scope. The
    // checks above do not return early, so this line is reached.
    source->release();
}

TEST(DamagedFrame, ABadFileAmongGoodOnesShowsItsMessageInItsPlace) {
    testsupport::TempDir dir;
    const auto grey = [](int, int, int) { return 128; };
    // The instance numbers 1 to 3 give the bad file the middle place. Opening a.dcm alone brings
    // in the other two from its folder.
    ASSERT_TRUE(dicomfixtures::writeXa(dir.file("a.dcm"), XaFile{.bits = 8, .pixel = grey, .instanceNumber = 1}));
    ASSERT_TRUE(dicomfixtures::writeXaWithPixelData(dir.file("b.dcm"), XaFile{.rows = 8, .columns = 8, .instanceNumber = 2}, EXS_JPEGProcess14SV1,
                          {{0xFF, 0x01, 0, 0, 0, 0, 0, 0}}));
    ASSERT_TRUE(dicomfixtures::writeXa(dir.file("c.dcm"), XaFile{.bits = 8, .pixel = grey, .instanceNumber = 3}));
    DicomView view;
    view.resize(160, 160);
    // Without the overlay text, coloured pixels can come only from the message.
    view.setOverlayText(false);
    ASSERT_TRUE(view.setFile(dir.file("a.dcm")));
    ASSERT_EQ(3, view.frameCount());
    // Frame 2 shows its message in the view's message colour; frames 1 and 3 their grey.
    const auto colouredPixels = [&](int frame) {
        view.setFrame(frame);
        const QImage image = view.renderView(QSize(160, 160));
        int coloured = 0;
        // The comparison is made first and adds 0 or 1 for each pixel. Grey 128 gives 128 - 128 =
        // 0 and is not counted; the message colour (255, 200, 80) gives 175 and is.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) coloured += qRed(image.pixel(x, y)) - qBlue(image.pixel(x, y)) > 60;
        return coloured;
    };
    EXPECT_EQ(0, colouredPixels(1));
    EXPECT_GT(colouredPixels(2), 20);
    EXPECT_TRUE(view.document()->frameFailure(2).contains(QStringLiteral("SOI")))
        << view.document()->frameFailure(2).toStdString();
    EXPECT_EQ(0, colouredPixels(3));
    ASSERT_TRUE(view.displayedFrame(3));
    EXPECT_EQ(128, view.displayedFrame(3)->mono[0]);
}

// The first fragment of a file's pixel data.
Bytes firstFragment(const QString& path) {
    DcmFileFormat file;
    // Each failure returns an empty vector, which the caller's size check turns into a test
    // failure.
    if (file.loadFile(QFile::encodeName(path).constData()).bad()) return {};
    DcmElement* element = nullptr;
    if (file.getDataset()->findAndGetElement(DCM_PixelData, element).bad()) return {};
    DcmPixelSequence* sequence = nullptr;
    // Asking for the syntax the file was read in gives the coded fragments as stored, with no
    // decoding.
    const E_TransferSyntax xfer = file.getDataset()->getOriginalXfer();
    if (static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
        return {};
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    // Item 0 of the sequence is the offset table, so the first fragment is item 1.
    if (sequence->getItem(item, 1).bad() || item->getUint8Array(bytes).bad()) return {};
    // The bytes belong to `file`, which is destroyed on return, so they are copied out.
    return Bytes(bytes, bytes + item->getLength());
}

// A frame cut short, as a transfer broken off leaves it, that DCMTK refuses: the message says
// why in Chinese, DCMTK's own text follows on a line of its own.
struct CutCase {
    const char* name;
    Encoding encoding;
    E_TransferSyntax xfer;
    int bits;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCuts[] = {
    {"baseline", Encoding::JpegBaseline, EXS_JPEGProcess1, 8},
    {"lossless8", Encoding::JpegLossless, EXS_JPEGProcess14SV1, 8},
};

class CutFrame : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFrame, SaysWhyInChinese) {
    const CutCase& c = GetParam();
    testsupport::TempDir dir;
    const XaFile header{.rows = 64, .columns = 64, .bits = c.bits, .encoding = c.encoding};
    ASSERT_TRUE(dicomfixtures::writeXa(dir.file("whole.dcm"), header));
    Bytes fragment = firstFragment(dir.file("whole.dcm"));
    ASSERT_GT(fragment.size(), 64u);
    // Keeps the first half: the headers at the start remain, the rest of the scan and its end
    // marker go.
    fragment.resize(fragment.size() / 2);
    XaFile cutHeader = header;
    // The fragment is already coded and c.xfer names its syntax, so the dataset itself asks for no
    // coding.
    cutHeader.encoding = Encoding::Native;
    ASSERT_TRUE(dicomfixtures::writeXaWithPixelData(dir.file("cut.dcm"), cutHeader, c.xfer, {fragment}));
    DicomView view;
    view.resize(64, 64);
    EXPECT_FALSE(view.setFile(dir.file("cut.dcm")));
    const QStringList lines = view.message().split(QLatin1Char('\n'));
    const QString mark = QStringLiteral("帧解码失败：");
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(mark); });
    // Has to come before `at` is used, since the end iterator cannot be dereferenced; the same
    // goes for at + 1 below.
    ASSERT_NE(lines.end(), at) << view.message().toStdString();
    const QString reason = at->section(mark, 1);
    EXPECT_FALSE(reason.isEmpty());
    // Only ASCII letters are refused. Digits and punctuation may stand in the Chinese reason.
    for (QChar ch : reason) EXPECT_FALSE(ch.isLetter() && ch.unicode() < 0x80) << view.message().toStdString();
    ASSERT_NE(lines.end(), at + 1) << "DCMTK's text on the next line";
    EXPECT_EQ("Illegal call, perhaps wrong parameters", (at + 1)->toStdString());
}

INSTANTIATE_TEST_SUITE_P(, CutFrame, ::testing::ValuesIn(kCuts), [](const auto& i) { return std::string(i.param.name); });

// Values no coder shrinks much, so the last frame of each file is longer than what is cut.
int noise(int f, int x, int y) {
    // The unsigned product wraps modulo 2^32, and the shift folds the high bits into the low
    // twelve that are kept. The result depends on the arguments alone and lies in 0 to 4095:
    // noise(0, 1, 0) is 0x9B1 ^ 0xC6E = 0x5DF = 1503.
    uint32_t h = uint32_t(f * 7919 + y * 331 + x) * 2654435761u;
    h ^= h >> 15;
    return int(h & 0xFFF);
}

// Frames of a file as the view shows them; a frame that cannot be shown is empty.
std::vector<std::shared_ptr<const Frame>> shownFrames(DicomView& view) {
    std::vector<std::shared_ptr<const Frame>> out;
    // Frames count from 1, so entry k - 1 holds frame k. Empty pointers are kept to preserve the
    // positions.
    for (int k = 1; k <= view.frameCount(); ++k) out.push_back(view.displayedFrame(k));
    return out;
}

// How many of a rendered view's pixels are in the message colour (no grey and no colour of
// the files here).
int messagePixels(DicomView& view) {
    const QImage image = view.renderView(QSize(160, 160));
    int coloured = 0;
    // Compares the exact colour, so the blended pixels at the edges of smoothed letters are not
    // counted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) coloured += image.pixel(x, y) == qRgb(255, 200, 80);
    return coloured;
}

// Works on the closed file by its path. `bytes` has to be positive: a negative value would
// lengthen the file.
bool cutShort(const QString& path, qint64 bytes) {
    QFile f(path);
    return f.resize(f.size() - bytes);
}

const QString kIncomplete = QStringLiteral("文件不完整");

// A multi-frame file whose last bytes never arrived: its whole frames show as in the whole
// file, and one frame after them says the file is incomplete.
struct CutFileCase {
    const char* name;
    XaFile file;
    // A value of 0 or less means the cut is worked out from the written file by
    // cutIntoLastItemHeader.
    qint64 cut;       // bytes taken off the end
    int wholeFrames;  // frames left whole
};
// A 32 × 32 frame of 16 bits is 2048 bytes, so taking 200 off eight frames damages only the last
// and leaves 7. The boundary case takes 2048 × 3 = 6144 bytes, exactly three frames, and leaves 5
// with no partial frame to give the cut away.
const CutFileCase kCutFiles[] = {
    {"native16", XaFile{.rows = 32, .columns = 32, .frames = 8, .pixel = noise}, 200, 7},
    {"native8", XaFile{.rows = 32, .columns = 32, .frames = 8, .bits = 8, .pixel = noise}, 200, 7},
    {"nativeColour", XaFile{.rows = 16, .columns = 16, .frames = 8, .colour = true, .pixel = noise}, 200, 7},
    {"nativeAtAFrameBoundary", XaFile{.rows = 32, .columns = 32, .frames = 8, .pixel = noise}, 32 * 32 * 2 * 3, 5},
    {"rle16", XaFile{.rows = 32, .columns = 32, .frames = 8, .pixel = noise, .encoding = Encoding::Rle}, 200, 7},
    {"rleColour", XaFile{.rows = 16, .columns = 16, .frames = 8, .colour = true, .pixel = noise, .encoding = Encoding::Rle}, 200, 7},
    {"jpegBaseline", XaFile{.rows = 32, .columns = 32, .frames = 8, .bits = 8, .pixel = noise, .encoding = Encoding::JpegBaseline}, 200, 7},
    {"jpegLossless16", XaFile{.rows = 32, .columns = 32, .frames = 8, .pixel = noise, .encoding = Encoding::JpegLossless}, 200, 7},
    {"jpegLs", XaFile{.rows = 32, .columns = 32, .frames = 8, .pixel = noise, .encoding = Encoding::JpegLs}, 200, 7},
    {"rleCutInAnItemHeader", XaFile{.rows = 32, .columns = 32, .frames = 3, .pixel = noise, .encoding = Encoding::Rle}, -1, 2},
};
void PrintTo(const CutFileCase& c, std::ostream* os) { *os << c.name; }

class CutFile : public ::testing::TestWithParam<CutFileCase> {
protected:
    void SetUp() override {
        view.resize(160, 160);
        view.setOverlayText(false);
    }
    testsupport::TempDir dir;
    DicomView view;
};

// The bytes to take off so the file ends inside the last fragment's item header.
qint64 cutIntoLastItemHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    // The little-endian item tag (FFFE,E000). The delimiter that closes the sequence is
    // (FFFE,E0DD) and does not match.
    const qsizetype item = bytes.lastIndexOf(QByteArray("\xFE\xFF\x00\xE0", 4));
    // Keeps the tag's four bytes and two of the length's four. With the item at 5000 in a file of
    // 7000 bytes, 7000 - 5006 = 1994 bytes go.
    return item < 0 ? 0 : bytes.size() - (item + 6);
}

TEST_P(CutFile, ShowsTheWholeFramesAndSaysTheRestIsMissing) {
    const CutFileCase& c = GetParam();
    // Folders of their own: each file is a series alone.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("whole")) && QDir(dir.path()).mkpath(QStringLiteral("cut")));
    const QString whole = dir.file(QStringLiteral("whole/a.dcm"));
    const QString path = dir.file(QStringLiteral("cut/a.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(whole, c.file));
    ASSERT_TRUE(QFile::copy(whole, path));
    ASSERT_TRUE(cutShort(path, c.cut > 0 ? c.cut : cutIntoLastItemHeader(path)));

    DicomView wholeView;
    ASSERT_TRUE(wholeView.setFile(whole)) << wholeView.message().toStdString();
    // The frames of the uncut copy are the reference, so lossy formats are compared after decoding
    // too.
    const auto expected = shownFrames(wholeView);
    ASSERT_EQ(size_t(c.file.frames), expected.size());

    ASSERT_TRUE(view.setFile(path)) << view.message().toStdString();
    // The file counts as opened; what is wrong is reported for the frame, not for the whole view.
    EXPECT_TRUE(view.message().isEmpty());
    // One extra frame stands for the whole gap, however many were lost: the boundary case loses
    // three of eight and counts 5 + 1 = 6.
    ASSERT_EQ(c.wholeFrames + 1, view.frameCount());
    for (int k = 1; k <= c.wholeFrames; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f) << k << " " << view.document()->frameFailure(k).toStdString();
        ASSERT_TRUE(expected[size_t(k - 1)]);
        // Both sample arrays are compared, so the same loop serves grey and colour files.
        EXPECT_EQ(expected[size_t(k - 1)]->mono, f->mono) << k;
        EXPECT_EQ(expected[size_t(k - 1)]->rgb, f->rgb) << k;
    }
    const int missing = c.wholeFrames + 1;
    EXPECT_FALSE(view.displayedFrame(missing));
    EXPECT_TRUE(view.document()->frameFailed(missing));
    EXPECT_TRUE(view.document()->frameFailure(missing).startsWith(kIncomplete))
        << view.document()->frameFailure(missing).toStdString();

    // Stepping onto the missing frame shows its message; past it the frames wrap to the first.
    view.setFrame(c.wholeFrames);
    EXPECT_EQ(0, messagePixels(view));
    // With 7 whole frames the steps go 7, 8, then 1, and back from 1 to 8. The message has to
    // appear on 8 and leave no pixel behind on 1.
    view.nextFrame();
    EXPECT_EQ(missing, view.frame());
    EXPECT_GT(messagePixels(view), 20);
    view.nextFrame();
    EXPECT_EQ(1, view.frame());
    EXPECT_EQ(0, messagePixels(view));
    view.previousFrame();
    EXPECT_EQ(missing, view.frame());
    EXPECT_GT(messagePixels(view), 20);
}
INSTANTIATE_TEST_SUITE_P(, CutFile, ::testing::ValuesIn(kCutFiles), [](const auto& i) { return std::string(i.param.name); });

// A cut file among the files of its series keeps its whole frames and its missing one,
// found in its folder or listed by the caller.
TEST(CutFileInASeries, KeepsItsFrames) {
    testsupport::TempDir dir;
    const QString first = dir.file(QStringLiteral("a.dcm"));
    const QString cut = dir.file(QStringLiteral("b.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(first, XaFile{.rows = 32, .columns = 32, .pixel = noise, .instanceNumber = 1}));
    ASSERT_TRUE(dicomfixtures::writeXa(cut, XaFile{.rows = 32, .columns = 32, .frames = 4, .pixel = noise,
                                                   .instanceNumber = 2, .encoding = Encoding::Rle}));
    ASSERT_TRUE(cutShort(cut, 200));
    DicomView view;
    view.resize(64, 64);
    ASSERT_TRUE(view.setFile(first)) << view.message().toStdString();
    // One frame from a.dcm, three whole ones from b.dcm and one for its gap: 1 + 3 + 1 = 5. The
    // failing frame is therefore number 5.
    EXPECT_EQ(5, view.frameCount());
    ASSERT_TRUE(view.setSeries({first, cut}, 0)) << view.message().toStdString();
    ASSERT_EQ(5, view.frameCount());
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(view.displayedFrame(k)) << k;
    EXPECT_FALSE(view.displayedFrame(5));
    EXPECT_TRUE(view.document()->frameFailure(5).startsWith(kIncomplete)) << view.document()->frameFailure(5).toStdString();
}

// A file of one frame cut short, and one cut before its pixel data, are refused as incomplete,
// not as a file of another kind.
struct CutEarlyCase {
    const char* name;
    Encoding encoding;
    qint64 keep;  // bytes kept; 0: all but the last 200
};
// With no whole frame before the cut there is nothing to show, so these files are refused
// outright. Keeping 300 bytes leaves the 128-byte preamble, the four-byte DICM mark and 168 bytes
// of elements.
const CutEarlyCase kCutEarly[] = {
    {"oneFrameNative", Encoding::Native, 0},
    {"oneFrameRle", Encoding::Rle, 0},
    {"inTheHeader", Encoding::Native, 300},
};
void PrintTo(const CutEarlyCase& c, std::ostream* os) { *os << c.name; }
class CutEarly : public ::testing::TestWithParam<CutEarlyCase> {};
TEST_P(CutEarly, IsRefusedAsIncomplete) {
    const CutEarlyCase& c = GetParam();
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("cut.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(path, XaFile{.rows = 32, .columns = 32, .pixel = noise, .encoding = c.encoding}));
    QFile f(path);
    ASSERT_TRUE(f.resize(c.keep ? c.keep : f.size() - 200));
    DicomView view;
    view.resize(64, 64);
    EXPECT_FALSE(view.setFile(path));
    // The two checks belong together: the message has to name the incompleteness and must not also
    // call the file one of an unknown kind.
    EXPECT_TRUE(view.message().contains(QStringLiteral("不完整"))) << view.message().toStdString();
    EXPECT_FALSE(view.message().contains(QStringLiteral("既不是"))) << view.message().toStdString();
}
INSTANTIATE_TEST_SUITE_P(, CutEarly, ::testing::ValuesIn(kCutEarly), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
