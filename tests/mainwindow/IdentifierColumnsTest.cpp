// Identifier columns of the four lists (reports, received studies, query results, related
// reports) show their values whole on the shown forms, and a longer value is cut at its end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include <QApplication>
#include <QDateEdit>

#include "Frmcfsj.h"
#include "Frmfind.h"
#include "ImageWorklist.h"
#include "MainWindowFixtures.h"
#include "ReportWorklist.h"
#include "Mmain.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace {

enum class List { Reports, Received, Query, Related };

struct Case {
    const char* name;
    List list;
    int windowWidth;
    const char* idStem;  // the two values are the stem followed by 1 and by 2
    bool whole;
};

const char* const kDsa = "D2026121700";
const char* const kLong = "P12345678901234567890123456789012345678";

const Case kCases[] = {
    {.name = "reports1024", .list = List::Reports, .windowWidth = 1024, .idStem = kDsa, .whole = true},
    {.name = "reports1280", .list = List::Reports, .windowWidth = 1280, .idStem = kDsa, .whole = true},
    {.name = "received1024", .list = List::Received, .windowWidth = 1024, .idStem = kDsa, .whole = true},
    {.name = "received1280", .list = List::Received, .windowWidth = 1280, .idStem = kDsa, .whole = true},
    {.name = "query1024", .list = List::Query, .windowWidth = 1024, .idStem = kDsa, .whole = true},
    {.name = "query1280", .list = List::Query, .windowWidth = 1280, .idStem = kDsa, .whole = true},
    {.name = "related", .list = List::Related, .windowWidth = 0, .idStem = kDsa, .whole = true},
    {.name = "reportsTooLong", .list = List::Reports, .windowWidth = 1024, .idStem = kLong, .whole = false},
    {.name = "receivedTooLong", .list = List::Received, .windowWidth = 1024, .idStem = kLong, .whole = false},
    {.name = "queryTooLong", .list = List::Query, .windowWidth = 1280, .idStem = kLong, .whole = false},
};

class IdentifierColumns : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        mwtest::startSession(QStringLiteral("管理员"), GetParam().list == List::Received ? 2 : 1);
        for (const char* last : {"1", "2"}) ids << QString::fromLatin1(GetParam().idStem) + QLatin1String(last);
    }
    void TearDown() override {
        delete main;
        dialogs::setModalRunner(nullptr);
    }

    void addReports() {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        for (const QString& id : ids)
            fx.exec("insert into reports(obligate5,brname,rpdate,pgdate,rpdr,inpatientid) values(?,?,?,?,?,?)",
                    {id, QStringLiteral("王五"), today, today, QStringLiteral("管理员"), QStringLiteral("ZY20261217")});
    }

    void showAtWidth(QWidget* w) {
        w->setWindowState(Qt::WindowNoState);
        w->show();
        w->resize(GetParam().windowWidth, 768);
        EXPECT_EQ(GetParam().windowWidth, w->width());
        QApplication::processEvents();
    }

    // Opens the list's form with the two values; returns the grid and the column that holds them.
    std::pair<grid::FlexGrid*, int> open() {
        const Case& c = GetParam();
        switch (c.list) {
        case List::Reports:
            addReports();
            main = new mainwindow::frmMain;
            showAtWidth(main);
            return {main->MSHFlexGrid1(), 0};
        case List::Received:
            for (int i = 0; i < 2; ++i)
                mwtest::addStudy(fx, {.uid = i + 1, .accessDate = QDate::currentDate().toString(Qt::ISODate),
                                      .patientId = ids[i]});
            main = new mainwindow::frmMain;
            showAtWidth(main);
            return {main->MSHFlexGrid1(), 1};
        case List::Query: {
            addReports();
            query = std::make_unique<query::Frmfind>();
            query->Form_Load();
            showAtWidth(query.get());
            query->buttonYes_Click();
            return {query->MGrid(), 0};
        }
        case List::Related:
            addReports();
            related = std::make_unique<query::Frmcfsj>();
            related->setSql(QStringLiteral("select * from reports where brname=?"), {QStringLiteral("王五")});
            related->Form_Load();
            related->show();
            QApplication::processEvents();
            return {related->MSHFlexGrid1(), 0};
        }
        return {nullptr, 0};
    }

    testsupport::ProgramFixture fx;
    QStringList ids;
    QPointer<mainwindow::frmMain> main;
    std::unique_ptr<query::Frmfind> query;
    std::unique_ptr<query::Frmcfsj> related;
};

