// The study tree of a received study: keys, texts, icons and tags, the tree widget, and the
// report pictures taken from its images.
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

#include "DataRecord.h"
#include "MainWindowFixtures.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "ReportCommands.h"
#include "ReportOpeners.h"
#include "ReceivePath.h"
#include "StudyTree.h"
#include "TestSupport.h"
#include "DicomFixtures.h"
#include "ImageViewing.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/Frame.h"

using namespace mainwindow;

namespace {

// One expected tree node, its strings held as UTF-8 literals. Because tag 0 means that the node
// has no tag, a real tag of 0 cannot be expressed here; the tags expected in these tests start at
// 1.
struct NodeWant {
    const char* key;
    const char* parent;
    const char* text;
    int icon;
    int tag;  // 0: none
};

class StudyTreeFixture : public ::testing::Test {
protected:
    // The default study UID belongs to the study that addStudy creates for uid 25. A test with
    // another uid has to name its own study UID, or the row will not be found for its study. A
    // null number is stored as a missing Series Number.
    void addSeries(const QString& uid, const QString& number, const QString& study = "1.2.25") {
        fx.exec("insert into Series(SeriesInstanceUID,SeriesNumber,ReferencedStudyComponent) values(?,?,?)",
                {uid, number, study});
    }
    // The parameters are not in column order: number is the Series Number and instance the
    // Instance Number, and the value list below swaps them into place. A default QVariant stores
    // null, which is how a test leaves out the modality, a number or the frame count. The frame
    // count goes to Attr28.
    void addImage(const QString& sop, const QString& series, const QVariant& number, const QVariant& instance,
                  const QVariant& modality = "XA", const QString& study = "1.2.25", const QString& patientId = "P1",
                  const QVariant& frames = {}) {
        fx.exec("insert into dcmImage(SOPInstanceUID,SeriesInstanceUID,StudyInstanceUID,Modality,InstanceNumber,"
                "SeriesNumber,PatientID,Attr28) values(?,?,?,?,?,?,?,?)",
                {sop, series, study, modality, instance, number, patientId, frames});
    }
    // Compares the node list position by position, so the order of the nodes is tested along with
    // their contents.
    static void expectNodes(const StudyTree& t, const std::vector<NodeWant>& want) {
        // The size is settled first because the loop indexes t.nodes by the expected count. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(want.size(), size_t(t.nodes.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            const StudyTreeNode& n = t.nodes[int(i)];
            // Adds the expected key to each failure message below, since the line number is the
            // same for every node.
            SCOPED_TRACE(want[i].key);
            EXPECT_EQ(QString::fromUtf8(want[i].key), n.key);
            EXPECT_EQ(QString::fromUtf8(want[i].parent), n.parentKey);
            EXPECT_EQ(QString::fromUtf8(want[i].text), n.text);
            EXPECT_EQ(want[i].icon, n.icon);
            EXPECT_EQ(want[i].tag ? std::optional<int>(want[i].tag) : std::nullopt, n.tag);
        }
    }
    // A received image of study 1.2.25 and patient P1: its Series row (once per series), its
    // dcmImage row and a real DICOM file where the receiver puts it below root. Frame f of the
    // file holds base + f in every pixel.
    struct ReceivedImage {
        const char* sop;
        const char* series;
        const char* number;  // "" none
        int instance;        // 0 none
        int frames;
    };
    // Uses ASSERT, which only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The rows and the file are written from the same
    // values and must stay in step, as the tree is built from the rows and the viewer reads the
    // file.
    void placeImage(const QString& root, const ReceivedImage& m, int base) {
        // Several images of one series come through here one by one; the set lets only the first
        // of them insert the Series row.
        if (!seriesAdded_.contains(m.series)) {
            seriesAdded_.insert(m.series);
            addSeries(m.series, m.number);
        }
        // An empty number becomes null in the image row. Only instance 0 means none, so a negative
        // instance such as -1 is stored as a real number, which the picture test uses to sort an
        // image first.
        addImage(m.sop, m.series, *m.number ? QVariant(m.number) : QVariant(),
                 m.instance ? QVariant(QString::number(m.instance)) : QVariant(), "XA", "1.2.25", "P1",
                 QString::number(m.frames));
        const auto path = ferrolink::receivePath(root.toStdString(), "XA", "P1", m.number, m.sop);
        ASSERT_TRUE(path);
        QDir().mkpath(QString::fromStdString(path->parent_path().string()));
        // Frames count from 0 in the pixel callback: with base 200, the second frame of the file
        // is filled with 201. A pixel read back therefore tells both the file and the frame.
        ASSERT_TRUE(dicomfixtures::writeXa(QString::fromStdString(path->string()),
                                           {.frames = m.frames,
                                            .pixel = [base](int f, int, int) { return base + f; },
                                            .seriesUid = m.series,
                                            .instanceNumber = m.instance ? std::optional<int>(m.instance) : std::nullopt,
                                            .sopUid = m.sop,
                                            .seriesNumber = m.number}));
    }
    testsupport::ProgramFixture fx;

private:
    // Starts empty in each test, because GoogleTest builds a new fixture object for every test.
    QSet<QString> seriesAdded_;
};

