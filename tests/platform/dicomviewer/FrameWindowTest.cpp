// The bounded frame window: its limit and eviction, decoding that never blocks the caller,
// stepping both ways past the window, a series of multi-frame files, and the viewer's tools
// on a real-size run (1024x1024, 12 bits, 300 frames) made once for this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>

#include "DicomFixtures.h"
#include "TestSupport.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/FrameCache.h"
#include "dicomviewer/ImageDocument.h"

using namespace dicomviewer;
using dicomfixtures::XaFile;

namespace {

// Frames of one pixel holding their own index; decoding waits while the gate is shut.
class GatedSource : public FrameSource {
public:
    explicit GatedSource(int count, bool open = true) : count_(count), open_(open) {}
    int count() const override { return count_; }
    std::shared_ptr<const Frame> decode(int index, QString*) const override {
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [&] { return open_; });
        ++decodes_;
        auto f = std::make_shared<Frame>();
        f->width = 1;
        f->height = 1;
        f->mono = {uint16_t(index)};
        return f;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        gate_.notify_all();
    }
    int decodes() const {
        std::lock_guard lock(mutex_);
        return decodes_;
    }

private:
    int count_;
    mutable std::mutex mutex_;
    mutable std::condition_variable gate_;
    bool open_;
    mutable int decodes_ = 0;
};

