// Announced studies taken into the received-study list by the poll tick.
#include <gtest/gtest.h>

#include <vector>

#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "ModADOconnect.h"
#include "Mmain.h"
#include "grid/FlexGrid.h"

using namespace mainwindow;

namespace {

// Runs PendingStudies against a grid filled from a test database: ids enter through onNewStudy,
// and tick then adds a study's row, keeps the id for a later tick or drops it. A table of cases
// goes through one parameterized body, while single tests cover report mode, late storage, a
// failed query and the selection. The grid must be filled by ShowImageList before the later
// studies are stored, otherwise the fill and not the tick would list them.
const QDate kDay(2024, 3, 5);
// 2147483653, past the largest signed 32-bit value 2147483647, so an id squeezed through an int on
// its way to the grid would come out changed.
constexpr qint64 kBig = (qint64(1) << 31) + 5;  // above any 32-bit id

struct Case {
    const char* name = "";
    std::vector<qint64> listedAtStart{};  // studies on the list when it was filled
    std::vector<qint64> announced{};      // in arrival order
    std::vector<qint64> storedLater{};    // studies recorded after the fill
    int ticks = 1;
    int tickMode = 2;                   // list mode at the tick
    std::vector<qint64> wantRows{};       // column 0 of rows 1..; empty: the blank row
    std::vector<qint64> wantPending{};
    bool wantTimer = false;
};

// Two cases pin the limit: after kMaxTicks - 1 ticks id 9 is still queued and tick returns true;
// one tick more and the queue is empty and tick returns false, with no row and no message.
const Case kCases[] = {
    {.name = "firstStudyFillsBlankRow", .announced = {7}, .storedLater = {7}, .wantRows = {7}},
    {.name = "appendsBelow", .listedAtStart = {3}, .announced = {7}, .storedLater = {7}, .wantRows = {3, 7}},
    {.name = "twoInOneTickInArrivalOrder", .announced = {12, 11}, .storedLater = {11, 12}, .wantRows = {12, 11}},
    {.name = "alreadyListedNotAddedTwice", .listedAtStart = {3}, .announced = {3}, .wantRows = {3}},
    {.name = "announcedTwiceListedOnce", .announced = {7, 7}, .storedLater = {7}, .wantRows = {7}},
    {.name = "unreadableIsKept", .announced = {9}, .wantPending = {9}, .wantTimer = true},
    {.name = "unreadableKeptUpToTheLimit", .announced = {9}, .ticks = PendingStudies::kMaxTicks - 1,
     .wantPending = {9}, .wantTimer = true},
    {.name = "unreadableGivenUp", .announced = {9}, .ticks = PendingStudies::kMaxTicks},
    {.name = "readableListedUnreadableKept", .announced = {9, 7}, .storedLater = {7}, .wantRows = {7},
     .wantPending = {9}, .wantTimer = true},
    {.name = "reportListShownDropsAll", .announced = {7}, .storedLater = {7}, .tickMode = 1},
    {.name = "idAbove32Bits", .announced = {kBig}, .storedLater = {kBig}, .wantRows = {kBig}},
};

class Notification : public ::testing::TestWithParam<Case> {
protected:
    testsupport::ProgramFixture fx;
    grid::FlexGrid g;
    PendingStudies queue;
};

TEST_P(Notification, Tick) {
    const Case& c = GetParam();
    foundation::SetSkinColors(1);
    for (qint64 id : c.listedAtStart) mwtest::addStudy(fx, {.uid = id});
    ShowImageList(g, studiesOfDay(kDay));
    const QStringList header = mwtest::rowTexts(g, 0);
    for (qint64 id : c.storedLater) mwtest::addStudy(fx, {.uid = id});
    // Holds for a repeated id too: in announcedTwiceListedOnce both calls return true, yet the
    // study is listed once.
    for (qint64 id : c.announced) ASSERT_TRUE(queue.onNewStudy(id, 2));

    bool timer = true;
    // Only the last tick's answer is kept; true means ids are still waiting and the timer has to
    // go on.
    for (int i = 0; i < c.ticks; ++i) timer = queue.tick(g, c.tickMode);

    QStringList want;
    for (qint64 id : c.wantRows) want << QString::number(id);
    if (want.isEmpty()) {
        // An empty list is the header plus one blank row, hence 2 rows, with highlighting off.
        EXPECT_EQ(2, g.Rows());
        EXPECT_EQ(0, g.HighLight());
        EXPECT_TRUE(mwtest::rowTexts(g, 1).join(QString()).isEmpty());
    } else {
        EXPECT_EQ(want, mwtest::column(g, ImageColPatientUid));
        EXPECT_EQ(1, g.HighLight());
        // Row 0 is the header, so the first appended row is the start count plus 1: with {3}
        // listed, checking starts at row 2. If nothing was appended, the loop does not run.
        for (int r = int(c.listedAtStart.size()) + 1; r < g.Rows(); ++r) {
            EXPECT_EQ(QString("新"), g.TextMatrix(r, ImageColState));
            EXPECT_EQ(QString(), g.TextMatrix(r, ImageColReportId));
            EXPECT_EQ(QString("病人%1").arg(g.TextMatrix(r, 0)), g.TextMatrix(r, 2));
        }
    }
    EXPECT_EQ(header, mwtest::rowTexts(g, 0));  // the header row is never written
    EXPECT_EQ(0, g.Row());
    EXPECT_EQ(0, g.RowSel());
    EXPECT_EQ(QVector<qint64>(c.wantPending.begin(), c.wantPending.end()), queue.ids());
    EXPECT_EQ(c.wantTimer, timer);
    EXPECT_TRUE(fx.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, Notification, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(NotificationQueue, ReportListQueuesNothing) {
    PendingStudies queue;
    // The second argument is the list mode: 1 refuses the id, 2 queues it.
    EXPECT_FALSE(queue.onNewStudy(7, 1));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.onNewStudy(7, 2));
    EXPECT_EQ(QVector<qint64>{7}, queue.ids());
}

class NotificationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::SetSkinColors(1);
        ShowImageList(g, studiesOfDay(kDay));
    }
    testsupport::ProgramFixture fx;
    grid::FlexGrid g;
    PendingStudies queue;
};

