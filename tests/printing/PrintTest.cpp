// Printing a previewed report: the PDF printer, the printed flag and the report
// list, cancelled and failing jobs, the openers and the settings round trip.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include "Modini.h"
#include "PrintingFixture.h"
#include "dialogs/MessageBox.h"
#include "printers/FakePrinterCatalog.h"

namespace printingtest {
namespace {

using testsupport::PdfWord;
using testsupport::pdfText;

// The chooser takes the place of the save dialog, so the test sees the proposed name and decides
// the path. The flag is read before and after the click to show that printing is what turns N into
// Y.
TEST(Print, PdfPrinterWritesTheFileAndMarksTheReport) {
    PrintingEnv env;
    const QString pdf = env.fx.file("report.pdf");
    QString asked;
    printers::setPdfFileChooser([&](const QString& name) {
        asked = name;
        return pdf;
    });
    const QString id = env.addReport();
    auto form = env.open(id);
    EXPECT_EQ(QStringLiteral("N"), env.printedFlag(id));
    form->CmdPrint_Click();
    EXPECT_EQ(QStringLiteral("介入诊疗报告单 ") + id, asked);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(QStringLiteral("Y"), env.printedFlag(id));
    // Stops the test on a wrong count, because the checks below index rows[0].
    ASSERT_EQ(1, env.rows.size());
    EXPECT_EQ(editor::WorklistRowUpdate::Action::Rewrite, env.rows[0].action);
    // List mode 1 is the value set by the PrintingEnv constructor. The update carries the report
    // id as its key and a new text for column 11 alone.
    EXPECT_EQ(1, env.rows[0].listMode);
    EXPECT_EQ(id, env.rows[0].key);
    EXPECT_EQ((std::map<int, QString>{{11, QStringLiteral("完成")}}), env.rows[0].cells);
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("王建国")));
}

// Differs from the test above in two inputs: list mode 2 replaces the fixture's 1, and the open
// status is "datarecord" rather than "frmmain". The flag still becomes Y in the database, but no
// row update is sent.
TEST(Print, ReceivedStudyListIsLeftAlone) {
    PrintingEnv env;
    foundation::ListMode = 2;
    printers::setPdfFileChooser([&](const QString&) { return env.fx.file("report.pdf"); });
    const QString id = env.addReport();
    // The form is a temporary that lives until the end of this statement, so the click has
    // finished before the form is destroyed.
    env.open(id, "datarecord")->CmdPrint_Click();
    EXPECT_EQ(QStringLiteral("Y"), env.printedFlag(id));
    EXPECT_TRUE(env.rows.isEmpty());
}

TEST(Print, CancelledFileChoiceChangesNothing) {
    PrintingEnv env;
    // An empty path stands for a cancelled choice. That counts neither as a print nor as an error,
    // so the flag stays N and both the row updates and the messages stay empty.
    printers::setPdfFileChooser([](const QString&) { return QString(); });
    const QString id = env.addReport();
    env.open(id)->CmdPrint_Click();
    EXPECT_EQ(QStringLiteral("N"), env.printedFlag(id));
    EXPECT_TRUE(env.rows.isEmpty());
    EXPECT_TRUE(env.fx.messages().isEmpty());
}

TEST(Print, UnwritableFileIsReportedAndLeavesTheFlag) {
    PrintingEnv env;
    // Nothing here creates missing/folder, so a path is chosen but the file cannot be opened for
    // writing. This separates a failed job, which must show a message, from a cancelled one, which
    // stays silent.
    const QString pdf = env.fx.file("missing/folder/report.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    const QString id = env.addReport();
    env.open(id)->CmdPrint_Click();
    EXPECT_EQ(QStringLiteral("N"), env.printedFlag(id));
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("report.pdf"))) << shown[0].text.toStdString();
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_TRUE(env.rows.isEmpty());
}

