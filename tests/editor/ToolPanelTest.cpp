// The viewer's tool column offscreen in the editor and the image browser, in every skin: the
// strip with the frame buttons and its line, the preset lists in plain text, whole tree names.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include "Chrome.h"
#include "CommandPictures.h"
#include "DataRecord.h"
#include "EditorFixture.h"
#include "FrmDcmview.h"
#include "Mmain.h"
#include "component/ComponentHost.h"

namespace {

struct Case {
    const char* name;
    int skin;
    bool browser;
};
const Case kCases[] = {
    {.name = "MetalEditor", .skin = 1, .browser = false},  {.name = "MetalBrowser", .skin = 1, .browser = true},
    {.name = "OceanEditor", .skin = 2, .browser = false},  {.name = "OceanBrowser", .skin = 2, .browser = true},
    {.name = "AutumnEditor", .skin = 3, .browser = false}, {.name = "AutumnBrowser", .skin = 3, .browser = true},
};

class ToolPanel : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        foundation::SetSkinColors(GetParam().skin);
        if (GetParam().browser) {
            form_ = std::make_unique<editor::FrmDcmview>();
        } else {
            auto f = std::make_unique<editor::DataRecord>();
            f->session().ViewSytle(QStringLiteral("1"));  // the picture view
            f->refresh();
            form_ = std::move(f);
        }
        form_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        form_->close();
        foundation::SetSkinColors(1);
    }
    template <class T = QWidget>
    T* child(const char* name) const {
        return form_->findChild<T*>(QString::fromLatin1(name));
    }
    static QColor slot(foundation::PaletteSlot s) { return foundation::colorOf(foundation::SkinPalette[s]); }

    editortest::EditorEnv env;
    std::unique_ptr<QWidget> form_;
};

TEST_P(ToolPanel, StripWithTheFrameButtonsAndItsLineOnTop) {
    QWidget* panel = child("Picdcmtool");
    QWidget* bar = child("Shapebar");
    QWidget* line = child("Linepicbar1");
    ASSERT_TRUE(panel && bar && line);
    EXPECT_EQ(QRect(0, 0, panel->width(), 24), bar->geometry());
    EXPECT_EQ(QRect(0, 24, panel->width(), 1), line->geometry());

    const QImage face = panel->grab().toImage();
    EXPECT_EQ(slot(foundation::FormBackColor), face.pixelColor(0, 12));
    EXPECT_EQ(slot(foundation::FormBackColor), face.pixelColor(panel->width() - 1, 12));
    for (int x : {0, panel->width() / 2, panel->width() - 1}) EXPECT_EQ(slot(foundation::FrameColor), face.pixelColor(x, 24));

    const char* commands[] = {"previousFrame", "nextFrame"};
    for (int i = 0; i < 2; ++i) {
        QWidget* b = child(i == 0 ? "dcmbutn1" : "dcmbutn2");
        ASSERT_TRUE(b);
        EXPECT_EQ(bar, b->parentWidget());
        EXPECT_TRUE(bar->rect().contains(b->geometry()));
        for (const char* part : {"ColorPnormal", "ColorPmove", "ColorPdown"})
            EXPECT_EQ(foundation::SkinPalette[foundation::FormBackColor], component::property(b, part).toInt()) << part;
        EXPECT_EQ(foundation::commandPicture(QString::fromLatin1(commands[i]), 16).convertToFormat(QImage::Format_ARGB32),
                  component::property(b, "Image").value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

// An unchosen list looks exactly as if its first entry were chosen: normal text, not a grey hint.
TEST_P(ToolPanel, ListsShowTheirFirstEntryInNormalText) {
    for (const char* name : {"dcmCombo1", "dcmCombo2", "dcmCombo3", "dcmCombo4"}) {
        auto* combo = child<QComboBox>(name);
        ASSERT_TRUE(combo);
        ASSERT_EQ(-1, combo->currentIndex());
        const QImage unchosen = combo->grab().toImage();
        combo->setCurrentIndex(0);
        const QImage chosen = combo->grab().toImage();
        combo->setCurrentIndex(-1);
        EXPECT_EQ(chosen, unchosen) << name;
    }
}

TEST_P(ToolPanel, TreeShowsItemNamesWhole) {
    auto* tree = child<QTreeWidget>("TreeView1");
    ASSERT_TRUE(tree);
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("图象信息")});
    // A run of three series: the names count on through the study.
    for (int s = 1; s <= 3; ++s) {
        auto* series = new QTreeWidgetItem(root, {QStringLiteral("序列 %1").arg(s)});
        for (int k = 1; k <= 40; ++k) new QTreeWidgetItem(series, {QStringLiteral("Image%1").arg((s - 1) * 40 + k)});
    }
    tree->expandAll();
    QCoreApplication::processEvents();
    // The column holds its widest item, indentation included, and needs no sideways scrolling.
    const int widest = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
    EXPECT_GE(tree->columnWidth(0), widest) << tree->viewport()->width();
    EXPECT_LE(widest, tree->viewport()->width());
    EXPECT_EQ(QStringLiteral("Image120"), root->child(2)->child(39)->text(0));
}

INSTANTIATE_TEST_SUITE_P(, ToolPanel, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
