// The menu engine on a real menu bar: item records, popup conversion and restoring,
// access keys, bar-only and popup-only service, uninstall.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Cqzmenu.h"
#include "MenuHost.h"

namespace {

using corvella::Cqzmenu;
using menutest::MenuHost;

// The position in the list matters: a record's iButton is the index of the tag that matched, or -1
// for none.
QVariantList tags(std::initializer_list<const char*> names) {
    QVariantList list;
    for (const char* n : names)
        list << QVariantMap{{"Tag", QString::fromUtf8(n)}, {"Image", menutest::solidPixmap(0x00FF00)}};
    return list;
}

TEST(Cqzmenu, BarItemsConvertedOnceWithoutImages) {
    MenuHost h;
    Cqzmenu engine;
    // Both tags match bar captions, so the -1 below comes from the order of the steps and not from
    // a missing match.
    ASSERT_TRUE(engine.Install(&h.win, tags({"&File", "&Edit"}), false, true));
    EXPECT_EQ(2, engine.recordCount());
    for (QAction* a : h.bar->actions()) {
        const corvella::CItemData* rec = engine.record(a);
        ASSERT_NE(nullptr, rec);
        EXPECT_TRUE(rec->bMainMenu);
        EXPECT_EQ(-1, rec->iButton) << "bar items are converted before the image list is attached";
    }
    EXPECT_EQ(QStringLiteral("&File"), engine.record(h.file->menuAction())->sMenuText);
    // Converting the same bar a second time must find the existing records and add none.
    engine.ConvertMenu(h.bar, true, true);
    EXPECT_EQ(2, engine.recordCount());
}

TEST(Cqzmenu, PopupsConvertedWhenOpenedAndRestoredWhenTheMenuCloses) {
    MenuHost h;
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, tags({"&Open", "&New"}), false, true));
    EXPECT_EQ(nullptr, engine.record(h.newItem));

    h.openFile();
    ASSERT_TRUE(h.file->isVisible());
    // The two bar items keep their records and each action of File adds one, the separator
    // included.
    EXPECT_EQ(2 + h.file->actions().size(), engine.recordCount());
    const corvella::CItemData* rec = engine.record(h.newItem);
    ASSERT_NE(nullptr, rec);
    EXPECT_FALSE(rec->bMainMenu);
    // "&New" is the second tag in the list, so its index is 1, and "&Open" has 0.
    EXPECT_EQ(1, rec->iButton);
    EXPECT_EQ(QStringLiteral("&New\t") + QKeySequence(QStringLiteral("Ctrl+N")).toString(QKeySequence::NativeText),
              rec->sMenuText);
    EXPECT_EQ(0, engine.record(h.openItem)->iButton);
    EXPECT_EQ(-1, engine.record(h.checkedItem)->iButton);
    EXPECT_TRUE(engine.record(h.separator)->fType & corvella::MFT_SEPARATOR);

    h.openRecent();
    // Opening the submenu adds its two items on top of those of File, which stay converted.
    EXPECT_EQ(2 + h.file->actions().size() + 2, engine.recordCount());
    EXPECT_EQ((QList<QMenu*>{h.file, h.recent}), engine.popupMenus());

    h.recent->hide();
    EXPECT_NE(nullptr, engine.record(h.newItem)) << "File is still open";
    h.file->hide();
    // The popup records go when the last open menu closes. Only those of the two bar items are
    // left.
    EXPECT_EQ(2, engine.recordCount());
    EXPECT_EQ(nullptr, engine.record(h.newItem));
    EXPECT_NE(nullptr, engine.record(h.file->menuAction()));
    EXPECT_EQ((QList<QMenu*>{h.file, h.recent}), engine.popupMenus()) << "the list is kept, each menu once";

    h.openFile();
    EXPECT_NE(nullptr, engine.record(h.newItem));
    // Opening File again converts its items anew but must not list the menu a second time.
    EXPECT_EQ(2, engine.popupMenus().size());
}

