// The grid print settings dialog: loading from "gridprint", its checks and saving.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "FrmfindGrid.h"
#include "Modini.h"
#include "QueryFixture.h"
#include "component/ComponentHost.h"
#include "printers/FakePrinterCatalog.h"

using namespace querytest;

namespace {

// gtest builds a new fixture, and with it a new QueryEnv, for each test. A test writes its
// settings with store() before open(), because the dialog picks them up in Form_Load.
class GridPrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Code 300 is far from Wide's place in the list, so a paper chosen by position and not by
        // code would be noticed.
        auto catalog = std::make_unique<printers::FakePrinterCatalog>(QList<printers::FakePrinterCatalog::Printer>{
            {.name = "Laser", .papers = QList<printers::Paper>{{"A4", 9}, {"A3", 8}, {"Wide", 300}}},
            {.name = "PDF"}});
        printers::setCatalog(std::move(catalog));
        // Takes out whatever the set-up reported, so that a test counting messages sees its own.
        env.fx.messages();
    }
    // Form_Load is called directly and the dialog is not shown; the tests work on its widgets and
    // click handlers.
    std::unique_ptr<query::FrmfindGrid> open() {
        auto d = std::make_unique<query::FrmfindGrid>();
        d->Form_Load();
        return d;
    }
    // A missing key reads as an empty text.
    QString stored(const char* key) { return foundation::ReadIni("gridprint", key, "", env.fx.settings()); }
    void store(const char* key, const QString& value) { foundation::WriteIni("gridprint", key, value, env.fx.settings()); }

    QueryEnv env;
};

// The lists are matched by stored code: 300 shows the paper Wide, -3 the quality's name. The
// margin appears as it was stored.
TEST_F(GridPrintDialog, LoadsTheStoredChoices) {
    store("mPrinter", "Laser");
    store("mPaper", "300");
    store("mQuality", "-3");
    store("bTop", "12.5");
    auto d = open();
    EXPECT_EQ(QString("Laser"), d->cboPrinter()->currentText());
    EXPECT_EQ(QString("Wide"), d->ComboPaper()->currentText());
    EXPECT_EQ(QString("中等打印质量"), d->ComboQuality()->currentText());
    EXPECT_EQ(QString("12.5"), d->Ttop()->text());
    EXPECT_EQ(QString("Q"), component::property(d->buttonBack(), "Keys").toString());
    EXPECT_EQ(QString("S"), component::property(d->buttonSave(), "Keys").toString());
}

// A missing file is no error while loading: nothing is reported and the four lists stay at -1.
// Saving stops at the first check that fails: the top margin is empty too, yet the one message is
// about the paper.
TEST_F(GridPrintDialog, WithoutTheSectionEveryListIsUnchosen) {
    QFile::remove(env.fx.settings());
    auto d = open();
    EXPECT_TRUE(env.fx.messages().isEmpty());
    for (QComboBox* list : {d->ComboPaper(), d->ComboColor(), d->ComboDirection(), d->ComboQuality()})
        EXPECT_EQ(-1, list->currentIndex()) << list->objectName().toStdString();
    EXPECT_EQ(QString(), d->Ttop()->text());
    d->buttonSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QString("请选择正确的打印纸张"), shown[0].text);
}

// A bad code leaves the other lists alone: direction 2 still selects index 1.
TEST_F(GridPrintDialog, ANonNumericCodeLeavesItsListUnchosen) {
    store("mColor", "blue");
    store("mDirection", "2");
    auto d = open();
    EXPECT_EQ(-1, d->ComboColor()->currentIndex());
    EXPECT_EQ(1, d->ComboDirection()->currentIndex());
}

struct MarginCase {
    const char* name;
    const char* top;
    const char* left;
    const char* message;  // empty: saved
};

// The accepted text is stored trimmed but not converted: " 1e1 " is saved as "1e1", not as 10. In
// the last row no margin is wrong by itself, but left 200 and right 15 make 215, more than the 210
// mm width of A4.
const MarginCase kMargins[] = {
    {"plain", "10", "15", ""},
    {"exponentAndBlanks", " 1e1 ", "0", ""},
    {"empty", "", "15", "上边距应该为数字"},
    {"letters", "abc", "15", "上边距应该为数字"},
    {"negative", "-5", "15", "上边距不能为负数"},
    {"negativeLeft", "10", "-0.1", "左边距不能为负数"},
    {"noPrintableArea", "10", "200", "边距过大，纸张上没有可打印的区域"},
};

// GridPrintDialog is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class DialogMargins : public GridPrintDialog, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(DialogMargins, AreCheckedBeforeSaving) {
    store("mPrinter", "Laser");
    store("mPaper", "9");
    // A known old value, which must still be in the file after a refused save.
    store("bTop", "1");
    auto d = open();
    // Lists are set by index but saved as codes: colour index 1 becomes 2, direction 0 becomes 1
    // and quality 3 becomes -4.
    d->ComboColor()->setCurrentIndex(1);
    d->ComboDirection()->setCurrentIndex(0);
    d->ComboQuality()->setCurrentIndex(3);
    d->Ttop()->setText(GetParam().top);
    d->Tbotton()->setText("10");
    d->Tleft()->setText(GetParam().left);
    d->Tright()->setText("15");
    d->buttonSave_Click();
    const auto shown = env.fx.messages();
    const QString want = QString::fromUtf8(GetParam().message);
    if (want.isEmpty()) {
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(QDialog::Accepted, d->result());
        EXPECT_EQ(QString(GetParam().top).trimmed(), stored("bTop"));
        EXPECT_EQ(QString("Laser"), stored("mPrinter"));
        EXPECT_EQ(QString("9"), stored("mPaper"));
        EXPECT_EQ(QString("2"), stored("mColor"));
        EXPECT_EQ(QString("1"), stored("mDirection"));
        EXPECT_EQ(QString("-4"), stored("mQuality"));
    } else {
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(want, shown[0].text);
        EXPECT_NE(QDialog::Accepted, d->result());
        EXPECT_EQ(QString("1"), stored("bTop"));
    }
}

INSTANTIATE_TEST_SUITE_P(, DialogMargins, ::testing::ValuesIn(kMargins),
                         [](const auto& i) { return std::string(i.param.name); });

// The values are all usable, so saving gets past the checks and fails at the write itself. The
// dialog must then not count as accepted, or the caller would take the settings as saved.
TEST_F(GridPrintDialog, AFailedWriteIsReportedAndTheDialogStays) {
    store("mPrinter", "Laser");
    store("mColor", "1");
    store("mDirection", "1");
    store("mQuality", "-1");
    for (const char* k : {"bTop", "bBotton", "bLeft", "bRight"}) store(k, "10");
    auto d = open();
    // The settings file turns into a folder: nothing can be written to it.
    QFile::remove(env.fx.settings());
    // The folder takes the name of the file removed just before; mkdir fails while a file of that
    // name exists. Both steps come after open(), so loading still finds the settings.
    QDir(env.fx.folder()).mkdir("options.ini");
    d->buttonSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.startsWith("打印设置未能保存")) << shown[0].text.toStdString();
    EXPECT_EQ(QString("错误"), shown[0].title);
    EXPECT_NE(QDialog::Accepted, d->result());
}

}  // namespace