// Rows go in out of order and come out sorted. All series nodes precede the image nodes. The Image
// number in the text runs on through the study, while the tag starts again at 1 in each series:
// the first image of S2 is Image4 with tag 1.
TEST_F(StudyTreeFixture, SeveralSeries) {
    // The blanks around the patient ID are stored in the study and image rows alike, yet the keys
    // below hold the bare 123.
    mwtest::addStudy(fx, {.uid = 25, .patientId = " 123 "});
    addSeries("S2", "2");
    addSeries("S1", "1");
    addImage("1.3", "S1", "1", "3", "XA", "1.2.25", " 123 ");
    addImage("2.1", "S2", "2", "1", "XA", "1.2.25", " 123 ");
    addImage("1.1", "S1", "1", "1", "XA", "1.2.25", " 123 ");
    addImage("2.2", "S2", "2", "2", "XA", "1.2.25", " 123 ");
    addImage("1.2", "S1", "1", "2", "XA", "1.2.25", " 123 ");
    const StudyTree t = buildStudyTree(25);
    EXPECT_TRUE(t.error.isEmpty());
    expectNodes(t, {
                       {"top25", "", "图象信息", 1, 0},
                       {"rootS1", "top25", "序列 1", 2, 0},
                       {"rootS2", "top25", "序列 2", 2, 0},
                       {"XA\\123\\1\\1.1", "rootS1", "Image1", 3, 1},
                       {"XA\\123\\1\\1.2", "rootS1", "Image2", 3, 2},
                       {"XA\\123\\1\\1.3", "rootS1", "Image3", 3, 3},
                       {"XA\\123\\2\\2.1", "rootS2", "Image4", 3, 1},
                       {"XA\\123\\2\\2.2", "rootS2", "Image5", 3, 2},
                   });
}

// Numbers sort by value: series 9 comes before 10 and instance 2 before 10, where a text sort
// would reverse both. The trailing blanks of "9  " stay in the node's text but are trimmed from
// the key.
TEST_F(StudyTreeFixture, NumericOrderAndTrailingBlanks) {
    mwtest::addStudy(fx, {.uid = 25});
    addSeries("S10", "10");
    addSeries("S9", "9  ");
    addImage("10.1", "S10", "10", "1");
    addImage("9.10", "S9", "9  ", "10");
    addImage("9.2", "S9", "9  ", "2");
    const StudyTree t = buildStudyTree(25);
    expectNodes(t, {
                       {"top25", "", "图象信息", 1, 0},
                       {"rootS9", "top25", "序列 9  ", 2, 0},
                       {"rootS10", "top25", "序列 10", 2, 0},
                       {"XA\\P1\\9\\9.2", "rootS9", "Image1", 3, 1},
                       {"XA\\P1\\9\\9.10", "rootS9", "Image2", 3, 2},
                       {"XA\\P1\\10\\10.1", "rootS10", "Image3", 3, 1},
                   });
}