// One way for a job to break. With failNewPageAfter at 1 the fake refuses page 2, and -1 switches
// that failure off; aborted is the number of aborted jobs the log must then show.
struct FailCase {
    const char* name;
    int failNewPageAfter;
    bool failFinish;
    int aborted;
};

class FailingJob : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailingJob, LeavesTheFlagAsItWas) {
    PrintingEnv env;
    auto fake = std::make_unique<printers::FakePrinterCatalog>(
        QList<printers::FakePrinterCatalog::Printer>{{.name = QStringLiteral("Ward printer")}});
    fake->failNewPageAfter = GetParam().failNewPageAfter;
    fake->failFinish = GetParam().failFinish;
    // The log has to be fetched before the move below, which leaves fake empty; its counters are
    // read after printing.
    const auto log = fake->log();
    printers::setCatalog(std::move(fake));
    ReportData d;
    // Sixty finding lines fill three pages, which the assertion below confirms. With a single page
    // the job would never ask for the page that the first case refuses.
    d.findings = findingLines(60);
    const QString id = env.addReport(d);
    auto form = env.open(id);
    ASSERT_EQ(3, form->settings().PageCount);
    form->CmdPrint_Click();
    EXPECT_EQ(QStringLiteral("N"), env.printedFlag(id));
    EXPECT_TRUE(env.rows.isEmpty());
    EXPECT_EQ(1, env.fx.messages().size());
    // A refused page ends in one abort, while a failed finish expects none. In both cases the
    // finished count stays at 0.
    EXPECT_EQ(GetParam().aborted, log->aborted);
    EXPECT_EQ(0, log->finished);
}

const FailCase kFailCases[] = {
    {"printer_refuses_page_2", 1, false, 1},
    {"document_not_finished", -1, true, 0},
};
// GoogleTest appends these names to the test name, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, FailingJob, ::testing::ValuesIn(kFailCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Print, AppliesTheStoredSettingsToTheChosenPrinter) {
    PrintingEnv env;
    using Printer = printers::FakePrinterCatalog::Printer;
    // The stored paper is the number 13, which is B5 in this list. Ward printer is the second
    // entry, so taking the first printer instead of the stored one would show up in the setup.
    const QList<printers::Paper> papers{{QStringLiteral("A4"), 9}, {QStringLiteral("B5"), 13}};
    auto fake = std::make_unique<printers::FakePrinterCatalog>(QList<Printer>{
        {.name = QStringLiteral("Office")}, {.name = QStringLiteral("Ward printer"), .papers = papers}});
    const auto log = fake->log();
    printers::setCatalog(std::move(fake));
    // The settings are written before the form is opened. Paper, colour, direction and quality get
    // the different values 13, 1, 2 and -2, so two swapped fields cannot pass the comparison with
    // lastSetup.
    const QString ini = env.fx.settings();
    foundation::WriteIni("printer", "mPrinter", "Ward printer", ini);
    foundation::WriteIni("printer", "mPaper", "13", ini);
    foundation::WriteIni("printer", "mColor", "1", ini);
    foundation::WriteIni("printer", "mDirection", "2", ini);
    foundation::WriteIni("printer", "mQuality", "-2", ini);
    const QString id = env.addReport();
    env.open(id)->CmdPrint_Click();
    EXPECT_EQ((printers::PrinterSetup{QStringLiteral("Ward printer"), 13, 1, 2, -2}), log->lastSetup);
    ASSERT_FALSE(log->pages.isEmpty());
    EXPECT_GT(log->pages[0].width(), log->pages[0].height());  // landscape
    EXPECT_EQ(QStringLiteral("Y"), env.printedFlag(id));
}

