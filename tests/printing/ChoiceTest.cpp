// Printer choice lists on a fake catalog: papers, saved choices, checks, and the
// current printer changing only on a save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "PrinterChoices.h"
#include "dialogs/MessageBox.h"
#include "printers/FakePrinterCatalog.h"

namespace {

using printers::FakePrinterCatalog;
using printers::Paper;
using Stored = printing::PrinterChoices::Stored;

QList<FakePrinterCatalog::Printer> kPrinters() {
    return {
        {.name = "Office", .papers = QList<Paper>{{"A4", 9}, {"B5", 13}}, .defaultPaper = 9},
        {.name = "Ward", .papers = QList<Paper>{{"Letter", 1}, {"Film 14x17", 300}}, .defaultPaper = 1},
        {.name = "Label", .papers = QList<Paper>{}},
        {.name = "Broken", .papers = std::nullopt},
    };
}

class ChoiceEnv {
public:
    ChoiceEnv() {
        printers::setCatalog(std::make_unique<FakePrinterCatalog>(kPrinters()));
        for (QComboBox* c : {&printer, &paper, &color, &direction, &quality}) c->setEditable(true);
        choices.InitPrinterChoices();
        dialogs::setAnswerer([this](const dialogs::MessageRecord& m) {
            shown.append(m);
            return dialogs::Answer::Ok;
        });
    }
    ~ChoiceEnv() {
        dialogs::setAnswerer(nullptr);
        printers::setCatalog(nullptr);
    }
    QStringList paperNames() const {
        QStringList names;
        for (int i = 0; i < paper.count(); ++i) names << paper.itemText(i);
        return names;
    }

    QComboBox printer, paper, color, direction, quality;
    printing::PrinterChoices choices{&printer, &paper, &color, &direction, &quality};
    QList<dialogs::MessageRecord> shown;
};

TEST(PrinterChoices, ValueArrays) {
    ChoiceEnv env;
    EXPECT_EQ((std::array<int, 2>{1, 2}), env.choices.colorValues());
    EXPECT_EQ((std::array<int, 2>{1, 2}), env.choices.directionValues());
    EXPECT_EQ((std::array<int, 4>{-1, -2, -3, -4}), env.choices.qualityValues());
}

struct SavedCase {
    const char* name;
    Stored saved;
    QString printer;
    QStringList papers;
    QString paper;
    Stored stored;  // what a save would write
};

class SavedChoices : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedChoices, AreSelected) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices(GetParam().saved);
    EXPECT_EQ(QStringList({"Office", "Ward", "Label", "Broken"}), [&] {
        QStringList l;
        for (int i = 0; i < env.printer.count(); ++i) l << env.printer.itemText(i);
        return l;
    }());
    EXPECT_EQ(GetParam().printer, env.printer.currentText());
    EXPECT_EQ(GetParam().papers, env.paperNames());
    EXPECT_EQ(GetParam().paper, env.paper.currentText());
    EXPECT_EQ(GetParam().stored, env.choices.StoredChoices());
    EXPECT_TRUE(env.shown.isEmpty());
    // Nothing is chosen for the program before a save.
    EXPECT_EQ(QStringLiteral("Office"), printers::currentPrinter().printer);
}

