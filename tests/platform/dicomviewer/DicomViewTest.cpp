// The viewer widget on DICOM files made here: frames, windows, tools, tiles, subtraction,
// saving, clearing, compressed files, pictures, series and unreadable files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <sys/fsuid.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "DicomFixtures.h"
#include "TestSupport.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/Frame.h"
#include "dicomviewer/ImageDocument.h"

using namespace dicomviewer;
using dicomfixtures::Encoding;
using dicomfixtures::XaFile;

namespace {

void send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPoint from, QPoint to) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// An 8x8 image in an 80x80 view: image pixel (x, y) covers screen (10x..10x+9, 10y..10y+9).
QPoint screenOf(int x, int y) { return {x * 10 + 5, y * 10 + 5}; }

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(80, 80);
        view.setOverlayText(false);
    }
    QString make(const QString& name, const XaFile& file) {
        const QString path = dir.file(name);
        EXPECT_TRUE(dicomfixtures::writeXa(path, file)) << name.toStdString();
        return path;
    }
    int grey(QPoint p) { return qGray(view.renderView().pixel(p)); }

    testsupport::TempDir dir;
    DicomView view;
};

TEST_F(ViewTest, ThreeFramesStepWithWrap) {
    const QString path = make("run.dcm", XaFile{.frames = 3});
    ASSERT_TRUE(view.setFile(path)) << view.message().toStdString();
    EXPECT_EQ(path, view.file());
    EXPECT_EQ(3, view.frameCount());
    EXPECT_EQ(1, view.frame());
    const int forward[] = {2, 3, 1, 2};
    for (int want : forward) {
        view.nextFrame();
        EXPECT_EQ(want, view.frame());
    }
    const int backward[] = {1, 3, 2};
    for (int want : backward) {
        view.previousFrame();
        EXPECT_EQ(want, view.frame());
    }
    view.setFrame(99);
    EXPECT_EQ(3, view.frame());
    view.setFrame(0);
    EXPECT_EQ(1, view.frame());
    for (int k = 1; k <= 3; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f);
        EXPECT_EQ((k - 1) * 100 + 5 * 8 + 6, f->at(6, 5)) << k;
    }
}

TEST_F(ViewTest, OneFrameDoesNotStep) {
    ASSERT_TRUE(view.setFile(make("one.dcm", XaFile{})));
    view.nextFrame();
    EXPECT_EQ(1, view.frame());
    view.previousFrame();
    EXPECT_EQ(1, view.frame());
}

// The wheel and the keys over the view step frames as the frame buttons do.
enum class Input { WheelDown, WheelUp, TwoHalfNotchesDown, HalfNotchDown, Right, Down, Left, Up, PageDown, PageUp,
                   Home, End, CtrlDown };
