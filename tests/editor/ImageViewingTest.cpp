// The editor's image side on a real viewer and real DICOM files: tree clicks, preset
// lists, tool buttons, the source indicator and capture into the picture slots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTreeWidgetItem>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "DataRecord.h"
#include "DicomFixtures.h"
#include "FrmDcmview.h"
#include "EditorFixture.h"
#include "ImageViewing.h"
#include "ReportOpeners.h"
#include "ReportPictures.h"
#include "TestSupport.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/Frame.h"
#include "dicomviewer/ImagePipeline.h"

using editor::ImageViewing;

namespace {

// The key goes into UserRole and the tag into UserRole + 1. Without a tag that second role stays
// unset, as on the study and series nodes here; image nodes carry their number in the series. With
// a parent the new item belongs to it, with nullptr the caller owns it.
QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& key, std::optional<int> tag = std::nullopt) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, key);
    if (tag) item->setData(0, Qt::UserRole + 1, *tag);
    return item;
}

// The caption and tip stay empty because they depend on the file shown. The tests compare the
// colour members with this value and check the texts separately.
const ImageViewing::Indicator kDicomColours{QString(), QString(), 0x00FFFF, 0x000000, 0x0080FF};

// Builds a receive folder on disk and a matching tree of one study with four series. An image
// node's key is its path below the receive folder with backslashes and no extension, so XA\P1\3\a1
// stands for XA/P1/3/a1.dcm. A series node's key is "root" followed by the series UID.
class ImageViewingTest : public ::testing::Test {
protected:
    // The files are written before the nodes that name them, and DicomRoot is set before a test
    // clicks anything, because a node's key is a path below that folder. Changing a series UID
    // here means changing it in the node keys too.
    void SetUp() override {
        env.fx.answerWith(dialogs::Answer::Ok);
        root = env.fx.file("recv");
        // Makes a pixel function that ignores its three arguments, so every pixel of an image has
        // the same value. The images of series A are filled with 10, 20 and 30, which lets one
        // pixel tell which of them is shown.
        const auto constant = [](int v) { return [v](int, int, int) { return v; }; };
        // Series A: three single-frame files; series B: one file of three frames.
        for (int i = 1; i <= 3; ++i)
            write(QStringLiteral("XA/P1/3/a%1.dcm").arg(i),
                  {.pixel = constant(i * 10), .seriesUid = "1.2.3.1", .instanceNumber = i});
        // No pixel function is given, so the fixture writer's default applies. Other tests here
        // rely on what it yields for this run: frame 2 reads 100, and frame 3 minus frame 1 gives
        // 200.
        write("XA/P1/4/b1.dcm", {.frames = 3, .seriesUid = "1.2.3.2"});
        viewing.DicomRoot = root;
        top = node(nullptr, "top5");
        seriesA = node(top, "root1.2.3.1");
        for (int i = 1; i <= 3; ++i) node(seriesA, QStringLiteral("XA\\P1\\3\\a%1").arg(i), i);
        seriesB = node(top, "root1.2.3.2");
        node(seriesB, "XA\\P1\\4\\b1", 1);
        empty = node(top, "root1.2.3.3");
        // This series has an image node, but SetUp writes no file for it. That separates it from
        // the empty series, which has no image node at all.
        lost = node(top, "root1.2.3.4");
        node(lost, "XA\\P1\\5\\gone", 1);
        view.resize(64, 64);
        // Reading the messages also empties the list, so a test starts with none and later counts
        // are of its own messages.
        env.fx.messages();
    }
    // Deleting the study item deletes its whole subtree. A test that puts this item into a
    // QTreeWidget has to take it out again first, or it would be deleted twice.
    void TearDown() override { delete top; }
    // The path is relative to the receive folder, and missing folders are created. An ASSERT in a
    // helper ends the helper and not the test that called it, so after a failed write the test is
    // marked failed but still runs on.
    void write(const QString& rel, dicomfixtures::XaFile file) {
        const QString path = root + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(dicomfixtures::writeXa(path, file));
    }
    QString path(const QString& rel) const { return root + "/" + rel; }
    // One corner pixel is enough to identify an image filled with a single value. The frame must
    // be one the viewer can display, since the result is dereferenced directly.
    int shownValue() { return view.displayedFrame(view.frame())->at(0, 0); }

    // Members are built in this order and destroyed in reverse. The environment therefore outlives
    // the viewer, and the viewer exists before viewing takes its address.
    editortest::EditorEnv env;
    QString root;
    dicomviewer::DicomView view;
    ImageViewing viewing{&view};
    QTreeWidgetItem* top = nullptr;
    QTreeWidgetItem* seriesA = nullptr;
    QTreeWidgetItem* seriesB = nullptr;
    QTreeWidgetItem* empty = nullptr;
    QTreeWidgetItem* lost = nullptr;
};

// Neither node leads to an image: the study node holds series, and the empty series has no
// children. Both clicks must pass silently, without the message a missing file gives.
TEST_F(ImageViewingTest, RootAndEmptySeriesChangeNothing) {
    viewing.nodeClicked(top);
    viewing.nodeClicked(empty);
    EXPECT_TRUE(view.file().isEmpty());
    EXPECT_TRUE(viewing.LoadedSeriesKey.isEmpty());
    EXPECT_EQ(ImageViewing::Indicator{}, viewing.indicator);
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

// A click on the series node stands for its first image. The three files become one run with a
// frame for each, hence a frame count of 3 although each file holds a single frame.
TEST_F(ImageViewingTest, SeriesShowsItsFirstImage) {
    viewing.nodeClicked(seriesA);
    EXPECT_EQ(path("XA/P1/3/a1.dcm"), view.file());
    EXPECT_EQ("root1.2.3.1", viewing.LoadedSeriesKey);
    EXPECT_EQ(3, view.frameCount());
    EXPECT_EQ(10, shownValue());
    EXPECT_EQ("DCM", viewing.indicator.caption);
    EXPECT_EQ(path("XA/P1/3/a1.dcm"), viewing.indicator.tip);
    EXPECT_EQ(kDicomColours.colorFnormal, viewing.indicator.colorFnormal);
    EXPECT_EQ(kDicomColours.bordercolor, viewing.indicator.bordercolor);
}

// With the series already loaded, a click on its third image moves to frame 3 of the run. file()
// still names a1, the file the run was opened with, while the indicator's tip follows the file of
// the frame shown, a3.
TEST_F(ImageViewingTest, SameSeriesOnlyMovesTheFrame) {
    viewing.nodeClicked(seriesA->child(0));
    view.setWindow({7, 3});  // a reload would take the file's window back
    viewing.nodeClicked(seriesA->child(2));
    EXPECT_EQ(path("XA/P1/3/a1.dcm"), view.file());
    EXPECT_EQ(3, view.frame());
    EXPECT_EQ(30, shownValue());
    EXPECT_EQ((dicomviewer::Window{7, 3}), view.window());
    EXPECT_EQ(path("XA/P1/3/a3.dcm"), viewing.indicator.tip);
}

// The first click leaves the viewer at frame 2 of series A. Frame 1 afterwards shows that the
// position comes from the clicked node's tag and isn't carried over from the earlier series.
TEST_F(ImageViewingTest, AnotherSeriesReloadsAndSetsTheFrame) {
    viewing.nodeClicked(seriesA->child(1));
    viewing.nodeClicked(seriesB->child(0));
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), view.file());
    EXPECT_EQ("root1.2.3.2", viewing.LoadedSeriesKey);
    EXPECT_EQ(1, view.frame());
    EXPECT_EQ(3, view.frameCount());
}

// The series node and its image node both lead to the same missing file. Getting one message per
// click shows that the failed first try was not remembered as a loaded series, which would silence
// the second.
TEST_F(ImageViewingTest, MissingFileShowsTheMessageAndKeepsTheViewer) {
    viewing.nodeClicked(seriesA->child(1));
    const auto before = viewing.indicator;
    for (QTreeWidgetItem* n : {lost, lost->child(0)}) {
        viewing.nodeClicked(n);
        const auto shown = env.fx.messages();
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QStringLiteral("图像文件不存在"), shown[0].text);
        EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
        EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    }
    // The run was opened by clicking a2, so file() names a2 and the frame is 2. Both must survive
    // the failed clicks, together with the key of the series still on screen.
    EXPECT_EQ(path("XA/P1/3/a2.dcm"), view.file());
    EXPECT_EQ(2, view.frame());
    EXPECT_EQ("root1.2.3.1", viewing.LoadedSeriesKey);
    EXPECT_EQ(before, viewing.indicator);
}