const SavedCase kSavedCases[] = {
    {"saved_printer_and_large_paper_code", {"Ward", "300", "2", "1", "-4"}, "Ward", {"Letter", "Film 14x17"},
     "Film 14x17", {"Ward", "300", "2", "1", "-4"}},
    {"uninstalled_printer_keeps_the_current", {"Gone", "13", "1", "2", "-1"}, "Office", {"A4", "B5"}, "B5",
     {"Office", "13", "1", "2", "-1"}},
    {"paper_not_offered", {"Ward", "9", "1", "1", "-3"}, "Ward", {"Letter", "Film 14x17"}, "Letter",
     {"Ward", "1", "1", "1", "-3"}},
    {"no_saved_keys", {}, "Office", {"A4", "B5"}, "A4", {"Office", "9", "", "", ""}},
    {"printer_name_is_case_sensitive", {"ward", "1", "x", "3", "-5"}, "Office", {"A4", "B5"}, "A4",
     {"Office", "9", "", "", ""}},
};
INSTANTIATE_TEST_SUITE_P(, SavedChoices, ::testing::ValuesIn(kSavedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PrinterChoices, PrinterWithoutPapersEmptiesTheList) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices({"Office", "9", "2", "1", "-4"});
    env.printer.setCurrentIndex(2);  // Label
    ASSERT_EQ(1, env.shown.size());
    EXPECT_EQ(QStringLiteral("该打印机无有效的打印纸张大小"), env.shown[0].text);
    EXPECT_EQ(dialogs::Icon::Information, env.shown[0].icon);
    EXPECT_EQ(QStringLiteral("打印"), env.shown[0].title);
    EXPECT_TRUE(env.paperNames().isEmpty());
    EXPECT_EQ(Qt::ArrowCursor, QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                               : Qt::ArrowCursor);
    // Office's A4 cannot be saved for Label.
    EXPECT_FALSE(env.choices.CheckChoices());
    EXPECT_EQ(QStringLiteral("请选择正确的打印纸张"), env.shown.last().text);
    EXPECT_EQ(QString(), env.choices.StoredChoices().mPaper);
}

TEST(PrinterChoices, DriverFailureEmptiesTheListSilently) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices({"Office", "9", "2", "1", "-4"});
    env.printer.setCurrentIndex(3);  // Broken
    EXPECT_TRUE(env.shown.isEmpty());
    EXPECT_TRUE(env.paperNames().isEmpty());
}

TEST(PrinterChoices, CurrentPrinterChangesOnlyOnCommit) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices({"Office", "9", "2", "1", "-4"});
    env.printer.setCurrentIndex(1);  // the user picks Ward
    EXPECT_EQ(QStringLiteral("Ward"), env.choices.chosenPrinter());
    EXPECT_EQ(QStringLiteral("Office"), printers::currentPrinter().printer);  // cancelling keeps Office
    env.paper.setCurrentIndex(1);
    env.choices.CommitPrinter();
    EXPECT_EQ((printers::PrinterSetup{"Ward", 300, 2, 1, -4}), printers::currentPrinter());
}

struct CheckCase {
    const char* name;
    int list;  // 0 printer .. 4 quality: its text typed over
    const char* message;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, FirstMissingChoiceIsReportedAndFocused) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices({"Office", "9", "2", "1", "-4"});
    ASSERT_TRUE(env.choices.CheckChoices());
    QComboBox* lists[] = {&env.printer, &env.paper, &env.color, &env.direction, &env.quality};
    QWidget window;
    for (QComboBox* c : lists) c->setParent(&window);
    window.show();
    window.activateWindow();
    lists[GetParam().list]->setEditText(QStringLiteral("typed"));
    EXPECT_FALSE(env.choices.CheckChoices());
    ASSERT_EQ(1, env.shown.size());
    EXPECT_EQ(QString::fromUtf8(GetParam().message), env.shown[0].text);
    EXPECT_EQ(dialogs::Icon::Critical, env.shown[0].icon);
    EXPECT_EQ(QStringLiteral("设置错误"), env.shown[0].title);
    EXPECT_EQ(QStringLiteral("typed"), lists[GetParam().list]->lineEdit()->selectedText());
    for (QComboBox* c : lists) c->setParent(nullptr);
}

const CheckCase kCheckCases[] = {
    {"printer", 0, "请选择正确的打印机"},          {"paper", 1, "请选择正确的打印纸张"},
    {"color", 2, "请选择正确的打印颜色模式设置"}, {"direction", 3, "请选择正确的打印方向设置"},
    {"quality", 4, "请选择正确的打印质量设置"},
};
INSTANTIATE_TEST_SUITE_P(, Check, ::testing::ValuesIn(kCheckCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PrinterChoices, MissingColourIsAskedFirst) {
    ChoiceEnv env;
    env.choices.SelectSavedChoices({});
    EXPECT_FALSE(env.choices.CheckChoices());
    EXPECT_EQ(QStringLiteral("请选择正确的打印颜色模式设置"), env.shown.value(0).text);
}

}  // namespace