// Reads the text back out of the PDF to check that a report with four pictures and 45 finding
// lines keeps its order across pages and loses no line.
TEST(Print, ReportWithPicturesAndLongFindingsInThePdf) {
    PrintingEnv env;
    const QString pdf = env.fx.file("long.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    ReportData d;
    d.pictures = {true, true, true, true};
    d.findings = findingLines(45);
    d.advice = QStringLiteral("建议：术后双联抗血小板治疗十二个月，定期复查。") + QString(3, QChar(0x3002));
    const QString id = env.addReport(d);
    auto form = env.open(id);
    form->CmdPrint_Click();
    ASSERT_EQ(QStringLiteral("Y"), env.printedFlag(id));

    const QString text = pdfText(pdf);
    qsizetype at = text.indexOf(QStringLiteral("人民医院"));
    EXPECT_GE(at, 0);
    EXPECT_GT(text.indexOf(QStringLiteral("介入诊疗报告单")), at);
    EXPECT_GE(text.indexOf(QStringLiteral("王建国")), 0);
    EXPECT_GE(text.indexOf(QStringLiteral("D2024001")), 0);
    EXPECT_GE(text.indexOf(QStringLiteral("JL4")), 0);
    for (int k = 1; k <= 45; ++k) {
        const qsizetype next = text.indexOf(QStringLiteral("第%1行：造影见血管走行自然，管壁光滑").arg(k), at);
        EXPECT_GT(next, at) << "line " << k;
        at = next;
    }
    // The search starts at the last finding line, so the advice must come after the findings.
    EXPECT_GT(text.indexOf(QStringLiteral("术后双联抗血小板治疗"), at), at);
    // Every page has the title on top and the footer text at the bottom.
    const qsizetype pages = text.count(QChar('\f'));
    // Pages are counted by their form feeds. The totals below must equal that count, so neither
    // the title nor the footer text may appear in the findings or advice of this test.
    EXPECT_GE(pages, 2);
    EXPECT_EQ(pages, text.count(QStringLiteral("介入诊疗报告单")));
    EXPECT_EQ(pages, text.count(QStringLiteral("本报告仅供临床参考")));

    QProcess fonts;
    // pdffonts is an external program that lists the fonts of a PDF. If it cannot be started the
    // output is empty and the check below fails.
    fonts.start("pdffonts", {pdf});
    fonts.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(fonts.readAllStandardOutput()).contains(QStringLiteral("CJK")));
}

// Long values in the header and footer slots of the shipped layout: the reports column, the
// value, the label of its slot and of the next printed slot on its line ("": the right margin).
struct LongValue {
    // Inserted into the UPDATE text by arg(), because a placeholder can bind a value but not a
    // column name. It must therefore be a real column of reports.
    const char* column;
    // Contains no spaces, since the test looks for the value as one single PDF word.
    const char* value;
    const char* label;
    const char* nextLabel;
};
// All the rows go into the same report, so neighbouring slots are overfull together. For example,
// the long name has to stop before the label of a slot that holds a long value itself.
const LongValue kLongValues[] = {
    {"obligate5", "DSA20261217000012345", "DSA号:", "病人姓名:"},
    {"brname", "爱新觉罗·毓嵚阿卜杜热合曼", "病人姓名:", "性别:"},
    {"sex", "未说明的性别", "性别:", "年龄:"},
    {"sectionoffice", "心血管内科介入治疗中心二病区", "科室:", "床号:"},
    {"obligate2", "CCU-A0123456789", "床号:", "住院号:"},
    {"inpatientid", "ZY202612170000123456789012345", "住院号:", "门诊号:"},
    {"obligate3", "MZ20261217000123456789012345", "门诊号:", ""},
    {"utpatientid", "欧阳建国主任医师（心内科）", "申请医师:", "诊疗日期:"},
    {"part", "左主干,左前降支,左回旋支,右冠状动脉", "造影血管:", "支架类型:"},
    {"checktechnique", "药物洗脱支架（雷帕霉素涂层）", "支架类型:", "导管类型:"},
    {"obligate7", "JL4.0/JR4.0/AL1/EBU3.5/XB3.5", "导管类型:", "造影剂:"},
    {"obligate9", "碘克沙醇注射液320mgI/ml", "造影剂:", ""},
    {"obligate4", "冠状动脉粥样硬化性心脏病不稳定型心绞痛心功能II级陈旧性下壁心肌梗死", "临床诊断:", "联系方式:"},
    {"bedid", "13800138000-1234567", "联系方式:", "机器名称:"},
    {"pgdr", "欧阳建国主任医师（复核）", "复核医师:", ""},
};