// A picture replaces the run in the viewer without a click in the tree. Clicking the node shown
// before must then load the series again; merely moving the frame would leave the picture in
// place, as it has no frame 2.
TEST_F(ImageViewingTest, AfterAPictureTheImageIsOpenedAgain) {
    viewing.nodeClicked(seriesA->child(1));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString jpg = env.fx.file("shot.jpg");
    ASSERT_TRUE(picture.save(jpg));
    view.setFile(jpg);
    viewing.setIndicatorPicture("JPG", jpg);
    EXPECT_EQ(0xC0u, viewing.indicator.colorTnormal);
    viewing.nodeClicked(seriesA->child(1));
    EXPECT_EQ(path("XA/P1/3/a2.dcm"), view.file());
    EXPECT_EQ(2, view.frame());
    EXPECT_EQ("DCM", viewing.indicator.caption);
}

// Both expected frames are counted from start, not one from the other. For 3 frames and start 1,
// stepping back wraps to 3 and stepping on gives 2; with a single frame both steps stay at 1.
struct FrameCase {
    const char* name;
    int frames;
    int start;
    int afterPrevious;
    int afterNext;
};
const FrameCase kFrameCases[] = {
    {.name = "oneFrame", .frames = 1, .start = 1, .afterPrevious = 1, .afterNext = 1},
    {.name = "firstWrapsBack", .frames = 3, .start = 1, .afterPrevious = 3, .afterNext = 2},
    {.name = "lastWrapsForward", .frames = 3, .start = 3, .afterPrevious = 2, .afterNext = 1},
};
class FrameButtons : public ImageViewingTest, public ::testing::WithParamInterface<FrameCase> {};
// The frame is set back to start between the two buttons, so each step is measured alone. The file
// has a folder and a series UID of its own, which keeps the frames of other fixture files out of
// the run.
TEST_P(FrameButtons, StepWithWrap) {
    write("XA/P1/9/run.dcm", {.frames = GetParam().frames, .seriesUid = "1.2.3.9"});
    ASSERT_TRUE(view.setFile(path("XA/P1/9/run.dcm")));
    view.setFrame(GetParam().start);
    viewing.dcmbutn1_Click();
    EXPECT_EQ(GetParam().afterPrevious, view.frame());
    view.setFrame(GetParam().start);
    viewing.dcmbutn2_Click();
    EXPECT_EQ(GetParam().afterNext, view.frame());
}
// The last argument turns each case's name into the test's name. GoogleTest needs these names to
// be unique and made of letters, digits and underscores, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(, FrameButtons, ::testing::ValuesIn(kFrameCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The first argument picks the list (1 colour table, 2 zoom, 3 tool, 4 tiling) and the second the
// entry, counted from 0. An entry is not the value sent: entry 3 of the tool list selects tool 4,
// and entry 8 of the tiling list, its last, gives 5 columns by 6 rows.
TEST_F(ImageViewingTest, PresetListsSendTheirValues) {
    viewing.nodeClicked(seriesB->child(0));
    viewing.presetChosen(1, 3);
    EXPECT_EQ(-2, view.colourTable());
    viewing.presetChosen(2, 4);
    EXPECT_FALSE(view.fit());
    EXPECT_EQ(300, view.zoom());
    // Entry 0 of the zoom list turns fitting back on, which entry 4 had switched off when it set a
    // zoom of 300.
    viewing.presetChosen(2, 0);
    EXPECT_TRUE(view.fit());
    viewing.presetChosen(3, 3);
    EXPECT_EQ(4, view.tool());
    viewing.presetChosen(4, 8);
    EXPECT_EQ(5, view.tiles().columns);
    EXPECT_EQ(6, view.tiles().rows);
    // No entry selected: nothing is sent.
    for (int list = 1; list <= 4; ++list) viewing.presetChosen(list, -1);
    EXPECT_EQ(-2, view.colourTable());
    EXPECT_EQ(4, view.tool());
    EXPECT_EQ(5, view.tiles().columns);
    EXPECT_EQ(QStringList({"黑白", "增强", "黑白[反]", "增强[反]"}), ImageViewing::presetEntries(1));
    EXPECT_EQ(9, ImageViewing::presetEntries(4).size());
}

// applyLoadSettings puts mask subtraction and fitting into a known state, so the buttons can be
// checked against it. The overlay's state is read first instead and the click has to reverse it,
// whatever it was.
TEST_F(ImageViewingTest, ToggleAndMeasureButtons) {
    viewing.applyLoadSettings();
    EXPECT_FALSE(view.maskSubtraction());
    EXPECT_TRUE(view.fit());
    const bool overlay = view.overlayText();
    viewing.dcmbutn3_Click();
    EXPECT_NE(overlay, view.overlayText());
    viewing.dcmbutn4_Click();
    EXPECT_TRUE(view.maskSubtraction());
    // Starting at -1 makes a callback that isn't called visible. The measuring button sets the
    // tool itself and reports the list entry, which lies one below the tool number: tool 5 is
    // entry 4.
    int selected = -1;
    viewing.selectToolEntry = [&](int entry) { selected = entry; };
    viewing.dcmbutn5_Click();
    EXPECT_EQ(5, view.tool());
    EXPECT_EQ(4, selected);
}

// The check for an image comes before the file dialog. The callback answers like a cancelled
// dialog, which alone would look the same from outside, so the asked flag is what proves that no
// dialog was opened.
TEST_F(ImageViewingTest, SaveWithAnEmptyViewerOpensNoDialog) {
    bool asked = false;
    viewing.chooseFile = [&](bool, const QString&, const QString&) -> std::optional<QString> {
        asked = true;
        return std::nullopt;
    };
    viewing.dcmbutn6_Click();
    EXPECT_FALSE(asked);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("请先选择图像，再进行对图象的操作"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::None, shown[0].icon);
    EXPECT_EQ(dialogs::Buttons::Ok, shown[0].buttons);
}

// One callback serves both buttons, and its first argument tells saving from opening. Title and
// filter are kept from the latest call, so each must be checked before the next button overwrites
// it.
TEST_F(ImageViewingTest, SaveAndOpenThroughTheDialog) {
    viewing.nodeClicked(seriesA->child(0));
    const QString out = env.fx.file("saved.bmp");
    QString title, filter;
    viewing.chooseFile = [&](bool save, const QString& t, const QString& f) -> std::optional<QString> {
        title = t;
        filter = f;
        return save ? out : path("XA/P1/4/b1.dcm");
    };
    viewing.dcmbutn6_Click();
    EXPECT_EQ(QStringLiteral("图像另存为"), title);
    // Loading the file back shows that it exists and holds an image Qt can read, which a check for
    // existence would not.
    EXPECT_FALSE(QImage(out).isNull());
    viewing.dcmbutn7_Click();
    EXPECT_EQ(QStringLiteral("打开图像"), title);
    EXPECT_EQ(QStringLiteral("*.dcm|*.dcm|All Files (*.*)|*.*"), filter);
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), view.file());
    // The open button updates the indicator to the opened file, although the key of the series
    // loaded earlier stays.
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), viewing.indicator.tip);
    EXPECT_EQ("root1.2.3.1", viewing.LoadedSeriesKey);  // the open button leaves it
    // A cancelled dialog changes nothing.
    viewing.chooseFile = [](bool, const QString&, const QString&) { return std::optional<QString>(); };
    viewing.dcmbutn7_Click();
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), view.file());
}