// Two series sharing a Series Number, a series without one, images without an Instance
// Number: each series keeps its own images, numbered from 1, by Instance Number (those
// without one last) and then by SOP Instance UID.
TEST_F(StudyTreeFixture, SeriesByUidImagesByInstanceNumberThenUid) {
    mwtest::addStudy(fx, {.uid = 25});
    addSeries("S3b", "3");
    addSeries("S3a", "3");
    // A series without a number sorts ahead of the numbered ones. Its text ends after the label,
    // and the keys of its images have "_" in place of the number.
    addSeries("SN", QString());
    addImage("3.1.2", "S3a", "3", "2");
    addImage("3.2.1", "S3b", "3", "1");
    addImage("3.1.1", "S3a", "3", "1");
    addImage("3.2.9", "S3b", "3", QVariant());
    // Blanks around an Instance Number do not matter: this one counts as 2 and follows 3.2.1.
    addImage("3.2.2", "S3b", "3", " 2 ");
    // Text that is not a number counts as no Instance Number. This image therefore joins 3.2.9 at
    // the end of the series, and the UID puts 3.2.0 before 3.2.9.
    addImage("3.2.0", "S3b", "3", "x");
    addImage("9.2", "SN", QVariant(), "2");
    addImage("9.1", "SN", QVariant(), "1");
    const StudyTree t = buildStudyTree(25);
    EXPECT_TRUE(t.error.isEmpty());
    expectNodes(t, {
                       {"top25", "", "图象信息", 1, 0},
                       {"rootSN", "top25", "序列 ", 2, 0},
                       {"rootS3a", "top25", "序列 3", 2, 0},
                       {"rootS3b", "top25", "序列 3", 2, 0},
                       {"XA\\P1\\_\\9.1", "rootSN", "Image1", 3, 1},
                       {"XA\\P1\\_\\9.2", "rootSN", "Image2", 3, 2},
                       {"XA\\P1\\3\\3.1.1", "rootS3a", "Image3", 3, 1},
                       {"XA\\P1\\3\\3.1.2", "rootS3a", "Image4", 3, 2},
                       {"XA\\P1\\3\\3.2.1", "rootS3b", "Image5", 3, 1},
                       {"XA\\P1\\3\\3.2.2", "rootS3b", "Image6", 3, 2},
                       {"XA\\P1\\3\\3.2.0", "rootS3b", "Image7", 3, 3},
                       {"XA\\P1\\3\\3.2.9", "rootS3b", "Image8", 3, 4},
                   });
}

// A multi-frame image takes as many of the viewer's frames as it holds: each image's tag is
// its first frame.
TEST_F(StudyTreeFixture, TagsCountTheFramesOfTheImagesBefore) {
    mwtest::addStudy(fx, {.uid = 25});
    addSeries("S1", "1");
    // Added first but sorted second by its Instance Number. The 12 frames of 1.1 take tags 1 to
    // 12, so this image starts at 13, and its own 30 frames push the next one to 43.
    addImage("1.2", "S1", "1", "2", "XA", "1.2.25", "P1", "30");
    addImage("1.1", "S1", "1", "1", "XA", "1.2.25", "P1", "12");
    // A missing frame count is taken as one frame, which moves the tag from 43 to 44 for the image
    // after it.
    addImage("1.3", "S1", "1", "3", "XA", "1.2.25", "P1", QVariant());
    addImage("1.4", "S1", "1", "4", "XA", "1.2.25", "P1", "0");
    const StudyTree t = buildStudyTree(25);
    expectNodes(t, {
                       {"top25", "", "图象信息", 1, 0},
                       {"rootS1", "top25", "序列 1", 2, 0},
                       {"XA\\P1\\1\\1.1", "rootS1", "Image1", 3, 1},
                       {"XA\\P1\\1\\1.2", "rootS1", "Image2", 3, 13},
                       {"XA\\P1\\1\\1.3", "rootS1", "Image3", 3, 43},
                       {"XA\\P1\\1\\1.4", "rootS1", "Image4", 3, 44},
                   });
}

