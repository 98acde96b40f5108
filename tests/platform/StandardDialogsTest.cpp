// Qt's own dialogs speak Chinese once the translations are loaded, and a window that
// opens maximised keeps a usable normal size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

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

}  // namespace