// Each case gives a file, a receive folder and the text stored as the picture's source. The test
// uses it both ways, so the text has to be enough to find the same file again.
struct SourceCase {
    const char* name;
    const char* file;
    const char* root;
    const char* source;
};
// A file below the folder is stored as the rest of its path with backslashes, and a slash at the
// folder's end makes no difference. Other files keep their path unchanged. siblingFolder guards
// against comparing plain text: /data/dicom2 starts with /data/dicom but is another folder.
const SourceCase kSourceCases[] = {
    {.name = "under", .file = "/data/dicom/XA/P1/3/a.dcm", .root = "/data/dicom", .source = "\\XA\\P1\\3\\a.dcm"},
    {.name = "rootWithSlash", .file = "/data/dicom/XA/a.dcm", .root = "/data/dicom/", .source = "\\XA\\a.dcm"},
    {.name = "outside", .file = "/home/u/a.dcm", .root = "/data/dicom", .source = "/home/u/a.dcm"},
    {.name = "siblingFolder", .file = "/data/dicom2/a.dcm", .root = "/data/dicom", .source = "/data/dicom2/a.dcm"},
    {.name = "emptyRoot", .file = "/home/u/a.dcm", .root = "", .source = "\\home\\u\\a.dcm"},
};
class PictureSource : public ::testing::TestWithParam<SourceCase> {};
TEST_P(PictureSource, StoredAndFoundAgain) {
    const QString source = editor::pictureSourceOf(GetParam().file, GetParam().root);
    EXPECT_EQ(QString::fromUtf8(GetParam().source), source);
    // Turning the source back into a path uses the same folder as storing it did. A short source
    // such as \XA\a.dcm means nothing without that folder.
    EXPECT_EQ(QString::fromUtf8(GetParam().file), editor::pictureSourcePath(source, GetParam().root));
}
INSTANTIATE_TEST_SUITE_P(, PictureSource, ::testing::ValuesIn(kSourceCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Adds a new session to each test, so its picture slots start out free. The slot flags in
// editor::PictureSlotFlags are not part of it; they are reached through the namespace and not
// through the session.
class Capture : public ImageViewingTest {
protected:
    editor::ReportSession session;
};

// The first call breaks two rules at once, no editing and no image, and gets the message about
// editing, which shows that this is checked first. The second call has just the empty viewer left,
// the third a loaded image but full slots.
TEST_F(Capture, RefusalsComeInOrderAndChangeNothing) {
    EXPECT_EQ(-1, editor::capturePicture(session, false, viewing));
    EXPECT_EQ(-1, editor::capturePicture(session, true, viewing));
    viewing.nodeClicked(seriesA->child(0));
    // A slot counts as taken when its tag is not empty. The flags are left alone here, and they
    // must still be false after the three refusals.
    for (auto& s : session.pictureSlots) s.tag = "taken";
    EXPECT_EQ(-1, editor::capturePicture(session, true, viewing));
    const auto shown = env.fx.messages();
    ASSERT_EQ(3, shown.size());
    EXPECT_EQ(QStringLiteral("请在编辑状态下进行此操作"), shown[0].text);
    EXPECT_EQ(QStringLiteral("请先选择图像，再进行对图象的操作"), shown[1].text);
    EXPECT_EQ(QStringLiteral("图片已经加满，请删除后再进行添加操作"), shown[2].text);
    for (const auto& m : shown) {
        EXPECT_EQ(QStringLiteral("提示"), m.title);
        EXPECT_EQ(dialogs::Icon::Information, m.icon);
    }
    for (bool flag : editor::PictureSlotFlags) EXPECT_FALSE(flag);
}

// Three captures of a3 fill slots 0 to 2. Slot 1 is then cleared while slot 2 stays taken, so the
// next capture shows that the lowest gap is used and not the place after the last picture.
TEST_F(Capture, FillsTheLowestFreeSlotWithItsSource) {
    viewing.nodeClicked(seriesA->child(2));
    ASSERT_EQ(0, editor::capturePicture(session, true, viewing));
    ASSERT_EQ(1, editor::capturePicture(session, true, viewing));
    ASSERT_EQ(2, editor::capturePicture(session, true, viewing));
    // Deleting the second picture frees its place for the next capture.
    session.pictureSlots[1] = {};
    // Another image is opened before capturing again, so the source in slot 1 can be told from the
    // one its earlier picture had.
    viewing.nodeClicked(seriesB->child(0));
    ASSERT_EQ(1, editor::capturePicture(session, true, viewing));
    const auto& s = session.pictureSlots[1];
    // Each slot has one file of its own, and the tag holds that file's path. A picture captured
    // into a freed slot therefore lies where the earlier one lay.
    EXPECT_EQ(editor::pictureFile(1), s.tag);
    EXPECT_EQ("\\XA\\P1\\4\\b1.dcm", s.dicomPath);
    EXPECT_EQ("1", s.frame);
    // The third image of a series of single images is its own file's one frame.
    EXPECT_EQ("\\XA\\P1\\3\\a3.dcm", session.pictureSlots[0].dicomPath);
    EXPECT_EQ("1", session.pictureSlots[0].frame);
    EXPECT_TRUE(editor::PictureSlotFlags[1]);
    const QImage written(s.tag);
    ASSERT_FALSE(written.isNull());
    // The picture has the size of the viewer, 64 by 64 here, and not the size of the DICOM image.
    EXPECT_EQ(view.size(), written.size());
}

// A frame the viewer cannot decode shows only why: capturing it refuses and fills no slot.
TEST_F(Capture, AFrameThatCannotBeShownIsNotCaptured) {
    // A series of a good image and one whose lossless JPEG frame starts with a TEM marker.
    write("XA/P1/6/g1.dcm", {.rows = 1, .columns = 1, .seriesUid = "1.2.3.6", .instanceNumber = 1});
    ASSERT_TRUE(dicomfixtures::writeXaWithPixelData(
        path("XA/P1/6/t2.dcm"), {.rows = 1, .columns = 1, .seriesUid = "1.2.3.6", .instanceNumber = 2},
        EXS_JPEGProcess14SV1, {{0xFF, 0x01, 0, 0, 0, 0, 0, 0}}));
    // The series is hung under the fixture's study item, so TearDown deletes it with the rest.
    QTreeWidgetItem* series = node(top, "root1.2.3.6");
    viewing.nodeClicked(node(series, "XA\\P1\\6\\g1", 1));
    viewing.nodeClicked(node(series, "XA\\P1\\6\\t2", 2));
    // Makes sure the viewer really stands on the undecodable second image. Without this the
    // refusal below could come from a different position.
    ASSERT_EQ(2, view.frame());
    EXPECT_EQ(-1, editor::capturePicture(session, true, viewing));
    EXPECT_TRUE(view.showsFailedFrame());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("当前图像无法显示，不能截图"), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    // Besides the return value, the refusal must leave no trace: no tag in a slot and no file
    // written for slot 0.
    for (const auto& slot : session.pictureSlots) EXPECT_TRUE(slot.tag.isEmpty());
    EXPECT_FALSE(QFile::exists(editor::pictureFile(0)));
    // The good image beside it is captured as usual.
    viewing.nodeClicked(series->child(0));
    EXPECT_FALSE(view.showsFailedFrame());
    EXPECT_EQ(0, editor::capturePicture(session, true, viewing));
}

// The picture is the image as the physician sees it (window, zoom, subtraction, colour
// table) without the overlay text.
TEST_F(Capture, ThePictureIsTheViewAsSeenWithoutOverlayText) {
    // The settings below are chosen so that a capture that ignored one of them would differ from
    // the view: a later frame, subtraction, another colour table, a high zoom without fitting and
    // a window of its own.
    viewing.nodeClicked(seriesB->child(0));
    view.resize(240, 240);
    view.setFrame(3);
    view.setOverlayText(true);
    view.setColourTable(2);
    view.setFit(false);
    view.setZoom(1600);
    view.setMaskSubtraction(true);
    view.setWindow({150, 200});
    ASSERT_EQ(0, editor::capturePicture(session, true, viewing));
    const QImage written(editor::pictureFile(0));
    ASSERT_EQ(view.size(), written.size());
    // The same view is rendered twice in memory, without and with the overlay text. The first is
    // what the stored picture should look like. The second proves that the overlay would be
    // visible, as otherwise its absence from the picture would show nothing.
    const QImage bare = view.renderView(QSize(), false);
    const QImage withText = view.renderView(QSize(), true);
    int differsFromBare = 0;
    int textPixels = 0;
    // Every second pixel in both directions is sampled, which makes 120 times 120, or 14400,
    // samples of the 240 by 240 view.
    for (int y = 0; y < bare.height(); y += 2) {
        for (int x = 0; x < bare.width(); x += 2) {
            const QRgb w = written.pixel(x, y);
            const QRgb b = bare.pixel(x, y);
            // The comparison yields 0 or 1, so this counts samples. A sample counts when its red
            // and green differences add up to more than 40: 15 and 20 do not count, 25 and 20 do.
            // Small changes from storing the picture are let through that way.
            differsFromBare += std::abs(qRed(w) - qRed(b)) + std::abs(qGreen(w) - qGreen(b)) > 40;
            textPixels += withText.pixel(x, y) != b;
        }
    }
    EXPECT_GT(textPixels, 50);  // the overlay draws something where the picture has none
    EXPECT_LT(differsFromBare, 10);
    // The centre shows the subtracted frame (frame 3 minus frame 1: 200) in the enhanced table.
    const QRgb centre = written.pixel(120, 120);
    // The expected colour is worked out from the parts of the pipeline: the window turns the value
    // 200 into a byte, and the byte picks the entry in the colour table. The tolerance of 12 again
    // allows for the stored file.
    const QRgb want = dicomviewer::colourTable(2)[dicomviewer::windowByte(200, {150, 200})];
    EXPECT_NEAR(qRed(want), qRed(centre), 12);
    EXPECT_NEAR(qGreen(want), qGreen(centre), 12);
}

// An ordinary picture can be captured too, but it is no DICOM image to return to. Path and frame
// of the source stay empty while the picture file itself is written.
TEST_F(Capture, APictureLeavesTheSourceEmpty) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString jpg = env.fx.file("shot.jpg");
    ASSERT_TRUE(picture.save(jpg));
    ASSERT_TRUE(view.setFile(jpg));
    ASSERT_EQ(0, editor::capturePicture(session, true, viewing));
    EXPECT_TRUE(session.pictureSlots[0].dicomPath.isEmpty());
    EXPECT_TRUE(session.pictureSlots[0].frame.isEmpty());
    EXPECT_TRUE(QFile::exists(editor::pictureFile(0)));
}

// The editor and the image browser both hold a viewer, a tree and an ImageViewing. Tests with this
// parameter run the same steps on each.
struct FormCase {
    const char* name;
    bool browser;
};
const FormCase kFormCases[] = {{.name = "editor", .browser = false}, {.name = "browser", .browser = true}};
// The image browser or the editor, and the image viewing it holds.
std::unique_ptr<QWidget> makeForm(bool browser, ImageViewing*& viewing) {
    // The viewing pointer handed back points into the form. It is valid for as long as the
    // returned form lives, so the caller has to keep the form.
    if (browser) {
        auto* f = new editor::FrmDcmview;
        viewing = &f->viewing();
        return std::unique_ptr<QWidget>(f);
    }
    auto* f = new editor::DataRecord;
    viewing = &f->imageViewing();
    return std::unique_ptr<QWidget>(f);
}
// The form, its viewer and its tree emptied, the viewing's receive folder set to root.
struct FormParts {
    std::unique_ptr<QWidget> form;
    ImageViewing* viewing = nullptr;
    dicomviewer::DicomView* viewer = nullptr;
    QTreeWidget* tree = nullptr;
};
// The viewer and tree are children of the form and go with it, so FormParts must be kept while
// they are used. Either pointer is null when the form has no child of that name, which callers
// check. The tree is cleared so that it holds nothing but the test's nodes.
FormParts formWithEmptyTree(bool browser, const QString& root) {
    FormParts p;
    p.form = makeForm(browser, p.viewing);
    p.viewing->DicomRoot = root;
    p.viewer = p.form->findChild<dicomviewer::DicomView*>("DicomView1");
    p.tree = p.form->findChild<QTreeWidget*>("TreeView1");
    if (p.tree) p.tree->clear();
    return p;
}
class Forms : public ImageViewingTest, public ::testing::WithParamInterface<FormCase> {};
// Checks what the forms set up by themselves: load settings, placeholder texts, the seven buttons,
// and the connections from the measuring button to the tool list and from the tree to the viewer.
TEST_P(Forms, LoadWithTheViewerToolsAndListsUnselected) {
    ImageViewing* v = nullptr;
    const std::unique_ptr<QWidget> form = makeForm(GetParam().browser, v);
    auto* viewer = form->findChild<dicomviewer::DicomView*>("DicomView1");
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->fit());
    EXPECT_FALSE(viewer->maskSubtraction());
    EXPECT_EQ(1, viewer->displaySetting(204));
    EXPECT_TRUE(viewer->displayOption(246));
    // Each list starts with no entry selected and shows its starting value as placeholder text.
    // Choosing the first entry is then still a change of the index; with entry 0 preselected it
    // would not be.
    const char* starts[] = {"黑白", "合适", "对照", "1x1"};
    for (int list = 1; list <= 4; ++list) {
        auto* combo = form->findChild<QComboBox*>(QStringLiteral("dcmCombo%1").arg(list));
        ASSERT_TRUE(combo);
        EXPECT_EQ(-1, combo->currentIndex());
        EXPECT_EQ(QString::fromUtf8(starts[list - 1]), combo->placeholderText());
    }
    for (int i = 1; i <= 7; ++i) EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("dcmbutn%1").arg(i))) << i;
    // The measuring button selects the list's entry.
    v->dcmbutn5_Click();
    // The test sets no selectToolEntry callback here, so the entry can only have been selected by
    // the form's own connection.
    EXPECT_EQ(4, form->findChild<QComboBox*>("dcmCombo3")->currentIndex());
    // A click on the form's own tree goes to its viewer.
    v->DicomRoot = root;
    auto* tree = form->findChild<QTreeWidget*>("TreeView1");
    ASSERT_TRUE(tree);
    // Clearing the tree first leaves the test's series as its one top-level item. addTopLevelItem
    // then hands that item to the tree, which deletes it with the form.
    tree->clear();
    auto* series = node(nullptr, "root1.2.3.2");
    tree->addTopLevelItem(series);
    node(series, "XA\\P1\\4\\b1", 1);
    emit tree->itemClicked(series, 0);
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), viewer->file());
}
INSTANTIATE_TEST_SUITE_P(, Forms, ::testing::ValuesIn(kFormCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Stepping through a series of single images and a run after it, in the editor and in the
// browser: the tree's current item is the image shown, through every frame and back round.
TEST_P(Forms, TheTreesHighlightFollowsTheImageShown) {
    // A fourth file with two frames joins series A, giving 5 frames in 4 images. It has to be
    // written before the click that loads the series.
    write("XA/P1/3/a4.dcm", {.frames = 2, .seriesUid = "1.2.3.1", .instanceNumber = 4});
    const FormParts f = formWithEmptyTree(GetParam().browser, root);
    dicomviewer::DicomView* viewer = f.viewer;
    QTreeWidget* tree = f.tree;
    ASSERT_TRUE(viewer && tree);
    auto* study = node(nullptr, "top5");
    tree->addTopLevelItem(study);
    auto* series = node(study, "root1.2.3.1");
    for (int i = 1; i <= 4; ++i) node(series, QStringLiteral("XA\\P1\\3\\a%1").arg(i), i);
    // A click on the series node makes it the current item, then shows its first image.
    tree->setCurrentItem(series);
    // Emitting the signal by hand does not change the current item as a real click would, which is
    // why the item is set first.
    emit tree->itemClicked(series, 0);
    ASSERT_EQ(5, viewer->frameCount());
    // Gives the key of the current item, or "none" when there is none. Standard strings are used
    // so that a failed comparison prints readable text.
    const auto current = [&] {
        return tree->currentItem() ? tree->currentItem()->data(0, Qt::UserRole).toString().toStdString() : "none";
    };
    const char* want[] = {"a1", "a2", "a3", "a4", "a4", "a1"};  // the image of frames 1 to 5, then 1 again
    for (int k = 0; k < int(std::size(want)); ++k) {
        // The click has already shown frame 1, so the first round just checks it. Frames 4 and 5
        // both belong to a4 and must leave the highlight there; the next step wraps to frame 1 and
        // so to a1.
        if (k > 0) viewer->nextFrame();
        EXPECT_EQ(std::string("XA\\P1\\3\\") + want[k], current()) << "frame " << viewer->frame();
    }
    // From frame 1 a step back wraps to frame 5, so the highlight has to jump from the first image
    // to the last.
    viewer->previousFrame();
    EXPECT_EQ("XA\\P1\\3\\a4", current());
    EXPECT_TRUE(series->isExpanded());  // the highlight is in view
}

// The hooks are called directly with the form, without a button in between. The form starts
// outside its editing state, so the capture is refused before the empty viewer matters.
TEST_F(ImageViewingTest, EditorCaptureHookRefusesOutsideEditing) {
    editor::DataRecord form;
    // Drops what creating the form may have reported, so the count below covers the capture alone.
    env.fx.messages();
    editor::DataRecord::hooks().capture(form);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("请在编辑状态下进行此操作"), shown[0].text);
    // The clear hook empties the viewer and the indicator.
    form.imageViewing().setIndicatorDicom("x.dcm");
    // The viewer is given a file and the indicator a text first, so that finding both empty
    // afterwards is the work of the clear hook.
    ASSERT_TRUE(form.viewer()->setFile(path("XA/P1/4/b1.dcm")));
    editor::DataRecord::hooks().clearViewer(form);
    EXPECT_TRUE(form.viewer()->file().isEmpty());
    EXPECT_EQ(ImageViewing::Indicator{}, form.imageViewing().indicator);
}

// Closing empties the viewer, so the remembered series key has to go with it. If it stayed, the
// next click in the same series would count as a mere change of frame in a run that is no longer
// loaded.
TEST_F(ImageViewingTest, BrowserOpenedAgainLoadsTheFileAgain) {
    editor::FrmDcmview form;
    form.viewing().DicomRoot = root;
    form.viewing().nodeClicked(seriesA->child(0));
    EXPECT_EQ("root1.2.3.1", form.viewing().LoadedSeriesKey);
    form.show();
    form.close();
    EXPECT_TRUE(form.viewing().LoadedSeriesKey.isEmpty());
    // Closing frees the run's frames.
    EXPECT_TRUE(form.viewer()->file().isEmpty());
    EXPECT_FALSE(form.viewer()->document());
    form.viewing().nodeClicked(seriesA->child(1));
    EXPECT_EQ(path("XA/P1/3/a2.dcm"), form.viewer()->file());
}

// Starts with two pictures of frame 2 of b1 in slots 0 and 1 and the other slots free. The
// selection starts with nothing selected.
class Pictures : public ImageViewingTest {
protected:
    void SetUp() override {
        // The base part must run first, since it writes the files and builds the nodes clicked
        // below.
        ImageViewingTest::SetUp();
        viewing.nodeClicked(seriesB->child(0));
        view.setFrame(2);
        ASSERT_EQ(0, editor::capturePicture(session, true, viewing));
        ASSERT_EQ(1, editor::capturePicture(session, true, viewing));
        env.fx.messages();
    }
    editor::ReportSession session;
    editor::PictureSelection selection;
};

// Gives the second press and the state expected after it. A shown value of -1 means that no
// picture is selected.
struct PressCase {
    const char* name;
    int slot;
    Qt::MouseButton button;
    int shown;
    bool enabled;
};
const PressCase kPressCases[] = {
    {.name = "left", .slot = 1, .button = Qt::LeftButton, .shown = 1, .enabled = true},
    {.name = "right", .slot = 1, .button = Qt::RightButton, .shown = -1, .enabled = false},
    {.name = "middleOnlyHides", .slot = 1, .button = Qt::MiddleButton, .shown = -1, .enabled = true},
    {.name = "freeSlot", .slot = 3, .button = Qt::RightButton, .shown = 0, .enabled = true},
};
class PressPicture : public Pictures, public ::testing::WithParamInterface<PressCase> {};
TEST_P(PressPicture, SelectsAsTheButtonSays) {
    // Every case starts with slot 0 selected and the buttons enabled, so a press that changes
    // nothing can be told from one that clears. A right press clears both, a middle press hides
    // the selection but leaves the buttons enabled, and a press on the free slot 3 keeps slot 0
    // selected.
    editor::pressPicture(session, selection, 0, Qt::LeftButton);
    editor::pressPicture(session, selection, GetParam().slot, GetParam().button);
    EXPECT_EQ(GetParam().shown, selection.shown);
    EXPECT_EQ(GetParam().enabled, selection.buttonsEnabled);
}
INSTANTIATE_TEST_SUITE_P(, PressPicture, ::testing::ValuesIn(kPressCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Showing a picture changes the file in the viewer and the indicator together. In the second half
// the file of slot 0 is removed while its slot is still filled, and the viewer must stay on
// picture 1.
TEST_F(Pictures, ShowingAPictureSetsThePictureIndicator) {
    editor::showPicture(session, 1, viewing);
    EXPECT_EQ(editor::pictureFile(1), view.file());
    EXPECT_EQ("JPG", viewing.indicator.caption);
    EXPECT_EQ(0xC0C000u, viewing.indicator.bordercolor);
    // A missing file changes nothing.
    QFile::remove(editor::pictureFile(0));
    editor::showPicture(session, 0, viewing);
    EXPECT_EQ(editor::pictureFile(1), view.file());
}

// The callback tells the caller to switch to the image view. It must not run when nothing is
// selected, and must run when the source is opened.
TEST_F(Pictures, ReopenTheSourceAtItsFrame) {
    bool switched = false;
    editor::reopenPictureSource(session, selection, viewing, [&] { switched = true; });
    EXPECT_FALSE(switched);  // nothing selected
    // Showing the picture first puts a JPG into the viewer, so the return to b1 at frame 2 and the
    // DCM caption are real changes. Frame 2 is where the fixture took the picture.
    editor::showPicture(session, 1, viewing);
    editor::pressPicture(session, selection, 1, Qt::LeftButton);
    editor::reopenPictureSource(session, selection, viewing, [&] { switched = true; });
    EXPECT_TRUE(switched);
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), view.file());
    EXPECT_EQ(2, view.frame());
    EXPECT_EQ("DCM", viewing.indicator.caption);
}

struct ReopenCase {
    const char* name;
    const char* source;
    const char* message;
};
// Both cases keep the viewer as it is but explain it differently: one says that the report was
// made without a DICOM image, the other that the image's file was lost or moved.
const ReopenCase kReopenCases[] = {
    {.name = "noSource", .source = "", .message = "没有相关的DICOM图象，创建报告时就没有使用DICOM图象"},
    {.name = "lost", .source = "\\XA\\P1\\4\\moved.dcm", .message = "没有相关的DICOM图象，文件丢失或移动"},
};
class ReopenRefused : public Pictures, public ::testing::WithParamInterface<ReopenCase> {};
TEST_P(ReopenRefused, ShowsWhyAndKeepsTheViewer) {
    // The source is replaced after the capture, so the slot still holds a good picture and just
    // its way back is broken.
    session.pictureSlots[0].dicomPath = QString::fromUtf8(GetParam().source);
    editor::pressPicture(session, selection, 0, Qt::LeftButton);
    const QString before = view.file();
    editor::reopenPictureSource(session, selection, viewing, nullptr);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString::fromUtf8(GetParam().message), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(before, view.file());
}
INSTANTIATE_TEST_SUITE_P(, ReopenRefused, ::testing::ValuesIn(kReopenCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A picture's source names the file of the image and the frame in that file. Pictures stored
// by earlier versions counted the frame through the series from the file they name: a frame
// beyond that file's own still opens the image they were taken from.
struct SourceFrameCase {
    const char* name;
    const char* source;  // path and frame
    bool inTree;         // the study tree lists the file
    const char* file;    // the file shown
    int frame;           // its frame shown
    int value;           // the frame's pixels
};
// In the two earlier-version cases the number is the place in the whole run. The file a1 has one
// frame, so a1 with 2 means the run's second image: a2, its frame 1, value 20. Likewise a2 with 3
// means the third image, a3, and not a place counted on from a2.
const SourceFrameCase kSourceFrames[] = {
    {"ownFile", "\\XA\\P1\\3\\a2.dcm|1", true, "a2.dcm", 1, 20},
    {"ownFileWithoutTree", "\\XA\\P1\\3\\a2.dcm|1", false, "a2.dcm", 1, 20},
    {"frameOfARun", "\\XA\\P1\\4\\b1.dcm|2", true, "b1.dcm", 2, 100},
    {"earlierVersionCountedThroughTheSeries", "\\XA\\P1\\3\\a1.dcm|2", true, "a2.dcm", 1, 20},
    {"earlierVersionFromALaterImage", "\\XA\\P1\\3\\a2.dcm|3", true, "a3.dcm", 1, 30},
};
// GoogleTest finds this function by the type of its argument and prints the case's name in reports
// instead of the raw bytes of the struct.
void PrintTo(const SourceFrameCase& c, std::ostream* os) { *os << c.name; }
class SourceFrame : public Pictures, public ::testing::WithParamInterface<SourceFrameCase> {};
TEST_P(SourceFrame, OpensTheImageItNames) {
    const SourceFrameCase& c = GetParam();
    QTreeWidget tree;
    // The tree becomes the owner of the fixture's study item here. The cases without it show that
    // a source naming a file's own frame opens without a study tree listing it.
    if (c.inTree) tree.addTopLevelItem(top);
    viewing.studyTree = &tree;
    // The fixture's nodes stay the fixture's.
    const auto giveBack = qScopeGuard([&] {
        // The guard is declared after the tree, so it runs before the tree is destroyed, on every
        // way out of the test. It drops the pointer to the tree and takes the study item back,
        // which would otherwise be deleted both by the tree and by TearDown.
        viewing.studyTree = nullptr;
        if (c.inTree) tree.takeTopLevelItem(0);
    });
    // The case keeps path and frame in one text parted by a bar; the slot stores them as two
    // fields.
    const QStringList source = QString::fromUtf8(c.source).split('|');
    session.pictureSlots[0].dicomPath = source[0];
    session.pictureSlots[0].frame = source[1];
    editor::pressPicture(session, selection, 0, Qt::LeftButton);
    // The callback for switching views is left empty here, and the image must open all the same.
    editor::reopenPictureSource(session, selection, viewing, nullptr);
    // The viewer counts frames through the whole run. frameFile and frameInFile translate that
    // number into the file and the frame within it, so the check holds however many images were
    // loaded around it.
    EXPECT_EQ(c.file, QFileInfo(view.frameFile(view.frame())).fileName().toStdString());
    EXPECT_EQ(c.frame, view.frameInFile(view.frame()));
    EXPECT_EQ(c.value, shownValue());
    if (c.inTree) {
        const QTreeWidgetItem* current = tree.currentItem();
        // The highlighted node is matched by the last part of its key: XA\P1\3\a2 gives a2, the
        // file's name without its extension.
        EXPECT_EQ(QFileInfo(c.file).completeBaseName().toStdString(),
                  current ? current->data(0, Qt::UserRole).toString().section('\\', -1).toStdString() : "none");
    }
    EXPECT_TRUE(env.fx.messages().isEmpty());
}
INSTANTIATE_TEST_SUITE_P(, SourceFrame, ::testing::ValuesIn(kSourceFrames),
                         [](const auto& i) { return std::string(i.param.name); });

// The steps follow the order of the checks. Without editing there is a message even though nothing
// is selected; with editing but no selection the call returns silently; only then comes the
// question, and Cancel keeps the file.
TEST_F(Pictures, DeleteAsksAndEmptiesTheSelectedSlot) {
    EXPECT_FALSE(editor::deleteSelectedPicture(session, selection, false));
    auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("请在编辑状态下对报告图片进行删除"), shown[0].text);
    EXPECT_EQ(QStringLiteral("操作取消"), shown[0].title);
    EXPECT_FALSE(editor::deleteSelectedPicture(session, selection, true));  // nothing selected
    EXPECT_TRUE(env.fx.messages().isEmpty());
    editor::pressPicture(session, selection, 0, Qt::LeftButton);
    env.fx.answerWith(dialogs::Answer::Cancel);
    EXPECT_FALSE(editor::deleteSelectedPicture(session, selection, true));
    EXPECT_TRUE(QFile::exists(editor::pictureFile(0)));
    env.fx.answerWith(dialogs::Answer::Ok);
    EXPECT_TRUE(editor::deleteSelectedPicture(session, selection, true));
    shown = env.fx.messages();
    // The list now holds both questions, the cancelled one and the confirmed one, so the last
    // entry is the one to check.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(QStringLiteral("请确认是否删除当前被选中的报告图片"), shown.back().text);
    EXPECT_EQ(dialogs::Buttons::OkCancel, shown.back().buttons);
    EXPECT_FALSE(QFile::exists(editor::pictureFile(0)));
    EXPECT_TRUE(session.pictureSlots[0].tag.isEmpty());
    EXPECT_TRUE(session.pictureSlots[0].dicomPath.isEmpty());
    EXPECT_FALSE(editor::PictureSlotFlags[0]);
    // Deleting slot 0 clears its file, tag, source and flag but must not move or free its
    // neighbour in slot 1.
    EXPECT_TRUE(editor::PictureSlotFlags[1]);
    EXPECT_EQ(-1, selection.shown);
    EXPECT_FALSE(selection.buttonsEnabled);
    // The next capture goes to the freed place.
    EXPECT_EQ(0, editor::capturePicture(session, true, viewing));
}

// Goes through the editor's own picture boxes rather than calling pressPicture. Only the slots are
// copied into its session; the picture files themselves are found through their paths.
TEST_F(Pictures, EditorPressShowsTheFrameAndEnablesTheButtons) {
    editor::DataRecord form;
    form.session().pictureSlots = session.pictureSlots;
    form.imageViewing().DicomRoot = root;
    form.refresh();
    QWidget* second = testsupport::arrayControl(&form, "Picload", 1);
    ASSERT_TRUE(second);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), second->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event is delivered straight to the box, so the form does not have to be shown.
    QApplication::sendEvent(second, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), second->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(second, &release);
    EXPECT_EQ(1, form.pictureSelection().shown);
    const auto frames = form.findChildren<QWidget*>("ShapeSelR");
    EXPECT_EQ(4, frames.size());
    // There is one selection frame per slot, with the slot in its index property. isHidden is
    // asked and not isVisible, because the form is not shown and a child of a window that isn't
    // shown counts as not visible.
    for (QWidget* frame : frames)
        EXPECT_EQ(frame->property("index").toInt() == 1, !frame->isHidden());
    EXPECT_TRUE(form.findChild<QWidget*>("ButtnPicDel")->isEnabled());
    EXPECT_EQ(editor::pictureFile(1), form.viewer()->file());
    // Opening the source also puts the editor into view mode 1, which is checked after the
    // viewer's file.
    form.ButtnPicDcm_Click();
    EXPECT_EQ(path("XA/P1/4/b1.dcm"), form.viewer()->file());
    EXPECT_EQ(1, form.session().ViewMode);
}

// The editor shown in its editing state with dark pictures in slots 0 to 2 and slot 3 free.
class SelectionFrame : public ImageViewingTest {
protected:
    // The pictures are nearly black, so no pixel of them can pass for the pure red of a selection
    // frame. Editing is entered because deleting a picture requires it.
    void SetUp() override {
        ImageViewingTest::SetUp();
        QImage dark(64, 64, QImage::Format_RGB32);
        dark.fill(qRgb(6, 6, 6));
        form.session().enterEditing();
        for (int i = 0; i < 3; ++i) {
            // File, tag and flag are set together, the same three things a capture leaves behind
            // for a slot.
            ASSERT_TRUE(dark.save(editor::pictureFile(i), "JPG"));
            form.session().pictureSlots[i].tag = editor::pictureFile(i);
            editor::PictureSlotFlags[i] = true;
        }
        form.refresh();
        form.show();
    }
    QWidget* picture(int slot) { return testsupport::arrayControl(&form, "Picload", slot); }
    void press(int slot, Qt::MouseButton button) {
        QWidget* box = picture(slot);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    }
    // Each picture as the picture column draws it: 1 when a red line runs along each of its
    // four sides just outside it (within two pixels), 0 when no red lies within two pixels of
    // it, -1 otherwise (part of a frame, or red over the picture).
    std::array<int, 4> framed() {
        // The whole column is drawn into one image because the red lines lie outside the picture
        // boxes, where an image of a single box would not have them.
        const QImage column = form.findChild<QWidget*>("RptPictureBox")->grab().toImage();
        // Just pure red counts, whatever the alpha. Points outside the column count as not red, so
        // scanning two pixels beyond a box at the border stays within the image.
        auto red = [&](int x, int y) {
            return column.rect().contains(x, y) && (column.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
        };
        // A red line of n pixels from `from` along `along`, one or two pixels out of the box.
        auto edge = [&](QPoint from, QPoint out, QPoint along, int n) {
            // The line has to be unbroken over its full length at one distance. Red pixels that
            // switch between distance 1 and 2 do not make a side.
            for (int d : {1, 2}) {
                int k = 0;
                while (k < n && red(from.x() + out.x() * d + along.x() * k, from.y() + out.y() * d + along.y() * k))
                    ++k;
                if (k == n) return true;
            }
            return false;
        };
        std::array<int, 4> out{};
        for (int i = 0; i < 4; ++i) {
            // The loops cover the box widened by two pixels on each side and sort each red pixel
            // by whether it lies in the box or around it.
            const QRect b = picture(i)->geometry();
            int inside = 0, near = 0;
            for (int y = b.top() - 2; y <= b.bottom() + 2; ++y)
                for (int x = b.left() - 2; x <= b.right() + 2; ++x)
                    if (red(x, y)) ++(b.contains(x, y) ? inside : near);
            const bool sides = edge(b.topLeft(), {-1, 0}, {0, 1}, b.height()) &&
                               edge(b.topRight(), {1, 0}, {0, 1}, b.height()) &&
                               edge(b.topLeft(), {0, -1}, {1, 0}, b.width()) &&
                               edge(b.bottomLeft(), {0, 1}, {1, 0}, b.width());
            // The order of these tests matters. Red inside the box gives -1 even with four good
            // sides. Four sides then give 1, no red around gives 0, and what remains, such as
            // three sides of four, gives -1.
            out[i] = inside > 0 ? -1 : sides ? 1 : near == 0 ? 0 : -1;
        }
        return out;
    }

    // Declared in the derived class, so the form is destroyed before the environment in the base
    // class that it works in.
    editor::DataRecord form;
};

enum class AfterSelecting { Nothing, OtherPicture, RightButton, FreeSlot, DeletePicture, NewReport, OpenReport };
// framed holds one expected value per slot, in the same form as framed() returns them: {0, 1, 0,
// 0} means that slot 1 alone has its frame.
struct SelectionCase {
    const char* name;
    AfterSelecting then;
    std::array<int, 4> framed;
};
const SelectionCase kSelectionCases[] = {
    {.name = "selected", .then = AfterSelecting::Nothing, .framed = {0, 1, 0, 0}},
    {.name = "movesToTheNextSelected", .then = AfterSelecting::OtherPicture, .framed = {0, 0, 1, 0}},
    {.name = "rightButtonHides", .then = AfterSelecting::RightButton, .framed = {0, 0, 0, 0}},
    {.name = "freeSlotKeeps", .then = AfterSelecting::FreeSlot, .framed = {0, 1, 0, 0}},
    {.name = "deletedPicture", .then = AfterSelecting::DeletePicture, .framed = {0, 0, 0, 0}},
    {.name = "newReport", .then = AfterSelecting::NewReport, .framed = {0, 0, 0, 0}},
    {.name = "anotherReportOpened", .then = AfterSelecting::OpenReport, .framed = {0, 0, 0, 0}},
};
class SelectedPicture : public SelectionFrame, public ::testing::WithParamInterface<SelectionCase> {};
// Each case first selects slot 1, so the frame has to move, vanish or stay in response to the
// second action. The drawing and the selection kept by the form are both checked at the end.
TEST_P(SelectedPicture, HasItsRedFrameAndNoOtherDoes) {
    EXPECT_EQ((std::array<int, 4>{0, 0, 0, 0}), framed());
    press(1, Qt::LeftButton);
    switch (GetParam().then) {
    case AfterSelecting::Nothing: break;
    case AfterSelecting::OtherPicture: press(2, Qt::LeftButton); break;
    case AfterSelecting::RightButton: press(1, Qt::RightButton); break;
    case AfterSelecting::FreeSlot: press(3, Qt::LeftButton); break;
    case AfterSelecting::DeletePicture:
        env.fx.answerWith(dialogs::Answer::Ok);
        form.ButtnPicDel_Click();
        // Without a picture there might be no frame for a different reason, so this confirms that
        // the deletion went through.
        ASSERT_TRUE(form.session().pictureSlots[1].tag.isEmpty());
        break;
    case AfterSelecting::NewReport: form.ButtnNew_Click(); break;
    case AfterSelecting::OpenReport: {
        // A stored report with its own second picture, opened over the unsaved one.
        QFile f(editor::pictureFile(1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Stores the picture's bytes in a report row as its second picture, with a source made of
        // path and frame parted by a bar. The row must be the latest insert, because its id is
        // read back with LastInsertId.
        env.fx.exec(QStringLiteral("insert into reports (obligate5, rpdr, picsource2, picture2) "
                                   "values ('D5', ?, '\\a|1', ?)"),
                    {editortest::kUser, f.readAll()});
        // The open report is unsaved, so the question raised when opening another one is answered
        // with No.
        env.fx.answerWith(dialogs::Answer::No);
        ASSERT_TRUE(editor::LoadReportIntoOpenEditor(QString::number(foundation::LastInsertId()),
                                                     editor::OpenProfile::View));
        // The opened report must have a picture in the very slot that was selected. Otherwise a
        // missing frame could be due to an empty slot and not to the selection being reset.
        ASSERT_FALSE(form.session().pictureSlots[1].tag.isEmpty());
        break;
    }
    }
    EXPECT_EQ(GetParam().framed, framed());
    const auto& want = GetParam().framed;
    // Finds the slot expected to have the frame. If no entry is 1, the search ends at 4, which
    // stands for no selection and becomes -1.
    const int shown = static_cast<int>(std::find(want.begin(), want.end(), 1) - want.begin());
    EXPECT_EQ(shown < 4 ? shown : -1, form.pictureSelection().shown);
}
INSTANTIATE_TEST_SUITE_P(, SelectedPicture, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The wheel and the keys over the viewer of each form, as a user reviewing a run uses them.
enum class Over { WheelDown, WheelUp, Key };
struct ReviewStep {
    Over how;
    Qt::Key key;
    int frame;  // the frame shown after it
};
// The steps build on each other, each starting at the frame the one before it reached, beginning
// at frame 1 of 5. Down at 5 wraps to 1 and Up at 1 wraps to 5. Adding or moving a step changes
// the frames after it, and the last one, 2, is also the frame captured afterwards.
const ReviewStep kReview[] = {
    {Over::WheelDown, Qt::Key_unknown, 2}, {Over::Key, Qt::Key_Down, 3},    {Over::Key, Qt::Key_Right, 4},
    {Over::Key, Qt::Key_End, 5},           {Over::Key, Qt::Key_Down, 1},    {Over::Key, Qt::Key_Up, 5},
    {Over::Key, Qt::Key_Left, 4},          {Over::Key, Qt::Key_PageUp, 3},  {Over::Key, Qt::Key_Home, 1},
    {Over::WheelUp, Qt::Key_unknown, 5},   {Over::Key, Qt::Key_PageDown, 1}, {Over::WheelDown, Qt::Key_unknown, 2},
};
// Its viewing member hides the one inherited from the base fixture, so the tests here work on the
// form's viewer and not on the separate one.
class FrameReview : public ImageViewingTest, public ::testing::WithParamInterface<FormCase> {
protected:
    void SetUp() override {
        ImageViewingTest::SetUp();
        write("XA/P1/6/run.dcm", {.frames = 5, .seriesUid = "1.2.3.6"});
        write("XA/P1/7/one.dcm", {.seriesUid = "1.2.3.7"});
        if (GetParam().browser) {
            auto* f = new editor::FrmDcmview;
            viewing = &f->viewing();
            form.reset(f);
        } else {
            editor = new editor::DataRecord;
            editor->session().enterEditing();
            editor->session().ViewMode = 1;  // the picture view
            editor->refresh();
            viewing = &editor->imageViewing();
            form.reset(editor);
        }
        viewing->DicomRoot = root;
        viewer = form->findChild<dicomviewer::DicomView*>("DicomView1");
        ASSERT_TRUE(viewer);
        form->show();
        form->activateWindow();
        // Key events go to the focused widget of the active window, so the test has to wait until
        // the form is active before it can send any.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // A click on the form's tree shows that series.
    void open(const char* seriesKey, const char* imageKey) {
        auto* tree = form->findChild<QTreeWidget*>("TreeView1");
        // Clearing deletes the items of an earlier call, so the function can be used several times
        // in one test.
        tree->clear();
        auto* series = node(nullptr, seriesKey);
        tree->addTopLevelItem(series);
        node(series, imageKey, 1);
        emit tree->itemClicked(series, 0);
    }
    // A delta of 120 is one notch of an ordinary wheel, and a negative one turns it towards the
    // user. The event is sent to the middle of the viewer.
    void wheel(int delta) {
        const QPointF at(viewer->width() / 2, viewer->height() / 2);
        QWheelEvent e(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer, &e);
    }

    std::unique_ptr<QWidget> form;
    // Stays null for the browser, which cannot capture. The name does not get in the way of the
    // namespace, because a name before :: is looked up among namespaces and types only.
    editor::DataRecord* editor = nullptr;
    ImageViewing* viewing = nullptr;
    dicomviewer::DicomView* viewer = nullptr;
};
TEST_P(FrameReview, WheelAndKeysOverTheViewerStepItsFrames) {
    open("root1.2.3.6", "XA\\P1\\6\\run");
    ASSERT_EQ(5, viewer->frameCount());
    // A click on the image gives it the keys.
    QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The keys below are sent to whatever has the focus, so the click must have given it to the
    // viewer and not to a child or another control.
    ASSERT_EQ(viewer, QApplication::focusWidget());
    for (const ReviewStep& step : kReview) {
        // The focused widget is asked for again at each key, so a step that lost the focus would
        // show up as a wrong frame.
        if (step.how == Over::Key) QTest::keyClick(QApplication::focusWidget(), step.key);
        else wheel(step.how == Over::WheelDown ? -120 : 120);
        EXPECT_EQ(step.frame, viewer->frame()) << step.key;
    }
    if (editor) {
        // The frame reached is the one the editor captures.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        // The session was new, so the capture goes to slot 0. Its frame is 2, where the last
        // review step ended.
        EXPECT_EQ(QStringLiteral("2"), editor->session().pictureSlots[0].frame);
    }
    // A single image stays as it is.
    open("root1.2.3.7", "XA\\P1\\7\\one");
    ASSERT_EQ(path("XA/P1/7/one.dcm"), viewer->file());
    // With one frame, stepping, jumping to the end and paging all have to end on frame 1.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageUp}) {
        QTest::keyClick(viewer, key);
        EXPECT_EQ(1, viewer->frame());
    }
    wheel(-120);
    EXPECT_EQ(1, viewer->frame());
}
INSTANTIATE_TEST_SUITE_P(, FrameReview, ::testing::ValuesIn(kFormCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// One series whose second image was sent again with another Series Number: its file lies in
// another folder than its neighbours', the folder of the first still holding the other two.
// Every node, clicked in any order, shows its own image, in the editor and in the browser.
class MovedImage : public ImageViewingTest, public ::testing::WithParamInterface<FormCase> {};
// The second file lies in folder 7 between two files in folder 8, so a run gathered from one
// folder alone would miss an image and shift the numbers after it. Each image is filled with its
// own value to expose that.
TEST_P(MovedImage, EachNodeShowsItsOwnImage) {
    const auto constant = [](int v) { return [v](int, int, int) { return v; }; };
    const QStringList files = {"XA/P1/8/m1.dcm", "XA/P1/7/m2.dcm", "XA/P1/8/m3.dcm"};
    for (int i = 0; i < 3; ++i)
        write(files[i], {.pixel = constant((i + 1) * 10), .seriesUid = "1.2.3.8", .instanceNumber = i + 1});
    const FormParts f = formWithEmptyTree(GetParam().browser, root);
    ImageViewing* v = f.viewing;
    dicomviewer::DicomView* viewer = f.viewer;
    QTreeWidget* tree = f.tree;
    ASSERT_TRUE(viewer && tree);
    auto* series = node(nullptr, "root1.2.3.8");
    tree->addTopLevelItem(series);
    for (int i = 0; i < 3; ++i) {
        QString key = files[i];
        // Builds the node's key from the file's path: XA/P1/7/m2.dcm becomes XA\P1\7\m2, as the
        // last four characters are the extension. The path was copied first because replace
        // changes the string in place.
        node(series, key.replace('/', '\\').chopped(4), i + 1);
    }
    // The order steps forwards, backwards and across the gap, so each image is reached at least
    // twice and from different neighbours. Number, file and pixel are checked together, since a
    // right frame number could still show the wrong file.
    for (int i : {0, 1, 2, 1, 0, 2, 1}) {
        emit tree->itemClicked(series->child(i), 0);
        SCOPED_TRACE(i);
        EXPECT_EQ(3, viewer->frameCount());
        EXPECT_EQ(i + 1, viewer->frame());
        EXPECT_EQ(path(files[i]).toStdString(), viewer->frameFile(viewer->frame()).toStdString());
        EXPECT_EQ((i + 1) * 10, viewer->displayedFrame(viewer->frame())->at(0, 0));
    }
    // Starting at the moved image the same holds.
    v->LoadedSeriesKey.clear();
    // Key and viewer are emptied together, so that the next click is a first load again, this time
    // starting from the image in the other folder.
    viewer->clear();
    for (int i : {1, 2, 0}) {
        emit tree->itemClicked(series->child(i), 0);
        EXPECT_EQ((i + 1) * 10, viewer->displayedFrame(viewer->frame())->at(0, 0)) << i;
    }
    EXPECT_TRUE(env.fx.messages().isEmpty());
}
INSTANTIATE_TEST_SUITE_P(, MovedImage, ::testing::ValuesIn(kFormCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The file a report picture's source names, found through the row of its image: the row's
// recorded receive folder and place first, the source below the folder set now without a row.
struct SourceFileCase {
    // A case names an image's database row, the place its file is written to and the source text
    // of a picture. The source's file name without its extension is the SOPInstanceUID of the row.
    const char* name;
    const char* row;     // "Modality|PatientID|SeriesNumber|SOPInstanceUID|ReceiveDir"; empty: none
    const char* file;    // where the image lies, below the program folder
    const char* source;  // the picture's source text; "@" stands for the program folder
};
// The row's parts give ReceiveDir/Modality/PatientID/SeriesNumber/SOPInstanceUID.dcm. In
// sentAgainWithAnotherSeries the source says folder 3 but the row says 7, and the row wins. A
// relative folder such as old is taken from the program folder, a row without a folder uses the
// one set now, and a whole path is used as it stands.
const SourceFileCase kSourceFileCases[] = {
    {"storedUnderTheEarlierFolder", "XA|P1|3|1.2.9.1|@/old", "old/XA/P1/3/1.2.9.1.dcm", "\\XA\\P1\\3\\1.2.9.1.dcm"},
    {"earlierRelativeSetting", "XA|P1|3|1.2.9.2|old", "old/XA/P1/3/1.2.9.2.dcm", "\\XA\\P1\\3\\1.2.9.2.dcm"},
    {"sentAgainWithAnotherSeries", "XA|P1|7|1.2.9.3|@/recv", "recv/XA/P1/7/1.2.9.3.dcm", "\\XA\\P1\\3\\1.2.9.3.dcm"},
    {"rowWithoutFolder", "XA|P1|3|1.2.9.4|", "recv/XA/P1/3/1.2.9.4.dcm", "\\XA\\P1\\3\\1.2.9.4.dcm"},
    {"noRow", "", "recv/XA/P1/3/1.2.9.5.dcm", "\\XA\\P1\\3\\1.2.9.5.dcm"},
    {"wholePath", "", "other/x.dcm", "@/other/x.dcm"},
};
void PrintTo(const SourceFileCase& c, std::ostream* os) { *os << c.name; }
class SourceFile : public ImageViewingTest, public ::testing::WithParamInterface<SourceFileCase> {};
TEST_P(SourceFile, IsWhereTheImagesRowPlacesIt) {
    // The receive folder recv of the fixture lies directly in this folder, so @/recv in a case and
    // root name the same place.
    const QString program = env.fx.folder();
    const auto expand = [&](const char* text) { return QString::fromUtf8(text).replace("@", program); };
    if (*GetParam().row) {
        // Splitting keeps empty parts, so a row text that ends in a bar still has five parts. Its
        // empty fifth part is stored as NULL.
        const QStringList v = expand(GetParam().row).split('|');
        env.fx.exec("insert into dcmImage (Modality,PatientID,SeriesNumber,SOPInstanceUID,ReceiveDir) values (?,?,?,?,?)",
                    {v[0], v[1], v[2], v[3], v[4].isEmpty() ? QVariant() : QVariant(v[4])});
    }
    const QString file = program + "/" + GetParam().file;
    QDir().mkpath(QFileInfo(file).path());
    // The file's content plays no part here; it has to exist at the expected place.
    ASSERT_TRUE(dicomfixtures::writeXa(file, {}));
    const QString found = editor::pictureSourceFile(expand(GetParam().source), root);
    // Canonical paths are compared so that links or differently written paths to the same file
    // count as equal. For a file that does not exist the canonical path is empty, so a result
    // pointing nowhere fails the comparison; the path found is printed with the failure.
    EXPECT_EQ(QFileInfo(file).canonicalFilePath().toStdString(), QFileInfo(found).canonicalFilePath().toStdString())
        << found.toStdString();
}
INSTANTIATE_TEST_SUITE_P(, SourceFile, ::testing::ValuesIn(kSourceFileCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