template <typename F>
bool waitUntil(F&& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::set<int> decodedSet(const FrameCache& c) {
    const auto d = c.decoded();
    return {d.begin(), d.end()};
}

struct WindowCase {
    const char* name;
    int current;
    int direction;
    std::set<int> want;  // a window of 6: five ahead (the current one first), one behind
};
const WindowCase kWindowCases[] = {
    {.name = "forward", .current = 10, .direction = 1, .want = {9, 10, 11, 12, 13, 14}},
    {.name = "backward", .current = 50, .direction = -1, .want = {46, 47, 48, 49, 50, 51}},
    {.name = "forwardPastTheEnd", .current = 97, .direction = 1, .want = {96, 97, 98, 99, 0, 1}},
    {.name = "backwardPastTheStart", .current = 1, .direction = -1, .want = {97, 98, 99, 0, 1, 2}},
};
class Window : public ::testing::TestWithParam<WindowCase> {};
TEST_P(Window, KeepsItsLimitAroundTheCurrentFrame) {
    FrameCache cache(std::make_shared<GatedSource>(100), {.frames = 6, .threads = 2});
    cache.setCurrent(GetParam().current, GetParam().direction);
    ASSERT_TRUE(waitUntil([&] { return cache.idle(); }));
    EXPECT_EQ(GetParam().want, decodedSet(cache));
}
INSTANTIATE_TEST_SUITE_P(, Window, ::testing::ValuesIn(kWindowCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FrameWindow, MovingOnEvictsTheFurthestFramesOnly) {
    FrameCache cache(std::make_shared<GatedSource>(100), {.frames = 6, .threads = 2});
    cache.setCurrent(10, 1);
    ASSERT_TRUE(waitUntil([&] { return cache.idle(); }));
    // Two steps on: 9 and 10 are furthest and go; 11 to 14 stay.
    cache.setCurrent(12, 1);
    ASSERT_TRUE(waitUntil([&] { return cache.idle(); }));
    EXPECT_EQ((std::set<int>{11, 12, 13, 14, 15, 16}), decodedSet(cache));
    for (int k = 12; k < 80; ++k) {
        cache.setCurrent(k, 1);
        EXPECT_LE(cache.decoded().size(), 6u);
    }
    ASSERT_TRUE(waitUntil([&] { return cache.idle(); }));
    EXPECT_EQ((std::set<int>{78, 79, 80, 81, 82, 83}), decodedSet(cache));
    EXPECT_EQ(79, cache.frame(79)->at(0, 0));
}

TEST(FrameWindow, AFrameNotDecodedNeverBlocksTheCaller) {
    auto source = std::make_shared<GatedSource>(50, false);
    FrameCache cache(source, {.frames = 4, .threads = 2});
    std::atomic<int> arrived{-1};
    cache.setReadyCallback([&](int index) {
        if (index == 20) arrived = index;
    });
    cache.setCurrent(0, 1);
    // Every decode is held at the gate: asking returns at once, without a frame.
    auto asked = std::async(std::launch::async, [&] {
        cache.setCurrent(20, 1);
        return std::make_pair(cache.frame(20), cache.frame(0));
    });
    ASSERT_EQ(std::future_status::ready, asked.wait_for(std::chrono::seconds(5)));
    const auto [twenty, zero] = asked.get();
    EXPECT_FALSE(twenty);
    EXPECT_FALSE(zero);
    EXPECT_EQ(0, source->decodes());
    // Once decoding goes on, the frame arrives and its arrival is told.
    source->open();
    ASSERT_TRUE(waitUntil([&] { return cache.frame(20) != nullptr; }));
    EXPECT_EQ(20, cache.frame(20)->at(0, 0));
    ASSERT_TRUE(waitUntil([&] { return arrived == 20; }));
}

class ViewWindow : public ::testing::Test {
protected:
    QString make(const QString& name, const XaFile& file) {
        const QString path = dir.file(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(dicomfixtures::writeXa(path, file)) << name.toStdString();
        return path;
    }
    // Waits until the view paints the current frame, then checks it is the right one.
    void expectShows(DicomView& view, int k, int value) {
        ASSERT_TRUE(waitUntil([&] { return view.shownFrame() == view.frame(); })) << k;
        ASSERT_EQ(k, view.frame());
        const QImage image = view.renderView();
        EXPECT_EQ(windowByte(value, view.window()), qGray(image.pixel(40, 40))) << "frame " << k;
    }
    testsupport::TempDir dir;
};

TEST_F(ViewWindow, SteppingBothWaysPastTheWindowShowsEveryFrameInOrder) {
    constexpr int kFrames = 40;
    const QString path = make("run.dcm", XaFile{.rows = 16, .columns = 16, .frames = kFrames,
                                                .pixel = [](int f, int, int) { return f * 10; },
                                                .window = std::make_pair(200.0, 400.0)});
    DicomView view;
    view.resize(80, 80);
    view.setOverlayText(false);
    // Six decoded frames and three drawn ones at most.
    view.setLimits({.decoded = {.frames = 6, .threads = 2}, .drawnBytes = 3 * 16 * 16 * 4});
    ASSERT_TRUE(view.setFile(path));
    for (int step = 1; step <= kFrames + 5; ++step) {
        view.nextFrame();
        const int k = step % kFrames + 1;
        expectShows(view, k, (k - 1) * 10);
        EXPECT_LE(view.document()->cache()->decoded().size(), 6u);
        EXPECT_LE(view.drawnFrames().size(), 3u);
        for (int kept : view.drawnFrames()) EXPECT_LE(FrameCache::distance(kept, k, kFrames), 3) << k;
    }
    for (int step = 1; step <= kFrames + 5; ++step) {
        const int from = view.frame();
        view.previousFrame();
        const int k = from > 1 ? from - 1 : kFrames;
        expectShows(view, k, (k - 1) * 10);
        EXPECT_LE(view.document()->cache()->decoded().size(), 6u);
        EXPECT_LE(view.drawnFrames().size(), 3u);
    }
}

// Until a frame is decoded the view paints the nearest ready one, and the frame itself
// when it arrives; moving there returns at once.
TEST_F(ViewWindow, AFrameOutsideTheWindowIsPaintedWhenItArrives) {
    const QString path = make("far.dcm", XaFile{.rows = 16, .columns = 16, .frames = 60,
                                                .pixel = [](int f, int, int) { return f * 5; },
                                                .window = std::make_pair(150.0, 300.0)});
    DicomView view;
    view.resize(80, 80);
    view.setLimits({.decoded = {.frames = 4, .threads = 1}, .drawnBytes = 4 * 16 * 16 * 4});
    ASSERT_TRUE(view.setFile(path));
    ASSERT_TRUE(waitUntil([&] { return view.document()->cache()->idle(); }));
    EXPECT_FALSE(view.frameReady(40));
    view.setFrame(40);
    EXPECT_EQ(40, view.frame());
    const int shown = view.shownFrame();
    EXPECT_TRUE(shown == 40 || view.frameReady(shown)) << shown;
    expectShows(view, 40, 39 * 5);
}

TEST_F(ViewWindow, ASeriesOfMultiFrameFilesStepsThroughEveryFrame) {
    // Instance 2 holds three frames, instance 1 two: five frames, instance 1's first.
    make("s/b.dcm", XaFile{.frames = 3, .pixel = [](int f, int, int) { return 20 + f; }, .instanceNumber = 2});
    const QString first = make("s/a.dcm", XaFile{.frames = 2, .pixel = [](int f, int, int) { return 10 + f; },
                                                 .instanceNumber = 1});
    const QString second = dir.file("s/b.dcm");
    DicomView view;
    ASSERT_TRUE(view.setFile(second));
    EXPECT_EQ(5, view.frameCount());
    EXPECT_EQ(3, view.frame());  // the opened file's first frame
    const int want[] = {10, 11, 20, 21, 22};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(want[k - 1], view.displayedFrame(k)->at(0, 0)) << k;
    ASSERT_TRUE(view.setFile(first));
    EXPECT_EQ(1, view.frame());
    EXPECT_EQ(5, view.frameCount());
}

// ---- a real-size run ----

constexpr int kRealFrames = 300;
constexpr int kRealSize = 1024;
// Frame f's value at x, y: 12 bits, different in every frame.
int realValue(int f, int x, int y) { return (f * 13 + x + 2 * y) & 4095; }

// The run is written once per build (ctest starts a process per test): into the build's
// fixture folder under a name of its own, then renamed into place.
QString realSizeRun() {
    const QString path = QStringLiteral(FIXTURE_DIR "/run300x1024-v1.dcm");
    if (QFileInfo::exists(path)) return path;
    QDir().mkpath(QStringLiteral(FIXTURE_DIR));
    const QString part = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    const bool written = dicomfixtures::writeLargeXa(
        part, XaFile{.rows = kRealSize, .columns = kRealSize, .frames = kRealFrames, .bits = 16, .bitsStored = 12,
                     .pixel = realValue, .window = std::make_pair(2048.0, 4096.0),
                     .imagerSpacing = std::make_pair(0.2, 0.2), .maskFrames = {1}});
    if (!written || !QFile::rename(part, path)) QFile::remove(part);
    return path;
}

class RealSizeRun : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(512, 512);
        view.setOverlayText(false);
        ASSERT_TRUE(view.setFile(realSizeRun())) << view.message().toStdString();
        ASSERT_EQ(kRealFrames, view.frameCount());
    }
    testsupport::TempDir folder;
    DicomView view;
};

TEST_F(RealSizeRun, SubtractionOnTheLastFrames) {
    view.setMaskSubtraction(true);
    for (int k : {2, 150, 299, 300}) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f) << k;
        for (const QPoint p : {QPoint(0, 0), QPoint(1023, 7), QPoint(512, 1023)})
            EXPECT_EQ(realValue(k - 1, p.x(), p.y()) - realValue(0, p.x(), p.y()), f->at(p.x(), p.y())) << k;
    }
    view.setFrame(300);
    // A difference of zero shows mid-grey under the subtraction window.
    EXPECT_EQ(0, view.window().centre);
    EXPECT_FALSE(view.renderView().isNull());
    EXPECT_LE(view.document()->cache()->decoded().size(), size_t(view.limits().decoded.frames));
}