// With no Series row, the series node is made from the image row's own series UID and number, so
// the image is not lost from the tree. The null modality turns into "_" in the key.
TEST_F(StudyTreeFixture, ImageWithoutSeriesRowGetsItsOwnSeriesNode) {
    mwtest::addStudy(fx, {.uid = 25});
    addImage("1.1", "S1", "1", "1", QVariant());
    const StudyTree t = buildStudyTree(25);
    expectNodes(t, {
                       {"top25", "", "图象信息", 1, 0},
                       {"rootS1", "top25", "序列 1", 2, 0},
                       {"_\\P1\\1\\1.1", "rootS1", "Image1", 3, 1},
                   });
}

// A study with no rows is not an error: the tree is just its root, whose key still carries the
// requested id.
TEST_F(StudyTreeFixture, UnknownStudyIsTheRootAlone) {
    const StudyTree t = buildStudyTree(404);
    EXPECT_TRUE(t.error.isEmpty());
    expectNodes(t, {{"top404", "", "图象信息", 1, 0}});
}

TEST_F(StudyTreeFixture, IdAbove16And32Bits) {
    // This is 4294967303. Cut to 32 or 16 bits it would become 7, so any narrowing on the way to
    // the key or back shows up in the checks below.
    const qint64 id = (qint64(1) << 32) + 7;
    mwtest::addStudy(fx, {.uid = id});
    // Inserted directly with a study UID built from the large id. No image is added, so the two
    // nodes expected below also show that an empty series keeps its node.
    fx.exec("insert into Series(SeriesInstanceUID,SeriesNumber,ReferencedStudyComponent) values('S','1',?)",
            {QStringLiteral("1.2.%1").arg(id)});
    const StudyTree t = buildStudyTree(id);
    ASSERT_EQ(2, t.nodes.size());
    EXPECT_EQ(QString("top4294967303"), t.nodes[0].key);
    EXPECT_EQ(std::optional<qint64>(id), patientUidOfRootKey(t.nodes[0].key));
    EXPECT_EQ(std::optional<qint64>(25), patientUidOfRootKey("top25"));
    // Only root keys carry a study id; a series key gives no value, not 0.
    EXPECT_EQ(std::nullopt, patientUidOfRootKey("rootS1"));
}

TEST_F(StudyTreeFixture, FailingQueryShowsErrorAndKeepsTheRoot) {
    // Closing the connection makes the query inside BuildStudyTree fail. The root must still be in
    // the widget, without children, and exactly one message must have been shown.
    foundation::CloseConnection();
    QTreeWidget tree;
    BuildStudyTree(&tree, 25);
    ASSERT_EQ(1, tree.topLevelItemCount());
    EXPECT_EQ(0, tree.topLevelItem(0)->childCount());
    const auto shown = fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("错误"), shown[0].title);
}

TEST_F(StudyTreeFixture, FillsTheTreeWidget) {
    mwtest::addStudy(fx, {.uid = 25});
    addSeries("S1", "1");
    addImage("1.1", "S1", "1", "1");
    addImage("1.2", "S1", "1", "2");
    QTreeWidget tree;
    // An entry left from an earlier study. The single top-level item expected after the build
    // proves that the widget is emptied before it is filled.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
    BuildViewerStudyTree(&tree, 25);
    ASSERT_EQ(1, tree.topLevelItemCount());
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(QString("图象信息"), root->text(0));
    EXPECT_EQ(QString("top25"), root->data(0, kNodeKeyRole).toString());
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(1, root->childCount());
    QTreeWidgetItem* series = root->child(0);
    // Only the root is opened by the fill; the series stay closed until the user opens them.
    EXPECT_FALSE(series->isExpanded());
    ASSERT_EQ(2, series->childCount());
    EXPECT_EQ(QString("Image2"), series->child(1)->text(0));
    EXPECT_EQ(QString("XA\\P1\\1\\1.2"), series->child(1)->data(0, kNodeKeyRole).toString());
    EXPECT_EQ(2, series->child(1)->data(0, kNodeTagRole).toInt());
    EXPECT_FALSE(root->icon(0).isNull());
    EXPECT_TRUE(fx.messages().isEmpty());
}