struct InputCase {
    const char* name;
    Input input;
    int frames;
    int start;
    int want;
    int tiles = 1;  // tiles by tiles
};
const InputCase kInputCases[] = {
    {"wheelDownNext", Input::WheelDown, 5, 2, 3},
    {"wheelUpPrevious", Input::WheelUp, 5, 3, 2},
    {"wheelDownAtLastWraps", Input::WheelDown, 5, 5, 1},
    {"wheelUpAtFirstWraps", Input::WheelUp, 5, 1, 5},
    {"halfNotchesAddUp", Input::TwoHalfNotchesDown, 5, 2, 3},
    {"halfNotchWaits", Input::HalfNotchDown, 5, 2, 2},
    {"rightNext", Input::Right, 5, 2, 3},
    {"downNext", Input::Down, 5, 2, 3},
    {"leftPrevious", Input::Left, 5, 3, 2},
    {"upPrevious", Input::Up, 5, 3, 2},
    {"downAtLastWraps", Input::Down, 5, 5, 1},
    {"upAtFirstWraps", Input::Up, 5, 1, 5},
    {"pageDownOneTile", Input::PageDown, 5, 2, 3},
    {"pageDownTiles", Input::PageDown, 10, 2, 6, 2},
    {"pageDownStopsAtLast", Input::PageDown, 10, 8, 10, 2},
    {"pageDownAtLastWraps", Input::PageDown, 10, 10, 1, 2},
    {"pageUpTiles", Input::PageUp, 10, 7, 3, 2},
    {"pageUpStopsAtFirst", Input::PageUp, 10, 3, 1, 2},
    {"pageUpAtFirstWraps", Input::PageUp, 10, 1, 10, 2},
    {"homeFirst", Input::Home, 5, 4, 1},
    {"endLast", Input::End, 5, 2, 5},
    {"oneFrameWheel", Input::WheelDown, 1, 1, 1},
    {"oneFrameKey", Input::Down, 1, 1, 1},
    {"oneFrameEnd", Input::End, 1, 1, 1},
    {"withCtrlNotTaken", Input::CtrlDown, 5, 2, 2},
};
class FrameInput : public ViewTest, public ::testing::WithParamInterface<InputCase> {
protected:
    // Sends the input; whether the view took it.
    bool send(Input input) {
        auto wheel = [this](int delta) {
            const QPointF at(40, 40);
            QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &e);
            return e.isAccepted();
        };
        auto key = [this](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QKeyEvent e(QEvent::KeyPress, k, modifiers);
            QApplication::sendEvent(&view, &e);
            return e.isAccepted();
        };
        switch (input) {
        case Input::WheelDown: return wheel(-120);
        case Input::WheelUp: return wheel(120);
        case Input::TwoHalfNotchesDown: return wheel(-60) & wheel(-60);
        case Input::HalfNotchDown: return wheel(-60);
        case Input::Right: return key(Qt::Key_Right);
        case Input::Down: return key(Qt::Key_Down);
        case Input::Left: return key(Qt::Key_Left);
        case Input::Up: return key(Qt::Key_Up);
        case Input::PageDown: return key(Qt::Key_PageDown);
        case Input::PageUp: return key(Qt::Key_PageUp);
        case Input::Home: return key(Qt::Key_Home);
        case Input::End: return key(Qt::Key_End);
        case Input::CtrlDown: return key(Qt::Key_Down, Qt::ControlModifier);
        }
        return false;
    }
};
TEST_P(FrameInput, StepsAsTheFrameButtons) {
    const InputCase& c = GetParam();
    ASSERT_TRUE(view.setFile(make("run.dcm", XaFile{.frames = c.frames})));
    view.setTiles(c.tiles, c.tiles);
    view.setFrame(c.start);
    QSignalSpy changed(&view, &DicomView::frameChanged);
    const bool taken = send(c.input);
    EXPECT_EQ(c.want, view.frame());
    // Taken when the view has frames to step through; a host hears each step.
    EXPECT_EQ(c.frames > 1 && c.input != Input::CtrlDown, taken);
    ASSERT_EQ(c.want != c.start ? 1 : 0, changed.size());
    if (!changed.isEmpty()) {
        EXPECT_EQ(c.want, changed[0][0].toInt());
    }
}
INSTANTIATE_TEST_SUITE_P(, FrameInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, AClickGivesTheViewTheKeys) {
    EXPECT_TRUE(view.focusPolicy() & Qt::ClickFocus);
    // Tabbing keeps passing by: the fields around it keep their order.
    EXPECT_FALSE(view.focusPolicy() & Qt::TabFocus);
}