TEST_F(NotificationFixture, ListedAsSoonAsItsRowsAreReadable) {
    queue.onNewStudy(7, 2);
    EXPECT_TRUE(queue.tick(g, 2));
    EXPECT_TRUE(queue.tick(g, 2));
    mwtest::addStudy(fx, {.uid = 7});
    EXPECT_FALSE(queue.tick(g, 2));
    EXPECT_EQ(QStringList{"7"}, mwtest::column(g, 0));
    EXPECT_TRUE(fx.messages().isEmpty());
}

TEST_F(NotificationFixture, QueryFailureShowsErrorAndDropsTheId) {
    mwtest::addStudy(fx, {.uid = 7});
    queue.onNewStudy(7, 2);
    queue.onNewStudy(8, 2);
    // Study 7 is stored and would otherwise be listed, so the failure comes from the closed
    // connection alone. Both ids are dropped at once, unlike an id whose rows are merely absent.
    foundation::CloseConnection();
    EXPECT_FALSE(queue.tick(g, 2));
    const auto shown = fx.messages();
    ASSERT_EQ(2, shown.size());  // each id is handled
    EXPECT_EQ(QString("错误"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(0, g.HighLight());
}

TEST_F(NotificationFixture, SelectionGoesBackToTheHeader) {
    mwtest::addStudy(fx, {.uid = 3});
    ShowImageList(g, studiesOfDay(kDay));
    // The selection has to leave the header first, or the checks below would pass without tick
    // moving anything.
    g.setRow(1);
    g.setRowSel(1);
    mwtest::addStudy(fx, {.uid = 7});
    queue.onNewStudy(7, 2);
    queue.tick(g, 2);
    EXPECT_EQ(0, g.Row());
    EXPECT_EQ(0, g.RowSel());
    EXPECT_EQ((QStringList{"3", "7"}), mwtest::column(g, 0));
}

}  // namespace