TEST_P(IdentifierColumns, ShowTheirValuesWholeOrCutAtTheEnd) {
    const auto [g, col] = open();
    ASSERT_TRUE(g);
    EXPECT_TRUE(fx.messages().isEmpty());
    ASSERT_EQ(3, g->Rows());
    QStringList shown;
    for (int r = 1; r <= 2; ++r) {
        ASSERT_TRUE(ids.contains(g->TextMatrix(r, col))) << g->TextMatrix(r, col).toStdString();
        const QString text = g->TextMatrix(r, col);
        shown << g->DisplayedText(r, col);
        if (GetParam().whole) {
            EXPECT_EQ(text, g->DisplayedText(r, col));
            EXPECT_EQ(QString(), g->CellToolTip(r, col));
        } else {
            EXPECT_TRUE(g->DisplayedText(r, col).endsWith(QChar(0x2026))) << g->DisplayedText(r, col).toStdString();
            EXPECT_TRUE(text.startsWith(g->DisplayedText(r, col).chopped(1)));
            EXPECT_EQ(text, g->CellToolTip(r, col));
        }
        // The column is on screen, and wide enough for a value it shows whole.
        const QRect cell = g->cellRect(r, col);
        EXPECT_FALSE(cell.isEmpty());
        if (GetParam().whole) {
            EXPECT_GE(cell.width(), g->TextExtent(r, col));
        }
    }
    if (GetParam().whole) {
        EXPECT_NE(shown[0], shown[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(, IdentifierColumns, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

// On a window 1024 pixels wide the main window's lists keep their last column in view:
// the wider identifier columns take their room from the list's wide column.
struct LastColumnCase {
    const char* name;
    int listMode;
    int lastColumn;
    std::initializer_list<int> identifiers;
};
const LastColumnCase kLastColumns[] = {
    {.name = "reports", .listMode = 1, .lastColumn = 11, .identifiers = {0, 5, 9}},
    {.name = "received", .listMode = 2, .lastColumn = 8, .identifiers = {0, 1, 5, 6}},
};
class LastColumn : public ::testing::TestWithParam<LastColumnCase> {};

TEST_P(LastColumn, StaysInViewAt1024) {
    const LastColumnCase& c = GetParam();
    testsupport::ProgramFixture fx;
    mwtest::startSession(QStringLiteral("管理员"), c.listMode);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int i = 1; i <= 2; ++i) {
        const QString id = QStringLiteral("D2026121700%1").arg(i);
        fx.exec("insert into reports(obligate5,brname,rpdate,rpdr,inpatientid) values(?,?,?,?,?)",
                {id, QStringLiteral("王五"), today, QStringLiteral("管理员"), QStringLiteral("ZY2026121700%1").arg(i)});
        mwtest::addStudy(fx, {.uid = 20261217000 + i, .accessDate = today, .patientId = id});
    }
    mainwindow::frmMain w;
    w.setWindowState(Qt::WindowNoState);
    w.show();
    w.resize(1024, 768);
    QApplication::processEvents();
    ASSERT_EQ(1024, w.width());
    grid::FlexGrid* g = w.MSHFlexGrid1();
    // The lists as a screen 1024 pixels wide lays them out.
    if (c.listMode == 1)
        mainwindow::ShowReportList(*g, mainwindow::reportsOfDay(QDate::currentDate()), 1024);
    else
        mainwindow::ShowImageList(*g, mainwindow::studiesOfDay(QDate::currentDate()), 1024);
    QApplication::processEvents();
    ASSERT_EQ(3, g->Rows());
    for (int col : c.identifiers)
        for (int r = 1; r <= 2; ++r) EXPECT_EQ(g->TextMatrix(r, col), g->DisplayedText(r, col)) << r << "," << col;
    const QRect last = g->cellRect(1, c.lastColumn);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.right(), g->clientRect().right());
}

INSTANTIATE_TEST_SUITE_P(, LastColumn, ::testing::ValuesIn(kLastColumns),
                         [](const auto& i) { return std::string(i.param.name); });

// With more columns than fit, a list opens at its first column (编号, DSA号): a new grid of
// the main window's list size filled at the screen's width, the related reports, and the
// main window's list filled anew after a scroll to the right.
enum class Opened { Received, Reports, Related, ReceivedAfterScrolledReports };
struct FirstColumnCase {
    const char* name;
    Opened list;
    int rows;
    QSize screen;
};
const FirstColumnCase kFirstColumns[] = {
    {.name = "received70At1280", .list = Opened::Received, .rows = 70, .screen = {1280, 1024}},
    {.name = "reports40At1024", .list = Opened::Reports, .rows = 40, .screen = {1024, 768}},
    {.name = "related", .list = Opened::Related, .rows = 20, .screen = {}},
    {.name = "receivedAfterScrolledReports", .list = Opened::ReceivedAfterScrolledReports, .rows = 70,
     .screen = {1280, 1024}},
};
class FirstColumn : public ::testing::TestWithParam<FirstColumnCase> {};

TEST_P(FirstColumn, IsInViewWhenTheListOpens) {
    const FirstColumnCase& c = GetParam();
    testsupport::ProgramFixture fx;
    mwtest::startSession(QStringLiteral("管理员"), c.list == Opened::Reports ? 1 : 2);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int i = 1; i <= c.rows; ++i) {
        const QString dsa = QStringLiteral("DSA2026121700000%1").arg(i, 4, 10, QLatin1Char('0'));
        fx.exec("insert into reports(obligate5,brname,rpdate,pgdate,rpdr,inpatientid,checkconclusion) "
                "values(?,?,?,?,?,?,?)",
                {dsa, QStringLiteral("王五"), today, today, QStringLiteral("管理员"),
                 QStringLiteral("ZY%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("定期复查")});
        mwtest::addStudy(fx, {.uid = i, .accessDate = today, .patientId = QStringLiteral("P%1").arg(i, 9, 10, QLatin1Char('0'))});
    }
    grid::FlexGrid fresh;
    grid::FlexGrid* g = &fresh;
    std::unique_ptr<mainwindow::frmMain> main;
    std::unique_ptr<query::Frmcfsj> related;
    const QDate day = QDate::currentDate();
    if (c.list == Opened::Related) {
        related = std::make_unique<query::Frmcfsj>();
        related->setSql(QStringLiteral("select * from reports where brname=?"), {QStringLiteral("王五")});
        related->Form_Load();
        related->show();
        g = related->MSHFlexGrid1();
    } else {
        // The main window maximised on the screen.
        main = std::make_unique<mainwindow::frmMain>();
        main->setWindowState(Qt::WindowNoState);
        main->show();
        main->resize(c.screen);
        QApplication::processEvents();
        ASSERT_EQ(c.screen, main->size());
        if (c.list == Opened::ReceivedAfterScrolledReports) {
            g = main->MSHFlexGrid1();
            mainwindow::ShowReportList(*g, mainwindow::reportsOfDay(day), c.screen.width());
            QApplication::processEvents();
            g->setLeftCol(g->Cols() - 1);
            ASSERT_GT(g->LeftCol(), 0);
        } else {
            fresh.resize(main->MSHFlexGrid1()->size());
            fresh.show();
        }
        if (c.list == Opened::Reports)
            mainwindow::ShowReportList(*g, mainwindow::reportsOfDay(day), c.screen.width());
        else
            mainwindow::ShowImageList(*g, mainwindow::studiesOfDay(day), c.screen.width());
    }
    QApplication::processEvents();
    ASSERT_EQ(c.rows + 1, g->Rows());
    // More columns than fit: the list can scroll to the right.
    const QRect client = g->clientRect();
    ASSERT_GT(g->model().totalWidth(), client.width());
    EXPECT_EQ(0, g->LeftCol());
    const QRect first = g->cellRect(1, 0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(client.left(), first.left());
    EXPECT_EQ(g->TextMatrix(1, 0), g->DisplayedText(1, 0));
}

INSTANTIATE_TEST_SUITE_P(, FirstColumn, ::testing::ValuesIn(kFirstColumns),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
