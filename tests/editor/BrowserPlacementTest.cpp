// The image browser on screens of 1280 x 1024 and 1024 x 768 beside each other: it opens on
// the screen of the window it is opened from, its frame inside the screen's free area, with
// the study's first image shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTreeWidget>

#include "DicomFixtures.h"
#include "EditorFixture.h"
#include "FrmDcmview.h"
#include "dicomviewer/DicomView.h"

namespace {

// The platform is told of the two screens before the application starts.
const QString kScreensFile =
    QDir::tempPath() + QStringLiteral("/browser_screens_%1.json").arg(QCoreApplication::applicationPid());
const bool kTwoScreens = [] {
    const QString& path = kScreensFile;
    std::atexit([] { QFile::remove(kScreensFile); });
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [
      {"name": "large", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
      {"name": "small", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
    return true;
}();

struct Case {
    const char* name;
    QSize screen;
};
const Case kCases[] = {{.name = "Large", .screen = {1280, 1024}}, {.name = "Small", .screen = {1024, 768}}};

class BrowserPlacement : public ::testing::TestWithParam<Case> {
protected:
    QScreen* screenOfSize(QSize size) {
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry().size() == size) return s;
        return nullptr;
    }
    editortest::EditorEnv env;
};

TEST_P(BrowserPlacement, OpensOnItsOpenersScreenShowingTheFirstImage) {
    ASSERT_TRUE(kTwoScreens);
    QScreen* screen = screenOfSize(GetParam().screen);
    ASSERT_TRUE(screen) << QGuiApplication::screens().size();

    // The main window, maximised on the screen.
    QWidget opener;
    opener.setGeometry(screen->availableGeometry().adjusted(0, 30, 0, 0));
    opener.show();
    QApplication::setActiveWindow(&opener);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen, opener.screen());

    // A study of two series, the first image at XA/P1/1/1.2.1.1.
    editor::FrmDcmview form;
    form.viewing().DicomRoot = env.fx.folder();
    const QString first = env.fx.folder() + QStringLiteral("/XA/P1/1/1.2.1.1.dcm");
    QDir().mkpath(env.fx.folder() + QStringLiteral("/XA/P1/1"));
    ASSERT_TRUE(dicomfixtures::writeXa(first, {.frames = 1, .seriesUid = "1.2.1", .sopUid = "1.2.1.1"}));
    auto* root = new QTreeWidgetItem(form.TreeView1(), {QStringLiteral("图象信息")});
    root->setData(0, Qt::UserRole, QStringLiteral("top1"));
    auto* series = new QTreeWidgetItem(root, {QStringLiteral("序列 1")});
    series->setData(0, Qt::UserRole, QStringLiteral("root1.2.1"));
    auto* image = new QTreeWidgetItem(series, {QStringLiteral("Image1")});
    image->setData(0, Qt::UserRole, QStringLiteral("XA\\P1\\1\\1.2.1.1"));
    image->setData(0, Qt::UserRole + 1, 1);
    form.showFirstImage();

    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen, form.screen());
    EXPECT_TRUE(screen->availableGeometry().contains(form.frameGeometry()))
        << form.frameGeometry().x() << "," << form.frameGeometry().y() << " " << form.frameGeometry().width() << "x"
        << form.frameGeometry().height();
    EXPECT_EQ(QDir::cleanPath(first), QDir::cleanPath(form.viewer()->file()));
    EXPECT_EQ(1, form.viewer()->frame());
    form.close();
}

INSTANTIATE_TEST_SUITE_P(, BrowserPlacement, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