struct EncodingCase {
    const char* name;
    Encoding encoding;
    int bits;
    bool isSigned;
    int tolerance;
};
const EncodingCase kEncodingCases[] = {
    {.name = "native16", .encoding = Encoding::Native, .bits = 16, .isSigned = false, .tolerance = 0},
    {.name = "native8", .encoding = Encoding::Native, .bits = 8, .isSigned = false, .tolerance = 0},
    {.name = "signed16", .encoding = Encoding::Native, .bits = 16, .isSigned = true, .tolerance = 0},
    {.name = "jpegBaseline", .encoding = Encoding::JpegBaseline, .bits = 8, .isSigned = false, .tolerance = 6},
    {.name = "jpegLossless", .encoding = Encoding::JpegLossless, .bits = 16, .isSigned = false, .tolerance = 0},
    {.name = "jpegLs", .encoding = Encoding::JpegLs, .bits = 16, .isSigned = false, .tolerance = 0},
    {.name = "rle16", .encoding = Encoding::Rle, .bits = 16, .isSigned = false, .tolerance = 0},
    {.name = "rle8", .encoding = Encoding::Rle, .bits = 8, .isSigned = false, .tolerance = 0},
};
class Encodings : public ViewTest, public ::testing::WithParamInterface<EncodingCase> {};
TEST_P(Encodings, EveryFrameDecodes) {
    const auto& c = GetParam();
    // A smooth ramp per frame, so lossy JPEG stays close.
    const auto value = [&](int f, int x, int y) {
        const int v = f * 60 + (x + y) * 2;
        return c.isSigned ? v - 200 : (c.bits == 16 ? v * 10 : v);
    };
    const QString path = make("enc.dcm", XaFile{.rows = 16, .columns = 16, .frames = 3, .bits = c.bits,
                                              .isSigned = c.isSigned, .pixel = value, .encoding = c.encoding});
    ASSERT_TRUE(view.setFile(path)) << view.message().toStdString();
    ASSERT_EQ(3, view.frameCount());
    for (int k = 1; k <= 3; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f) << k;
        ASSERT_FALSE(f->color);
        for (const QPoint p : {QPoint(0, 0), QPoint(7, 9), QPoint(15, 15)})
            EXPECT_NEAR(value(k - 1, p.x(), p.y()), f->at(p.x(), p.y()), c.tolerance) << "frame " << k;
    }
    EXPECT_FALSE(view.renderView().isNull());
}
INSTANTIATE_TEST_SUITE_P(, Encodings, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, ColourFramesKeepTheirSamples) {
    const auto value = [](int f, int x, int y) { return 10 + f * 50 + x + y; };
    ASSERT_TRUE(view.setFile(make("rgb.dcm", XaFile{.frames = 2, .colour = true, .pixel = value})))
        << view.message().toStdString();
    for (int k = 1; k <= 2; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f && f->color);
        const size_t i = (size_t(3) * 8 + 2) * 3;  // x 2, y 3
        EXPECT_EQ(value(k - 1, 2, 3), f->rgb[i]);
        EXPECT_EQ(value(k - 1, 2, 3) + 2, f->rgb[i + 2]);
    }
    view.setFrame(2);
    EXPECT_EQ(qRgb(65, 66, 67), view.renderView().pixel(screenOf(2, 3)));
}

TEST_F(ViewTest, WindowComesFromTheFileOrTheValues) {
    ASSERT_TRUE(view.setFile(make("w.dcm", XaFile{.window = std::make_pair(40.0, 400.0)})));
    EXPECT_EQ((Window{40, 400}), view.window());
    ASSERT_TRUE(view.setFile(make("nw.dcm", XaFile{})));
    // Values 0..63: black at 0, white at 63.
    EXPECT_EQ(0, grey(screenOf(0, 0)));
    EXPECT_EQ(255, grey(screenOf(7, 7)));
}

TEST_F(ViewTest, DragChangesTheWindow) {
    ASSERT_TRUE(view.setFile(make("d.dcm", XaFile{.window = std::make_pair(30.0, 20.0)})));
    view.setTool(DicomView::WindowLevel);
    drag(&view, {40, 40}, {50, 44});
    EXPECT_EQ(dragWindow(Window{30, 20}, {10, 4}, 64), view.window());
    EXPECT_EQ(windowByte(20, view.window()), grey(screenOf(4, 2)));
}

TEST_F(ViewTest, RegionSetsTheWindowFromItsPixels) {
    ASSERT_TRUE(view.setFile(make("r.dcm", XaFile{})));
    view.setTool(DicomView::WindowRegion);
    drag(&view, screenOf(2, 1), screenOf(4, 3));
    // Pixels 10 (x 2, y 1) to 28 (x 4, y 3).
    EXPECT_EQ((Window{19.5, 19}), view.window());
    EXPECT_EQ(0, grey(screenOf(2, 1)));
    EXPECT_EQ(255, grey(screenOf(4, 3)));
}