TEST(Cqzmenu, SharedAccessKeyKeepsTheHighlightedItem) {
    MenuHost h;
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    h.openFile();
    // Open and Options share the access key O. Both are watched, since the key may move the
    // highlight but must run neither of them.
    QSignalSpy opened(h.openItem, &QAction::triggered);
    QSignalSpy options(h.optionsItem, &QAction::triggered);
    QTest::keyClick(h.file, Qt::Key_O);
    EXPECT_EQ(h.openItem, h.file->activeAction());
    QTest::keyClick(h.file, Qt::Key_O);
    EXPECT_EQ(h.openItem, h.file->activeAction()) << "typing it again keeps the item";
    // Starting from the other item shows that the highlighted one is kept, and not simply the
    // first match.
    h.file->setActiveAction(h.optionsItem);
    QTest::keyClick(h.file, Qt::Key_O);
    EXPECT_EQ(h.optionsItem, h.file->activeAction());
    EXPECT_EQ(0, opened.count() + options.count());
}

TEST(Cqzmenu, UniqueAccessKeyRunsTheItem) {
    MenuHost h;
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    h.openFile();
    QSignalSpy created(h.newItem, &QAction::triggered);
    // No other item answers to N, so the key triggers New at once and closes the menu.
    QTest::keyClick(h.file, Qt::Key_N);
    EXPECT_EQ(1, created.count());
    EXPECT_FALSE(h.file->isVisible());
}

TEST(Cqzmenu, WithoutMainMenuOnlyPopupsAreServed) {
    MenuHost h;
    QStyle* before = h.bar->style();
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, {}, false, false));
    // The bar items get no records at all when the main menu is left out.
    EXPECT_EQ(0, engine.recordCount());
    EXPECT_EQ(before, h.bar->style());
    EXPECT_FALSE(engine.servesBar(h.bar));
    h.openFile();
    EXPECT_TRUE(engine.servesPopup(h.file));
    EXPECT_NE(nullptr, engine.record(h.openItem));
    EXPECT_EQ(nullptr, engine.record(h.file->menuAction()));
}

TEST(Cqzmenu, InstallingAgainDoesNotStack) {
    MenuHost h;
    QStyle* before = h.bar->style();
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    EXPECT_EQ(2, engine.recordCount());
    // With true as its third argument Install takes the engine off again, and no window is needed
    // for that. One such call must undo both installs.
    ASSERT_TRUE(engine.Install(nullptr, {}, true, false));
    EXPECT_EQ(before, h.bar->style());
    // The style must be cleared from the bar, not merely set to the same pointer.
    EXPECT_FALSE(h.bar->testAttribute(Qt::WA_SetStyle));
    EXPECT_EQ(0, engine.recordCount());
    EXPECT_EQ(nullptr, engine.host());
}

TEST(Cqzmenu, SetFontMeasuresInTheHostWindowsFont) {
    MenuHost h;
    Cqzmenu engine;
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    h.openFile();
    // This width, measured without SetFont, is the base for the comparison further down.
    const int ownFont = h.file->width();
    h.closeAll();
    ASSERT_TRUE(engine.Install(nullptr, {}, true, false));

    // The setting and the window font are changed while the engine is off, so the next Install
    // starts with both.
    engine.settings.SetFont = true;
    QFont big = h.win.font();
    big.setPixelSize(40);
    h.win.setFont(big);
    ASSERT_TRUE(engine.Install(&h.win, {}, false, true));
    EXPECT_EQ(40, engine.MenuFont(false).pixelSize());
    h.openFile();
    // The 40-pixel font must widen the popup by more than 40 pixels, so a small rounding
    // difference cannot pass the test.
    EXPECT_GT(h.file->width(), ownFont + 40);
    h.closeAll();

    // A font change of the window rebuilds the menu font.
    big.setPixelSize(12);
    h.win.setFont(big);
    // The new size arrives without another Install; changing the window's font is enough.
    EXPECT_EQ(12, engine.MenuFont(false).pixelSize());
}

TEST(Cqzmenu, ThreadEngineReplacedAndReleased) {
    // QPointer turns null when its object is deleted, which makes the deletion visible to the
    // test.
    QPointer<Cqzmenu> first = new Cqzmenu;
    Cqzmenu::setThreadEngine(first);
    EXPECT_EQ(first.data(), Cqzmenu::threadEngine());
    auto* second = new Cqzmenu;
    // The thread slot owns its engine: setting another one deletes the first, and setting null
    // empties the slot. The test therefore deletes neither.
    Cqzmenu::setThreadEngine(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second, Cqzmenu::threadEngine());
    Cqzmenu::setThreadEngine(nullptr);
    EXPECT_EQ(nullptr, Cqzmenu::threadEngine());
}

}  // namespace