// Works on a hand-made node list without a database, so it can hold keys and parents that the
// other tests do not produce.
TEST(StudyTreeWidget, DuplicateKeysAndMissingParentsNeverFail) {
    StudyTree t;
    // The first node with a key wins: the second Image1 and the second rootS1 are dropped. Image2
    // names a parent that does not exist and is hung under the root, which therefore ends with two
    // children, the series and Image2.
    t.nodes = {{"top7", "", "图象信息", 1, std::nullopt},
               {"rootS1", "top7", "序列 1", 2, std::nullopt},
               {"XA\\P\\1\\a", "rootS1", "Image1", 3, 1},
               {"XA\\P\\1\\a", "rootS1", "Image1 again", 3, 1},
               {"rootS1", "top7", "序列 1 again", 2, std::nullopt},
               {"XA\\P\\9\\b", "rootGone", "Image2", 3, 1}};
    QTreeWidget tree;
    fillStudyTree(&tree, t);
    ASSERT_EQ(1, tree.topLevelItemCount());
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_EQ(2, root->childCount());
    EXPECT_EQ(QString("序列 1"), root->child(0)->text(0));
    ASSERT_EQ(1, root->child(0)->childCount());
    EXPECT_EQ(QString("Image1"), root->child(0)->child(0)->text(0));
    EXPECT_EQ(QString("Image2"), root->child(1)->text(0));
}

// The tree and the viewer agree: a click on any image node shows that image, and stepping
// from a series' first image walks every frame of every file in the tree's order.
TEST_F(StudyTreeFixture, EveryImageNodeShowsItsOwnImage) {
    mwtest::addStudy(fx, {.uid = 25});
    const QString root = fx.file("recv");
    using Img = ReceivedImage;
    // Covers two series sharing number 3, a series without a number, images without an Instance
    // Number, and a series of multi-frame files listed against their Instance Number order.
    const Img images[] = {
        {"1.9.1", "1.8.1", "3", 2, 1}, {"1.9.2", "1.8.2", "3", 1, 1}, {"1.9.3", "1.8.1", "3", 1, 1},
        {"1.9.4", "1.8.1", "3", 0, 1}, {"1.9.5", "1.8.2", "3", 0, 1}, {"1.9.6", "1.8.3", "", 5, 1},
        {"1.9.7", "1.8.3", "", 0, 1},  {"1.9.8", "1.8.4", "4", 2, 2}, {"1.9.9", "1.8.4", "4", 1, 3},
    };
    // Each frame's pixels tell image and frame apart: image i, frame f holds 100 * i + f.
    QHash<QString, int> imageOf;
    for (int i = 0; i < int(std::size(images)); ++i) {
        ASSERT_NO_FATAL_FAILURE(placeImage(root, images[i], 100 * (i + 1)));
        // The values start at 100, so the 0 that QHash returns for an unknown UID can never pass
        // for an image's pixel value.
        imageOf.insert(images[i].sop, 100 * (i + 1));
    }
    QTreeWidget tree;
    fillStudyTree(&tree, buildStudyTree(25));
    dicomviewer::DicomView view;
    editor::ImageViewing viewing(&view);
    // Must be the folder placeImage wrote below, and must be set before the first click, since the
    // viewer's files are looked up under it.
    viewing.DicomRoot = root;
    QTreeWidgetItem* top = tree.topLevelItem(0);
    ASSERT_EQ(4, top->childCount());
    int clicked = 0;
    for (int s = 0; s < top->childCount(); ++s) {
        QTreeWidgetItem* series = top->child(s);
        std::vector<int> want;  // the series' frames in the tree's order
        for (int c = 0; c < series->childCount(); ++c) {
            QTreeWidgetItem* image = series->child(c);
            // The last part of an image key is the SOP Instance UID: "XA\P1\3\1.9.1" gives 1.9.1.
            const QString sop = image->data(0, kNodeKeyRole).toString().section('\\', -1);
            viewing.nodeClicked(image);
            ++clicked;
            ASSERT_TRUE(view.displayedFrame(view.frame())) << sop.toStdString();
            // A click on an image node has to land on the first frame of that image, even when
            // other files come before it in the series. For 1.9.8, which follows the three frames
            // of 1.9.9, the pixel is 800.
            EXPECT_EQ(imageOf.value(sop), view.displayedFrame(view.frame())->at(0, 0)) << sop.toStdString();
            // The result is dereferenced without a check, which relies on every image node
            // stemming from an entry of images.
            const auto frames = std::find_if(std::begin(images), std::end(images),
                                             [&](const Img& m) { return sop == m.sop; })->frames;
            for (int f = 0; f < frames; ++f) want.push_back(imageOf.value(sop) + f);
        }
        // Back to the series node, so that the walk starts from the whole series. For series 1.8.4
        // the expected values are 900, 901, 902, 800, 801: the file with Instance Number 1 comes
        // first.
        viewing.nodeClicked(series);
        ASSERT_EQ(int(want.size()), view.frameCount()) << s;
        // The viewer numbers its frames from 1, the expected list from 0.
        for (int k = 1; k <= view.frameCount(); ++k) {
            view.setFrame(k);
            EXPECT_EQ(want[size_t(k - 1)], view.displayedFrame(k)->at(0, 0)) << "series " << s << " frame " << k;
        }
    }
    // Guards against loops that ran over too few nodes: each of the placed images must have had
    // its node clicked.
    EXPECT_EQ(int(std::size(images)), clicked);
    EXPECT_TRUE(fx.messages().isEmpty());
}