TEST_F(ViewTest, InvertedTablesTurnPixels) {
    ASSERT_TRUE(view.setFile(make("p.dcm", XaFile{.window = std::make_pair(32.0, 64.0)})));
    const int plain = grey(screenOf(3, 2));
    view.setColourTable(-1);
    EXPECT_EQ(255 - plain, grey(screenOf(3, 2)));
    view.setColourTable(2);
    const QRgb enhanced = view.renderView().pixel(screenOf(3, 2));
    view.setColourTable(-2);
    EXPECT_EQ(colourTable(2)[255 - windowByte(19, view.window())], view.renderView().pixel(screenOf(3, 2)));
    EXPECT_EQ(colourTable(2)[windowByte(19, view.window())], enhanced);
    view.setColourTable(7);  // not a table: ignored
    EXPECT_EQ(-2, view.colourTable());
}

TEST_F(ViewTest, TilesShowConsecutiveFrames) {
    const auto constant = [](int f, int, int) { return (f + 1) * 50; };
    ASSERT_TRUE(view.setFile(make("t.dcm", XaFile{.frames = 3, .pixel = constant,
                                                 .window = std::make_pair(127.5, 256.0)})));
    view.resize(160, 160);
    view.setTiles(2, 2);
    const QPoint centres[] = {{40, 40}, {120, 40}, {40, 120}, {120, 120}};
    const int first[] = {50, 100, 150, 0};  // frames 1, 2, 3, none
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(first[i], grey(centres[i]), 1) << i;
    view.setFrame(2);
    const int second[] = {100, 150, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(second[i], grey(centres[i]), 1) << i;
    view.setTiles(1, 1);
    EXPECT_NEAR(100, grey({80, 80}), 1);
}

TEST_F(ViewTest, FitAndZoom) {
    ASSERT_TRUE(view.setFile(make("z.dcm", XaFile{})));
    EXPECT_DOUBLE_EQ(10.0, view.scale());
    view.setFit(false);
    view.setZoom(200);
    EXPECT_DOUBLE_EQ(2.0, view.scale());
    EXPECT_EQ(0, grey({10, 10}));  // outside the 16x16 image in the middle
    view.setFit(true);
    EXPECT_DOUBLE_EQ(10.0, view.scale());
}

TEST_F(ViewTest, PanMovesTheImage) {
    ASSERT_TRUE(view.setFile(make("pan.dcm", XaFile{})));
    const int before = grey(screenOf(5, 5));
    view.setTool(DicomView::Pan);
    drag(&view, {20, 20}, {40, 30});  // two pixels right, one down
    EXPECT_EQ(before, grey(screenOf(7, 6)));
}

struct MeasureCase {
    const char* name;
    std::optional<std::pair<double, double>> pixel;
    std::optional<std::pair<double, double>> imager;
    const char* want;
};
const MeasureCase kMeasureCases[] = {
    {.name = "pixelSpacing", .pixel = std::make_pair(0.2, 0.3), .imager = std::nullopt, .want = "1.2 mm"},
    {.name = "imagerSpacing", .pixel = std::nullopt, .imager = std::make_pair(0.5, 0.5), .want = "2.5 mm"},
    {.name = "pixelBeforeImager", .pixel = std::make_pair(1.0, 1.0), .imager = std::make_pair(0.5, 0.5),
     .want = "5.0 mm"},
    {.name = "none", .pixel = std::nullopt, .imager = std::nullopt, .want = "5.0 像素（无像素间距）"},
};
class MeasureTool : public ViewTest, public ::testing::WithParamInterface<MeasureCase> {};
TEST_P(MeasureTool, LengthFromTheFileSpacing) {
    ASSERT_TRUE(view.setFile(
        make("m.dcm", XaFile{.pixelSpacing = GetParam().pixel, .imagerSpacing = GetParam().imager})));
    view.setTool(DicomView::Measure);
    drag(&view, screenOf(1, 1), screenOf(4, 5));  // 3 across, 4 down
    ASSERT_TRUE(view.measurement());
    EXPECT_EQ(QString::fromUtf8(GetParam().want), view.measurement()->text());
}
INSTANTIATE_TEST_SUITE_P(, MeasureTool, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct MaskCase {
    const char* name;
    std::vector<int> named;
    std::vector<int> used;
};
const MaskCase kMaskCases[] = {
    {.name = "noneNamed", .named = {}, .used = {1}},
    {.name = "secondFrame", .named = {2}, .used = {2}},
    {.name = "averageOfTwo", .named = {1, 3}, .used = {1, 3}},
    {.name = "outOfRange", .named = {9}, .used = {1}},
};
class MaskSubtraction : public ViewTest, public ::testing::WithParamInterface<MaskCase> {};
TEST_P(MaskSubtraction, EachFrameMinusTheMask) {
    const auto value = [](int f, int x, int y) { return 100 + f * f * 7 + x * 3 + y; };
    ASSERT_TRUE(view.setFile(make("s.dcm", XaFile{.frames = 4, .pixel = value, .maskFrames = GetParam().named})));
    EXPECT_FALSE(view.maskSubtraction());
    const Window normal = view.window();
    view.setMaskSubtraction(true);
    for (int k = 1; k <= 4; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f);
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 6)}) {
            double mask = 0;
            for (int m : GetParam().used) mask += value(m - 1, p.x(), p.y());
            mask /= double(GetParam().used.size());
            EXPECT_EQ(std::lround(value(k - 1, p.x(), p.y()) - mask), f->at(p.x(), p.y())) << k;
        }
    }
    // Its own window: a difference of zero shows mid-grey.
    EXPECT_EQ(0, view.window().centre);
    view.setFrame(GetParam().used.front());
    if (GetParam().used.size() == 1) {
        EXPECT_EQ(windowByte(0, view.window()), grey(screenOf(3, 3)));
    }
    view.setMaskSubtraction(false);
    EXPECT_EQ(normal, view.window());
    EXPECT_EQ(value(view.frame() - 1, 3, 3), view.displayedFrame(view.frame())->at(3, 3));
}
INSTANTIATE_TEST_SUITE_P(, MaskSubtraction, ::testing::ValuesIn(kMaskCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct SaveCase {
    const char* name;
    const char* file;
    const char* format;
    int tolerance;
};
const SaveCase kSaveCases[] = {
    {.name = "bmp", .file = "view.bmp", .format = "bmp", .tolerance = 0},
    {.name = "jpeg", .file = "view.jpg", .format = "jpeg", .tolerance = 8},
    {.name = "upperCaseJpeg", .file = "VIEW.JPG", .format = "jpeg", .tolerance = 8},
    {.name = "otherIsBmp", .file = "view.img", .format = "bmp", .tolerance = 0},
};
class SaveView : public ViewTest, public ::testing::WithParamInterface<SaveCase> {};
TEST_P(SaveView, WritesAReadableFileBeforeReturning) {
    const auto value = [](int, int x, int y) { return x * 30 + y * 4; };
    ASSERT_TRUE(view.setFile(make("v.dcm", XaFile{.pixel = value, .window = std::make_pair(127.5, 256.0)})));
    view.setOverlayText(true);
    view.resize(320, 320);
    const QString out = dir.file(GetParam().file);
    ASSERT_TRUE(view.saveView(out));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(bytes, GetParam().format));
    EXPECT_EQ(view.size(), saved.size());
    const QImage shown = view.renderView();
    for (const QPoint p : {QPoint(150, 170), QPoint(250, 190)})
        EXPECT_NEAR(qGray(shown.pixel(p)), qGray(saved.pixel(p)), GetParam().tolerance);
}
INSTANTIATE_TEST_SUITE_P(, SaveView, ::testing::ValuesIn(kSaveCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, SaveWithNothingShownWritesNothing) {
    EXPECT_FALSE(view.saveView(dir.file("none.bmp")));
    EXPECT_FALSE(QFile::exists(dir.file("none.bmp")));
}

TEST_F(ViewTest, ClearShowsNothing) {
    ASSERT_TRUE(view.setFile(make("c.dcm", XaFile{.frames = 3, .pixel = [](int, int, int) { return 500; }})));
    view.setFrame(2);
    view.clear();
    EXPECT_TRUE(view.file().isEmpty());
    EXPECT_EQ(0, view.frameCount());
    EXPECT_EQ(0, view.frame());
    view.setFrame(2);
    EXPECT_EQ(0, view.frame());
    const QImage image = view.renderView();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) ASSERT_EQ(qRgb(0, 0, 0), image.pixel(x, y));
    EXPECT_FALSE(view.saveView(dir.file("cleared.bmp")));
}

struct BadCase {
    const char* name;
    QByteArray bytes;  // written as the file unless missing
    bool missing;
};
const BadCase kBadCases[] = {
    {.name = "garbage", .bytes = QByteArray(300, 'x'), .missing = false},
    {.name = "empty", .bytes = QByteArray(), .missing = false},
    {.name = "missing", .bytes = QByteArray(), .missing = true},
    {.name = "truncatedJpeg", .bytes = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 11), .missing = false},
};
class Unreadable : public ViewTest, public ::testing::WithParamInterface<BadCase> {};
TEST_P(Unreadable, ShowsAMessageInsteadOfAnImage) {
    ASSERT_TRUE(view.setFile(make("good.dcm", XaFile{})));
    const QString path = dir.file("bad.dcm");
    if (!GetParam().missing) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().bytes);
    }
    EXPECT_FALSE(view.setFile(path));
    EXPECT_TRUE(view.file().isEmpty());
    EXPECT_EQ(0, view.frameCount());
    EXPECT_TRUE(view.message().startsWith(QStringLiteral("无法显示图像文件"))) << view.message().toStdString();
    EXPECT_TRUE(view.message().contains(QStringLiteral("bad.dcm")));
    const QImage image = view.renderView();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_TRUE(drawn);
    // A readable file afterwards shows again.
    EXPECT_TRUE(view.setFile(dir.file("good.dcm")));
    EXPECT_TRUE(view.message().isEmpty());
}
INSTANTIATE_TEST_SUITE_P(, Unreadable, ::testing::ValuesIn(kBadCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Reads files as an ordinary user does, also when the tests run as root, whose reads no file
// mode refuses; only in this thread, for as long as the object lives.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() == 0) previous_ = ::setfsuid(65534);
    }
    ~AsOrdinaryUser() {
        if (previous_ >= 0) ::setfsuid(uid_t(previous_));
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    int previous_ = -1;
};

// A file that cannot be opened says why in Chinese, with the system's text on the next line,
// opened alone and listed in a series.
struct OpenFailureCase {
    const char* name;
    // Makes what the path names, in the folder; returns the path.
    std::function<QString(const QString& folder)> make;
    const char* why;
    bool unreadable = false;  // refused only to an ordinary user
};
const OpenFailureCase kOpenFailures[] = {
    {.name = "missing", .make = [](const QString& d) { return d + "/gone.dcm"; }, .why = "文件不存在"},
    {.name = "folder",
     .make = [](const QString& d) {
         QDir(d).mkpath("folder.dcm");
         return d + "/folder.dcm";
     },
     .why = "这是文件夹，不是文件"},
    {.name = "throughAFile",
     .make = [](const QString& d) {
         dicomfixtures::writeXa(d + "/plain", XaFile{});
         return d + "/plain/x.dcm";
     },
     .why = "路径中有一段不是文件夹"},
    {.name = "symlinkLoop",
     .make = [](const QString& d) {
         QFile::link(d + "/loop.dcm", d + "/loop.dcm");
         return d + "/loop.dcm";
     },
     .why = "路径中的符号链接太多或成环"},
    {.name = "nameTooLong", .make = [](const QString& d) { return d + "/" + QString(300, 'x') + ".dcm"; }, .why = "文件名太长"},
    {.name = "unreadable",
     .make = [](const QString& d) {
         dicomfixtures::writeXa(d + "/locked.dcm", XaFile{});
         QFile::setPermissions(d + "/locked.dcm", QFileDevice::Permissions());
         // Its folders open to anyone: only the file itself is refused.
         const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther;
         for (const QString& folder : {d, QFileInfo(d).path()}) QFile::setPermissions(folder, open);
         return d + "/locked.dcm";
     },
     .why = "没有访问权限",
     .unreadable = true},
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ViewTest, public ::testing::WithParamInterface<OpenFailureCase> {};
TEST_P(OpenFailure, SaysWhyInChinese) {
    const OpenFailureCase& c = GetParam();
    QDir(dir.path()).mkpath("bad");
    const QString path = c.make(dir.file("bad"));
    bool opened = true;
    {
        std::optional<AsOrdinaryUser> user;
        if (c.unreadable) user.emplace();
        opened = view.setFile(path);
    }
    EXPECT_FALSE(opened);
    const QStringList lines = view.message().split(QLatin1Char('\n'));
    ASSERT_EQ(4, lines.size()) << view.message().toStdString();
    EXPECT_EQ(QStringLiteral("无法显示图像文件"), lines[0]);
    EXPECT_EQ(c.why, lines[2].toStdString()) << view.message().toStdString();
    EXPECT_FALSE(lines[3].isEmpty()) << "the system's text";

    // Listed after a good file: its frame says the same. (A thread of the viewer reads it,
    // which only a file mode keeps from an ordinary user.)
    if (c.unreadable && ::geteuid() == 0) return;
    const QString good = make("good.dcm", XaFile{});
    ASSERT_TRUE(view.setSeries({good, path}, 0)) << view.message().toStdString();
    ASSERT_EQ(2, view.frameCount());
    EXPECT_FALSE(view.displayedFrame(2));
    const QStringList frameLines = view.document()->frameFailure(2).split(QLatin1Char('\n'));
    ASSERT_EQ(2, frameLines.size()) << view.document()->frameFailure(2).toStdString();
    EXPECT_EQ(c.why, frameLines[0].toStdString());
}
INSTANTIATE_TEST_SUITE_P(, OpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, DicomWithoutPixelDataIsUnreadable) {
    EXPECT_FALSE(view.setFile(make("nopix.dcm", XaFile{.withPixelData = false})));
    EXPECT_TRUE(view.message().contains(QStringLiteral("没有图像数据"))) << view.message().toStdString();
}

struct PictureCase {
    const char* name;
    const char* file;
    const char* format;
    int tolerance;
};
const PictureCase kPictureCases[] = {
    {.name = "jpeg", .file = "pic.jpg", .format = "JPG", .tolerance = 6},
    {.name = "bmp", .file = "pic.bmp", .format = "BMP", .tolerance = 0},
    {.name = "jpegNamedDcm", .file = "pic_jpeg.dcm", .format = "JPG", .tolerance = 6},
};
class Pictures : public ViewTest, public ::testing::WithParamInterface<PictureCase> {};
TEST_P(Pictures, ShowAsOneColourFrame) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 90));
    const QString path = dir.file(GetParam().file);
    ASSERT_TRUE(picture.save(path, GetParam().format, 100));
    ASSERT_TRUE(view.setFile(path)) << view.message().toStdString();
    EXPECT_EQ(1, view.frameCount());
    const QRgb shown = view.renderView().pixel(screenOf(4, 4));
    EXPECT_NEAR(200, qRed(shown), GetParam().tolerance);
    EXPECT_NEAR(40, qGreen(shown), GetParam().tolerance);
    EXPECT_NEAR(90, qBlue(shown), GetParam().tolerance);
}
INSTANTIATE_TEST_SUITE_P(, Pictures, ::testing::ValuesIn(kPictureCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, SeriesFilesBecomeFramesInInstanceOrder) {
    QDir(dir.path()).mkpath("series");
    const auto constant = [](int value) { return [value](int, int, int) { return value; }; };
    QString second;
    for (int instance : {3, 1, 2}) {
        const QString name = QStringLiteral("series/img%1.dcm").arg(4 - instance);
        const QString path = make(name, XaFile{.pixel = constant(instance * 10), .instanceNumber = instance});
        if (instance == 2) second = path;
    }
    make("series/other.dcm", XaFile{.pixel = constant(99), .seriesUid = "1.2.3.4.5", .instanceNumber = 0});
    ASSERT_TRUE(view.setFile(second));
    EXPECT_EQ(second, view.file());
    EXPECT_EQ(3, view.frameCount());
    EXPECT_EQ(2, view.frame());
    for (int k = 1; k <= 3; ++k) {
        const auto f = view.displayedFrame(k);
        ASSERT_TRUE(f);
        EXPECT_EQ(k * 10, f->at(0, 0)) << k;
    }
}

// A series as its caller lists it, files in several folders: each file's frames in the listed
// order, nothing else of their folders; a listed file that is gone keeps its place as a frame
// that shows why.
TEST_F(ViewTest, ListedSeriesFilesAreTheFramesInTheirOrder) {
    QDir(dir.path()).mkpath("s1");
    QDir(dir.path()).mkpath("s7");
    const auto constant = [](int value) { return [value](int, int, int) { return value; }; };
    const QString a = make("s1/a.dcm", XaFile{.pixel = constant(10), .instanceNumber = 1});
    const QString b = make("s7/b.dcm", XaFile{.frames = 2, .pixel = [](int f, int, int) { return 20 + f; }, .instanceNumber = 2});
    make("s1/beside.dcm", XaFile{.pixel = constant(99), .instanceNumber = 3});
    const QString gone = dir.file("s1/gone.dcm");
    const QString c = make("s1/c.dcm", XaFile{.pixel = constant(40), .instanceNumber = 4});
    const QStringList files = {a, b, gone, c};
    ASSERT_TRUE(view.setSeries(files, 1)) << view.message().toStdString();
    EXPECT_EQ(b, view.file());
    EXPECT_EQ(files, view.seriesFiles());
    EXPECT_EQ(5, view.frameCount());
    EXPECT_EQ(2, view.frame());
    const QStringList fileOf = {a, b, b, gone, c};
    const int value[] = {10, 20, 21, -1, 40};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(fileOf[k - 1].toStdString(), view.frameFile(k).toStdString()) << k;
        const auto f = view.displayedFrame(k);
        if (value[k - 1] < 0) {
            EXPECT_FALSE(f) << k;
            EXPECT_TRUE(view.document()->frameFailed(k));
        } else {
            ASSERT_TRUE(f) << k;
            EXPECT_EQ(value[k - 1], f->at(0, 0)) << k;
        }
    }
    const int first[] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], view.firstFrameOfFile(i)) << i;
    // A file that is gone cannot be the one opened.
    EXPECT_FALSE(view.setSeries(files, 2));
    EXPECT_TRUE(view.file().isEmpty());
}

TEST_F(ViewTest, OverlayTextIsDrawnOnlyWhenOn) {
    ASSERT_TRUE(view.setFile(make("o.dcm", XaFile{.pixel = [](int, int, int) { return 0; }})));
    view.resize(300, 300);
    const QImage off = view.renderView();
    view.setOverlayText(true);
    EXPECT_TRUE(view.overlayText());
    const QImage on = view.renderView();
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 150; ++x) differing += on.pixel(x, y) != off.pixel(x, y);
    EXPECT_GT(differing, 20);
}

TEST_F(ViewTest, OtherDisplayValuesAreKept) {
    view.setDisplayOption(242, false);
    view.setDisplayOption(246, true);
    view.setDisplaySetting(204, 1);
    EXPECT_FALSE(view.displayOption(242));
    EXPECT_TRUE(view.displayOption(246));
    EXPECT_EQ(1, view.displaySetting(204));
}

}  // namespace
