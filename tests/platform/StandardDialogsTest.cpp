// Qt's own dialogs speak Chinese once the translations are loaded, a file dialog shows every
// size whole, and a window that opens maximised keeps a usable normal size.
#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include "dialogs/MessageBox.h"
#include "dialogs/StandardDialogs.h"

namespace {

TEST(StandardDialogs, QtsButtonsAndFileDialogAreInChinese) {
    ASSERT_TRUE(dialogs::installChineseTranslations()) << "qtbase_zh_CN.qm is not installed";
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_TRUE(box.button(QDialogButtonBox::Save)->text().contains(QStringLiteral("保存")));
    EXPECT_TRUE(box.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
    EXPECT_TRUE(box.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("是")));

    QFileDialog save(nullptr, QStringLiteral("保存"));
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = save.findChild<QDialogButtonBox*>();
    ASSERT_NE(nullptr, buttons);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Save)->text().contains(QStringLiteral("保存")));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
}

TEST(StandardDialogs, AMaximisedWindowKeepsItsDesignSizeForTheNormalState) {
    QWidget w;
    dialogs::maximizeWithNormalSize(&w, 700, 500);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.setWindowState(Qt::WindowNoState);
    const QSize avail = w.screen()->availableGeometry().size();
    EXPECT_EQ(QSize(700, 500).boundedTo(avail), w.size());

    QWidget large;
    dialogs::maximizeWithNormalSize(&large, 100000, 100000);
    large.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(avail, large.size());
}

// A file dialog's size and date columns show every size (in Chinese units) and date whole, in
// the program's font and in a larger one, whether or not an earlier dialog left its column
// widths in the user's settings: no value is cut short with "…". A column the user made wider
// stays so.
struct FileListCase {
    const char* name;
    const char* family;  // empty: the application's own font
    int pointSize;       // 0: the application's own size
    int savedWidth;      // of the size and date columns, left by an earlier dialog; 0: none saved
};
void PrintTo(const FileListCase& c, std::ostream* os) { *os << c.name; }

class FileListColumns : public ::testing::TestWithParam<FileListCase> {
protected:
    // Qt's file dialogs keep their state in the user's settings: here in a folder of the test's.
    static void SetUpTestSuite() {
        settings_ = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
    }
    static void TearDownTestSuite() { delete std::exchange(settings_, nullptr); }
    void SetUp() override { QSettings(QSettings::UserScope, QStringLiteral("QtProject")).clear(); }
    void TearDown() override {
        dialogs::setModalRunner(nullptr);
        QApplication::setFont(appFont_);
    }
    static inline QTemporaryDir* settings_ = nullptr;
    QFont appFont_ = QApplication::font();
};

TEST_P(FileListColumns, ShowsEverySizeAndDateWhole) {
    const FileListCase& c = GetParam();
    QFont font = appFont_;
    if (*c.family) font.setFamilies({font.family(), QString::fromUtf8(c.family)});
    if (c.pointSize) font.setPointSize(c.pointSize);
    QApplication::setFont(font);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (c.savedWidth) {
        QFileDialog earlier(nullptr, QString(), folder.path());
        auto* view = earlier.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(nullptr, view);
        view->header()->resizeSection(1, c.savedWidth);
        view->header()->resizeSection(3, c.savedWidth);
    }  // its state is saved as it closes
    // Bytes, kilobytes and megabytes, the longest of each unit among them; sparse files. The
    // last changed on a day with a two-digit month and day, in the evening.
    const qint64 sizes[] = {100, 1023, 430592, 1048565, 5542880, 1073731829};
    for (qint64 size : sizes) {
        QFile file(folder.filePath(QStringLiteral("备份%1.BAK").arg(size)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        if (size == 100) {
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 28), QTime(20, 58)), QFileDevice::FileModificationTime));
        }
    }
    QFileDialog dialog(nullptr, QStringLiteral("还原数据库"), folder.path());
    QStringList checked;
    dialogs::setModalRunner([&](QWidget* shown) {
        shown->show();
        auto* view = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
        EXPECT_NE(nullptr, view);
        if (!view) return 0;
        EXPECT_TRUE(view->isVisible()) << "the detail list is shown";
        const QAbstractItemModel* files = view->model();
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(view->rootIndex()) == int(std::size(sizes)); }, 10000));
        // The list draws an item's text inside a margin on either side of the column.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        for (int column : {1, 3}) {
            const int width = view->header()->sectionSize(column);
            EXPECT_EQ(width, view->columnWidth(column));
            if (c.savedWidth > 200) {
                EXPECT_EQ(c.savedWidth, width) << "the user's width is kept";
            }
            for (int r = 0; r < files->rowCount(view->rootIndex()); ++r) {
                const QString text = files->index(r, column, view->rootIndex()).data().toString();
                const int needed = view->fontMetrics().horizontalAdvance(text) + 2 * margin;
                EXPECT_LE(needed, width) << text.toStdString() << " is cut short";
                checked << text;
            }
        }
        return 0;
    });
    dialogs::runModal(&dialog);
    EXPECT_TRUE(checked.contains(QStringLiteral("5.29 兆字节"))) << checked.join(", ").toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("1,023.99 千字节"))) << checked.join(", ").toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("2024/12/28 20:58"))) << checked.join(", ").toStdString();
}

const FileListCase kFileLists[] = {
    {"applicationFont", "", 0, 0},
    {"programsFont", "Noto Sans CJK SC", 9, 0},
    {"largeSerif", "Noto Serif CJK SC", 14, 0},
    {"savedNarrow", "Noto Sans CJK SC", 9, 40},
    {"savedWide", "Noto Sans CJK SC", 9, 300},
};
INSTANTIATE_TEST_SUITE_P(, FileListColumns, ::testing::ValuesIn(kFileLists),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