// ---- report pictures taken from a received series ----

// A received series of files of `frames` frames each. "图文报告" on its study: the series shown
// from its node, `steps` clicks on the next-frame button, F9, the report saved (F5). Then the
// report opened again and its picture's DCM button pressed.
struct PictureCase {
    const char* name;
    std::vector<int> frames;  // per file, in the series' order
    int steps;
    // Counted from 0, whereas frame below counts from 1. In twoRunsInOneSeries four steps from
    // frame 1 reach viewer frame 5; the first file holds frames 1 to 3, so the picture is frame 2
    // of file 1.
    int file;                 // the file of the frame shown at F9, from 0
    int frame;                // that frame's number in its file
    bool imageSentBefore;     // before reopening, an image that sorts first joins the series
};
const PictureCase kPictureCases[] = {
    {"singleFrameSeries", {1, 1, 1}, 1, 1, 1, false},
    {"singleFrameSeriesGrownBeforeIt", {1, 1, 1}, 1, 1, 1, true},
    {"multiFrameRun", {4}, 2, 0, 3, false},
    {"twoRunsInOneSeries", {3, 3}, 4, 1, 2, false},
};
// GoogleTest finds this through the parameter's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureSource : public StudyTreeFixture, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("李医生"), 2);
        // Points the program's settings at the folder that placeImage fills, so the editor's own
        // viewer finds the files without the test setting DicomRoot.
        foundation::WriteIni("input", "dir", root, fx.settings());
        mainwindow::installEditorHooks();
        mwtest::addStudy(fx, {.uid = 25});
    }
    // The runners set in the test capture its local variables by reference, so they must not stay
    // installed after the test body has ended.
    void TearDown() override { dialogs::setModalRunner(nullptr); }
    // File 0 is 1.9.1, which leaves 1.9.0 free for the image that joins the series later.
    static QString sop(int file) { return QStringLiteral("1.9.%1").arg(file + 1); }
    static QString keyOf(const QTreeWidgetItem* node) { return node ? node->data(0, kNodeKeyRole).toString() : "none"; }
    // The image node whose file the viewer's current frame comes from.
    static QString shownKey(const dicomviewer::DicomView& viewer) {
        // completeBaseName drops only the last suffix, so 1.9.1.dcm gives 1.9.1; baseName would
        // stop at the first dot of the UID. The fixed folders match the modality, patient and
        // series number that this test passes to placeImage.
        return "XA\\P1\\3\\" + QFileInfo(viewer.frameFile(viewer.frame())).completeBaseName();
    }
    // Built from the base class's fx, which is already constructed at this point, and ready before
    // SetUp writes it to the settings.
    const QString root = fx.file("recv");
};