TEST_F(RealSizeRun, ColourTablesOnAFarFrame) {
    view.setFrame(250);
    // 512/1024: view pixel (100, 60) shows about image pixel (200, 120).
    const int value = realValue(249, 200, 120);
    const int byte = windowByte(value, view.window());
    struct Case {
        int table;
        QRgb want;
    };
    const Case cases[] = {{1, colourTable(1)[byte]}, {2, colourTable(2)[byte]}, {-1, colourTable(-1)[byte]},
                          {-2, colourTable(-2)[byte]}};
    for (const Case& c : cases) {
        view.setColourTable(c.table);
        const QRgb got = view.renderView().pixel(100, 60);
        EXPECT_NEAR(qRed(c.want), qRed(got), 6) << c.table;
        EXPECT_NEAR(qGreen(c.want), qGreen(got), 6) << c.table;
        EXPECT_NEAR(qBlue(c.want), qBlue(got), 6) << c.table;
    }
}

TEST_F(RealSizeRun, MeasurementUsesTheSpacing) {
    view.setFrame(300);
    view.setTool(DicomView::Measure);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, QPointF(p), view.mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    };
    // 150 view pixels across, 200 down: 300 by 400 image pixels at 0.2 mm.
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {250, 300}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {250, 300}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(view.measurement());
    EXPECT_EQ(QStringLiteral("100.0 mm"), view.measurement()->text());
}

TEST_F(RealSizeRun, SavingWritesTheFrameShown) {
    view.setFrame(280);
    view.setColourTable(2);
    const QImage shown = view.renderView();
    for (const char* name : {"view.bmp", "view.jpg"}) {
        const QString out = folder.file(name);
        ASSERT_TRUE(view.saveView(out));
        QImage saved(out);
        ASSERT_EQ(view.size(), saved.size()) << name;
        for (const QPoint p : {QPoint(100, 60), QPoint(400, 300)}) {
            EXPECT_NEAR(qRed(shown.pixel(p)), qRed(saved.pixel(p)), 12) << name;
            EXPECT_NEAR(qGreen(shown.pixel(p)), qGreen(saved.pixel(p)), 12) << name;
        }
        QFile::remove(out);
    }
}

}  // namespace
