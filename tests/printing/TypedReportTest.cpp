// From the keyboard to the page: a report typed in the editor with Enter between its lines,
// saved with F5 and printed from the editor through the preview on the PDF printer.
#include <QApplication>
#include <QTest>

#include "DataRecord.h"
#include "EditorFixture.h"
#include "Frmreport.h"
#include "ReportOpeners.h"
#include "ReportPrinting.h"
#include "TestSupport.h"
#include "printers/PrinterCatalog.h"

namespace printingtest {
namespace {

using editor::Button;
using editor::DataRecord;
using editor::Field;
using testsupport::PdfWord;

const QStringList kFindings{QStringLiteral("造影：前降支近段狭窄约90%"), QString(),
                            QStringLiteral("处理：植入支架一枚"), QStringLiteral("结果：残余狭窄0%")};
const QStringList kAdvice{QStringLiteral("1. 双联抗血小板治疗12个月；"), QStringLiteral("2. 术后1个月门诊复查。")};

// Types lines into the focused field as a user does, Enter between them.
void typeLines(DataRecord& f, Field field, const QStringList& lines) {
    f.fieldWidget(field)->setFocus();
    QWidget* typing = QApplication::focusWidget();
    ASSERT_EQ(f.fieldWidget(field), typing);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (k > 0) QTest::keyClick(typing, Qt::Key_Return);
        testsupport::typeKeys(typing, lines[k]);
    }
}

const PdfWord* wordStartingWith(const QList<PdfWord>& words, const QString& start) {
    for (const PdfWord& w : words)
        if (w.text.startsWith(start)) return &w;
    return nullptr;
}

TEST(TypedReport, PrintsEveryTypedLineOnALineOfItsOwn) {
    editortest::EditorEnv env;
    printers::setCatalog(nullptr);
    const QString pdf = env.fx.file("typed.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    printing::install();
    QString storedAdvice;
    int previews = 0;
    dialogs::setModalRunner([&](QWidget* w) {
        if (auto* preview = qobject_cast<printing::Frmreport*>(w)) {
            ++previews;
            preview->show();
            QTest::mouseClick(preview->findChild<QWidget*>(QStringLiteral("CmdPrint")), Qt::LeftButton);
            return 0;
        }
        auto* form = qobject_cast<DataRecord*>(w);
        if (!form) return 0;
        DataRecord& f = *form;
        f.show();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        f.setFieldText(Field::Text1, QStringLiteral("D3001"));
        f.setFieldText(Field::Text2, QStringLiteral("张三"));
        f.setFieldText(Field::Text4, QStringLiteral("61"));
        f.setFieldText(Field::Combopart, QStringLiteral("左冠状动脉"));
        f.setFieldText(Field::Text14, QStringLiteral("冠脉支架植入术"));
        typeLines(f, Field::Text15, kFindings);
        typeLines(f, Field::Text16, kAdvice);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        EXPECT_FALSE(f.session().fieldsEnabled()) << "not saved";
        const auto row = editortest::reportRow(f.UpdateIdout());
        if (row && row->RecordCount() == 1) storedAdvice = row->text(0, 19);  // checkconclusion
        QTest::mouseClick(f.button(Button::ButtnPrint), Qt::LeftButton);
        f.close();
        return 0;
    });
    editor::NewReport();
    dialogs::setModalRunner(nullptr);
    printers::setPdfFileChooser(nullptr);

    EXPECT_TRUE(env.fx.messages().isEmpty());
    // The editor stores a line break as it keeps it: LF alone.
    EXPECT_EQ(kAdvice.join(QLatin1Char('\n')), storedAdvice);
    ASSERT_EQ(1, previews);

    // Each line of 诊疗建议 is a line of the page's text.
    QStringList lines;
    for (const QString& l : testsupport::pdfText(pdf).split(QLatin1Char('\n'))) lines.append(l.simplified());
    const qsizetype first = lines.indexOf(kAdvice[0]);
    const qsizetype second = lines.indexOf(kAdvice[1]);
    ASSERT_GE(first, 0) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_GT(second, first) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype k = first + 1; k < second; ++k) EXPECT_TRUE(lines[k].isEmpty()) << lines[k].toStdString();

    // Every line starts at the left margin, one line height below the last; the blank line of
    // DSA征象 keeps its place.
    const QList<PdfWord> words = testsupport::pdfWords(pdf);
    const PdfWord* advice1 = wordStartingWith(words, QStringLiteral("1."));
    const PdfWord* advice2 = wordStartingWith(words, QStringLiteral("2."));
    const PdfWord* findings1 = wordStartingWith(words, kFindings[0]);
    const PdfWord* findings3 = wordStartingWith(words, kFindings[2]);
    const PdfWord* findings4 = wordStartingWith(words, kFindings[3]);
    ASSERT_TRUE(advice1 && advice2 && findings1 && findings3 && findings4);
    const double step = findings4->box.top() - findings3->box.top();
    EXPECT_GT(step, findings3->box.height() * 0.9);
    EXPECT_NEAR(2 * step, findings3->box.top() - findings1->box.top(), 0.5);
    EXPECT_NEAR(step, advice2->box.top() - advice1->box.top(), 0.5);
    for (const PdfWord* w : {advice2, findings1, findings3, findings4})
        EXPECT_NEAR(advice1->box.left(), w->box.left(), 0.5) << w->text.toStdString();
}

}  // namespace
}  // namespace printingtest