TEST_P(PictureSource, NamesTheImageShownAndOpensItAgain) {
    const PictureCase& c = GetParam();
    // File i, frame f holds 100 * (i + 1) + f.
    for (int i = 0; i < int(c.frames.size()); ++i) {
        // ReceivedImage holds bare char pointers, so this string has to live until placeImage
        // returns.
        const std::string uid = sop(i).toStdString();
        ASSERT_NO_FATAL_FAILURE(placeImage(root, {uid.c_str(), "1.8.1", "3", i + 1, c.frames[size_t(i)]}, 100 * (i + 1)));
    }
    QStringList followed;  // the tree's current image at each step, where it differs from the image shown
    // Stands in for the user while the editor window is open, so it has to be installed before the
    // report is opened. Windows of another type are left at once with 0.
    dialogs::setModalRunner([&](QWidget* window) {
        auto* f = qobject_cast<editor::DataRecord*>(window);
        if (!f) return 0;
        f->setWindowModality(Qt::ApplicationModal);
        f->show();
        QTreeWidget* tree = f->TreeView1();
        QTreeWidgetItem* series = tree->topLevelItem(0)->child(0);
        // Mouse events of a tree widget are handled by its viewport, and visualItemRect gives the
        // position in the viewport's coordinates.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(series).center());
        // Step 0 checks the frame shown by the click itself, before any button press. After that
        // the tree's current item must follow the viewer on each step, also where the next frame
        // belongs to another file.
        for (int step = 0; step <= c.steps; ++step) {
            if (step > 0) f->imageViewing().dcmbutn2_Click();
            const QString current = keyOf(f->TreeView1()->currentItem());
            if (current != shownKey(*f->viewer()))
                followed << QStringLiteral("frame %1: %2").arg(f->viewer()->frame()).arg(current);
        }
        QTest::keyClick(f->fieldWidget(editor::Field::Text2), Qt::Key_F9);
        f->setFieldText(editor::Field::Combopart, QStringLiteral("左冠状动脉"));
        f->setFieldText(editor::Field::Text14, QStringLiteral("冠脉造影"));
        f->setFieldText(editor::Field::Text15, QStringLiteral("前降支狭窄"));
        f->setFieldText(editor::Field::Text16, QStringLiteral("支架植入"));
        QTest::keyClick(f->fieldWidget(editor::Field::Text2), Qt::Key_F5);
        f->close();
        return 0;
    });
    editor::NewReportFromStudy(25);
    EXPECT_TRUE(followed.isEmpty()) << "the tree's highlight stays behind: " << followed.join("; ").toStdString();
    // The row's ctid serves below to open the same report again. picsource1 holds the file's path
    // below the receive folder and the frame within that file, for example "\XA\P1\3\1.9.2.dcm|2"
    // for twoRunsInOneSeries.
    const auto row = foundation::QueryRecords("select ctid, picsource1 from reports where obligate6=25");
    ASSERT_TRUE(row.ok()) << row.errorText().toStdString();
    // The file of the image shown, and its frame in that file.
    EXPECT_EQ(("\\XA\\P1\\3\\" + sop(c.file) + ".dcm|" + QString::number(c.frame)).toStdString(),
              row.data()->text(0, 1).toStdString());
    EXPECT_TRUE(fx.messages().isEmpty());

    if (c.imageSentBefore) {
        // Instance Number -1 sorts before 1, so every older image moves on by one viewer frame:
        // the pictured one goes from frame 2 to 3. Reopening by position in the series would show
        // the wrong image; the file name still finds it. Its pixel value 900 matches no expected
        // one.
        ASSERT_NO_FATAL_FAILURE(placeImage(root, {"1.9.0", "1.8.1", "3", -1, 1}, 900));
    }
    QString file, current;
    // Stays -1 if no frame is displayed, a value no placed image has, so the check after the run
    // fails rather than passing by chance.
    int value = -1;
    dialogs::setModalRunner([&](QWidget* window) {
        auto* f = qobject_cast<editor::DataRecord*>(window);
        if (!f) return 0;
        // If the report has no first picture control, the runner stops here; file, value and
        // current keep their starting values and the checks below report it.
        QWidget* first = testsupport::arrayControl(f, "Picload", 0);
        if (!first) return 0;
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        f->ButtnPicDcm_Click();
        dicomviewer::DicomView& viewer = *f->viewer();
        file = viewer.frameFile(viewer.frame());
        if (const auto shown = viewer.displayedFrame(viewer.frame())) value = shown->at(0, 0);
        current = keyOf(f->TreeView1()->currentItem());
        return 0;
    });
    editor::LoadReportIntoEditor(row.data()->text(0, 0), editor::OpenProfile::View);
    EXPECT_EQ((sop(c.file) + ".dcm").toStdString(), QFileInfo(file).fileName().toStdString());
    // The frame in the file counts from 1 but the pixels from 0, hence the -1: file 1, frame 2
    // gives 200 + 2 - 1 = 201.
    EXPECT_EQ(100 * (c.file + 1) + c.frame - 1, value);
    EXPECT_EQ(("XA\\P1\\3\\" + sop(c.file)).toStdString(), current.toStdString());
    EXPECT_TRUE(fx.messages().isEmpty());
}
// The empty first argument leaves the suite without a prefix. The case names become test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, PictureSource, ::testing::ValuesIn(kPictureCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct KeyCase {
    const char* name;
    // A QVariant, unlike the other parts, so that a case can pass a null modality.
    QVariant modality;
    const char* patientId;
    const char* seriesNumber;
    const char* sop;
    const char* want;  // the key up to the file name
};