// Every value prints whole inside its slot, in the PDF and in the preview: after its label and
// before the next label on its line, or the right margin, small but legible.
TEST(Print, LongValuesKeepToTheirSlotsAndTheHeaderTextStandsForTheTitle) {
    PrintingEnv env;
    foundation::WriteIni("parameter", "rpthead", "心血管介入中心诊疗报告", env.fx.settings());
    const QString pdf = env.fx.file("long-values.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    ReportData d;
    // Empty findings and advice keep body text out of the word list, leaving the header and footer
    // slots to be checked.
    d.findings.clear();
    d.advice.clear();
    const QString id = env.addReport(d);
    // One UPDATE per value, all on the same report and before the form is opened, so that a single
    // print covers the whole table.
    for (const LongValue& v : kLongValues)
        env.fx.exec(QStringLiteral("UPDATE reports SET %1=? WHERE ctid=?").arg(QString::fromLatin1(v.column)),
                    {QString::fromUtf8(v.value), id.toLongLong()});
    auto form = env.open(id);
    form->CmdPrint_Click();
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);

    // The PDF printer's printable area is the whole sheet: points map to the page's millimetres.
    const printing::ReportPrintSettings& s = form->settings();
    // The conversion between points and millimetres below adds no offset, so it holds only while
    // both paper offsets are 0.
    ASSERT_EQ(0, s.PaperOffsetX);
    ASSERT_EQ(0, s.PaperOffsetY);
    constexpr double kPtPerMm = 72 / 25.4;
    // L + W is the position of the right margin measured from the left edge. With a printable
    // width of 210 and margins of 10, W is 190 and the margin lies at 200 mm, or about 566.9
    // points.
    const double L = s.bLeft, W = s.PrintableWidth - s.bLeft - s.bRight;
    const QList<PdfWord> words = testsupport::pdfWords(pdf, 1, 1);
    QList<PdfWord> labels;
    for (const PdfWord& w : words)
        if (w.text.endsWith(QLatin1Char(':'))) labels.append(w);
    // Matches whole words only, so a value that was cut or split is not found. The returned
    // pointer refers into words, which is const and outlives the checks; null means no match.
    auto find = [&words](const char* text) -> const PdfWord* {
        for (const PdfWord& w : words)
            if (w.text == QString::fromUtf8(text)) return &w;
        return nullptr;
    };

    // The preview at 100 % has the printed geometry.
    ASSERT_FLOAT_EQ(1, s.Zoom);
    const QImage page = form->pageImage();
    // Pixels per millimetre of the preview, used for both directions.
    const double dpm = page.width() / s.PrintableWidth;
    // Dark pixels in the preview between x1 and x2 and from top to bottom (millimetres).
    auto darkIn = [&](double x1, double x2, double top, double bottom) {
        // Both ends of the ranges are included, and each comparison adds 0 or 1. The coordinates
        // are not clamped, so the rectangle must lie within the page image.
        int dark = 0;
        for (int y = qRound(top * dpm); y <= qRound(bottom * dpm); ++y)
            for (int x = qRound(x1 * dpm); x <= qRound(x2 * dpm); ++x) dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };

    for (const LongValue& v : kLongValues) {
        const PdfWord* word = find(v.value);
        const PdfWord* label = find(v.label);
        ASSERT_TRUE(label) << v.label;
        // Records the failure and goes on with the next value, so one bad slot does not hide the
        // others. A missing label stops the test instead, as the geometry cannot be checked
        // without it.
        if (!word) {
            ADD_FAILURE() << "not whole: " << v.value;
            continue;
        }
        EXPECT_LT(label->box.right(), word->box.left()) << v.value;
        // Together with the next check this asks for vertical overlap rather than equal tops,
        // because a value printed smaller than its label has a different box on the same line.
        EXPECT_LT(word->box.top(), label->box.bottom()) << v.value;
        EXPECT_GT(word->box.bottom(), label->box.top()) << v.value;
        // Its bound: the next label on the line, or the right margin.
        double bound = (L + W) * kPtPerMm;
        // An empty nextLabel has the terminating zero as its first character, and the bound then
        // stays at the right margin.
        if (v.nextLabel[0]) {
            const PdfWord* next = find(v.nextLabel);
            ASSERT_TRUE(next) << v.nextLabel;
            bound = next->box.left();
        }
        EXPECT_LT(word->box.right(), bound) << v.value;
        // Small but legible: the digits at least about 5 points high.
        EXPECT_GE(word->box.height(), 5) << v.value;
        // Goes through the labels of other lines as well, which catches a value that spills up or
        // down rather than sideways.
        for (const PdfWord& l : labels)
            EXPECT_FALSE(l.box.intersects(word->box)) << v.value << " over " << l.text.toStdString();
        // In the preview the last 0.6 mm before the bound stays white along the label's line.
        const double top = label->box.top() / kPtPerMm, bottom = label->box.bottom() / kPtPerMm;
        const double edge = bound / kPtPerMm;
        // With the bound at 200 mm the strip runs from 199.2 to 199.8 mm. The 0.2 mm left out
        // before the bound keeps the edge of the next label from being counted as part of the
        // value.
        EXPECT_EQ(0, darkIn(edge - 0.8, edge - 0.2, top, bottom)) << v.value;
    }
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("心血管介入中心诊疗报告")));
    // The default title must be gone, not merely joined by the header text. The configured text
    // does not contain it, so the two checks cannot contradict each other.
    EXPECT_FALSE(text.contains(QStringLiteral("介入诊疗报告单")));
}