// Blanks at either end are trimmed, and a part that is then empty becomes "_", as does "..".
// Separators and tabs inside a part are replaced by "_" one for one, while the full-width blank is
// neither trimmed nor replaced.
const KeyCase kKeys[] = {
    {"plain", "XA", " 123 ", "2  ", "1.2.3", "XA\\123\\2"},
    {"nullModality", QVariant(), "P", "1", "1.5", "_\\P\\1"},
    {"parentFolder", "XA", "..", "1", "1.5", "XA\\_\\1"},
    {"separators", "XA", "a\\b", "1", "c/d", "XA\\a_b\\1"},
    {"emptyPatient", "XA", "   ", "1", "1.5", "XA\\_\\1"},
    {"tab", "XA", "P1\t", "1\t", "1.5", "XA\\P1_\\1_"},
    {"fullWidthBlank", "XA", "P1\xE3\x80\x80", "1", "1.5", "XA\\P1\xE3\x80\x80\\1"},
};

class ImageKey : public ::testing::TestWithParam<KeyCase> {};

// The key is the file's place as the receiver names it, with "\" as separator.
TEST_P(ImageKey, MatchesTheReceivePath) {
    const KeyCase& c = GetParam();
    const QString key = imageNodeKey(c.modality.toString(), QString::fromUtf8(c.patientId),
                                     QString::fromUtf8(c.seriesNumber), QString::fromUtf8(c.sop));
    // The last part is taken from the receiver's own file name function, so the cases only spell
    // out the folders.
    EXPECT_EQ(QString::fromUtf8(c.want) + "\\" + QString::fromStdString(ferrolink::imageFileName(c.sop)), key);
    const auto path = ferrolink::receivePath("/recv", c.modality.toString().toStdString(), c.patientId,
                                             c.seriesNumber, c.sop);
    ASSERT_TRUE(path.has_value());
    // The key lacks the ".dcm" ending and differs from the path only in its separator. Since
    // separators within a part were already replaced, each "\" marks a folder level. The copy is
    // needed because replace changes the string in place and key is const.
    EXPECT_EQ("/recv/" + QString(key).replace('\\', '/').toStdString() + ".dcm", path->string());
}

INSTANTIATE_TEST_SUITE_P(, ImageKey, ::testing::ValuesIn(kKeys),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