TEST(Opener, RefusesWithoutPrinters) {
    PrintingEnv env;
    // A fake catalog built without a list has no printers, unlike the system catalog the fixture
    // selects.
    printers::setCatalog(std::make_unique<printers::FakePrinterCatalog>());
    printing::install();
    EXPECT_FALSE(editor::printersInstalled());
    bool opened = false;
    // Replaces the modal loop, so a preview opened by mistake would set the flag instead of
    // blocking the test.
    dialogs::setModalRunner([&](QWidget*) {
        opened = true;
        return 0;
    });
    printing::PrintFromReportList(false, env.addReport());
    dialogs::setModalRunner(nullptr);
    EXPECT_FALSE(opened);
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("没有安装打印机，请安装后再进行此操作"), shown[0].text);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    // The PrintingEnv destructor does not reset the editor's hooks, so they are cleared here to
    // keep them out of later tests.
    editor::setPrinterCheck(nullptr);
    editor::setPrintPreview(nullptr);
}

TEST(Opener, RefusesAnEmptyList) {
    PrintingEnv env;
    // Here the first argument is true and the id is empty, where the other calls pass false with
    // an id. The fixture's system catalog is in place, so the refusal comes from the empty list.
    printing::PrintFromReportList(true, QString());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("当前记录集为空，没有需要打印的报告"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
}

struct OpenerCase {
    const char* name;
    bool fromList;
};

class Openers : public ::testing::TestWithParam<OpenerCase> {};

// Runs the same checks through both ways into the preview. Printing happens inside the modal
// runner, while the opener is still waiting for the window to close.
TEST_P(Openers, ShowThePreviewModallyAndPrintFromIt) {
    PrintingEnv env;
    printing::install();
    EXPECT_TRUE(editor::printersInstalled());
    printers::setPdfFileChooser([&](const QString&) { return env.fx.file("report.pdf"); });
    const QString id = env.addReport();
    QString shownTitle;
    dialogs::setModalRunner([&](QWidget* w) {
        // Another kind of widget gives null here; shownTitle then stays empty and the title check
        // below fails.
        auto* form = qobject_cast<printing::Frmreport*>(w);
        if (!form) return 0;
        shownTitle = form->windowTitle();
        EXPECT_TRUE(form->loaded());
        form->CmdPrint_Click();
        return 0;
    });
    // The list's id is padded with spaces on purpose. The row key is later compared with the bare
    // id, so the padding must not survive.
    if (GetParam().fromList)
        printing::PrintFromReportList(false, QStringLiteral(" ") + id + QStringLiteral(" "));
    else
        editor::showPrintPreview(id);
    dialogs::setModalRunner(nullptr);
    editor::setPrinterCheck(nullptr);
    editor::setPrintPreview(nullptr);
    EXPECT_EQ(QStringLiteral("打印预览"), shownTitle);
    EXPECT_EQ(QStringLiteral("Y"), env.printedFlag(id));
    ASSERT_EQ(1, env.rows.size());
    EXPECT_EQ(id, env.rows[0].key);
}

const OpenerCase kOpenerCases[] = {{"report_list", true}, {"editor", false}};
INSTANTIATE_TEST_SUITE_P(, Openers, ::testing::ValuesIn(kOpenerCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PrintSettings, SavedSettingsReturnThePreviewToPage1) {
    PrintingEnv env;
    // Acts as a dialog that was confirmed: it stores a new zoom and returns true.
    printing::setPrintSettingsDialog([&] {
        foundation::WriteIni("parameter", "Zoom", "0.8", env.fx.settings());
        return true;
    });
    ReportData d;
    d.findings = findingLines(60);
    auto form = env.open(env.addReport(d));
    EXPECT_TRUE(form->isControlEnabled("CmdPrintSet"));
    // Two steps down reach page 3 and Cmdup_Click moves the zoom away from 1. The return to page 1
    // and the change to 0.8 are then real changes, not the starting state.
    form->Cpagedown_MouseDown(1);
    form->Cpagedown_MouseDown(1);
    form->Cmdup_Click();
    ASSERT_EQ(QStringLiteral("第3 页"), form->Labelpagedq()->text());
    form->CmdPrintSet_Click();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FLOAT_EQ(0.8f, form->settings().Zoom);
    EXPECT_EQ(QStringLiteral("80%"), form->Combosf()->currentText());
    EXPECT_EQ(QStringLiteral("第1 页"), form->Labelpagedq()->text());
    // On page 1 of three there is nothing above and something below, so the two page buttons must
    // differ.
    EXPECT_FALSE(form->isControlEnabled("Cpageup"));
    EXPECT_TRUE(form->isControlEnabled("Cpagedown"));
}

TEST(PrintSettings, CancelledDialogChangesNothing) {
    PrintingEnv env;
    // The dialog stores 0.8 and still returns false. Settings read again after a cancel would
    // therefore show up as a changed zoom.
    printing::setPrintSettingsDialog([&] {
        foundation::WriteIni("parameter", "Zoom", "0.8", env.fx.settings());
        return false;
    });
    ReportData d;
    d.findings = findingLines(60);
    auto form = env.open(env.addReport(d));
    form->Cpagedown_MouseDown(1);
    form->Cmdup_Click();
    // copy() makes a deep copy, so repainting the form's image later cannot alter the picture it
    // is compared with.
    const QImage before = form->pageImage().copy();
    form->CmdPrintSet_Click();
    // One Cmdup_Click raised the zoom from 1 to 1.05, and that value must outlast the cancelled
    // dialog.
    EXPECT_FLOAT_EQ(1.05f, form->settings().Zoom);
    EXPECT_EQ(QStringLiteral("105%"), form->Combosf()->currentText());
    EXPECT_EQ(QStringLiteral("第2 页"), form->Labelpagedq()->text());
    EXPECT_EQ(before, form->pageImage());
}

}  // namespace
}  // namespace printingtest
