// The preview shows the pages that print: the shipped layout of a long report, drawn on the
// preview's 96-dpi page at every zoom of the list and on the PDF printer at 600 dpi, breaks
// its lines at the same characters and its pages before the same lines.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "Modini.h"
#include "PainterSurface.h"
#include "PrintingFixture.h"
#include "RecordingSurface.h"
#include "TestSupport.h"

namespace printingtest {
namespace {

using namespace printing;

// 40 numbered findings of Chinese with Latin letters and digits, each more than a line long.
QString numberedFindings() {
    QStringList lines;
    for (int k = 1; k <= 40; ++k)
        lines << QStringLiteral("%1. 前降支中段狭窄约%2%，球囊预扩张后植入支架%4枚（长%3mm），复查造影示远端血流TIMI 3级。")
                     .arg(k)
                     .arg(50 + k)
                     .arg(10 + k % 17)
                     .arg(1 + k % 3);
    return lines.join(QStringLiteral("\r\n"));
}

// The preview's page, each text checked as it is drawn: no ink right of the width measured for
// it (a pixel of antialiasing aside). The texts of a line are drawn from left to right.
class CheckedPreview : public ImageSurface {
public:
    void drawText(double x, double y, const QString& text) override {
        ImageSurface::drawText(x, y, text);
        const QImage& page = image();
        const int from = static_cast<int>(std::ceil(x + textWidth(text))) + 1;
        const int top = std::max(0, static_cast<int>(std::floor(y)));
        const int bottom = std::min(page.height(), static_cast<int>(std::ceil(y + textHeight())));
        for (int px = std::max(0, from); px < page.width(); ++px)
            for (int py = top; py < bottom; ++py)
                if (page.pixel(px, py) != qRgb(255, 255, 255)) {
                    overflowing.append(QStringLiteral("\"%1\" by %2 px").arg(text).arg(px - from + 1));
                    return;
                }
    }
    QStringList overflowing;
};

// The first text where a preview page leaves its paper page, for the failure message.
std::string firstDifference(const QStringList& paper, const QStringList& screen) {
    for (qsizetype i = 0; i < std::max(paper.size(), screen.size()); ++i)
        if (paper.value(i) != screen.value(i))
            return QStringLiteral("paper \"%1\", preview \"%2\"").arg(paper.value(i), screen.value(i)).toStdString();
    return {};
}

struct ZoomCase {
    const char* name;
    float zoom;
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }
const ZoomCase kZooms[] = {{"z150", 1.5f}, {"z120", 1.2f}, {"z100", 1.0f},
                           {"z80", 0.8f},  {"z65", 0.65f}, {"z55", 0.55f}};

class PreviewLines : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(PreviewLines, AreTheLinesAndPagesThatPrint) {
    PrintingEnv env;
    foundation::WriteIni("printer", "mQuality", "-3", env.fx.settings());  // 600 dpi
    ReportData d;
    d.findings = numberedFindings();
    const QString id = env.addReport(d);
    auto form = env.open(id);
    ReportContent content = form->content();
    content.printTime = QDateTime(QDate(2024, 3, 15), QTime(9, 30));

    // On paper: the PDF printer at 600 dpi.
    ReportPrintSettings printed = form->settings();
    const QString pdf = env.fx.file("lines.pdf");
    printers::setPdfFileChooser([&](const QString&) { return pdf; });
    printers::JobStart job = printers::catalog().startJob(printers::currentPrinter(), QStringLiteral("lines"));
    ASSERT_TRUE(job.job) << job.error.toStdString();
    ASSERT_DOUBLE_EQ(600 / 25.4, job.job->dotsPerMm());
    QList<QStringList> paper;
    {
        PrinterSurface printer(*job.job);
        RecordingSurface recorded(printer);
        ASSERT_EQ(RenderResult::Completed, ReportRenderer(printed, content, recorded, RenderMode::Print).RenderReport(0));
        paper = recorded.pageTexts();
    }
    ASSERT_TRUE(job.job->finish());

    // On the screen: the preview's page at the zoom.
    ReportPrintSettings shown = form->settings();
    shown.Zoom = GetParam().zoom;
    CheckedPreview preview;
    RecordingSurface recorded(preview);
    ReportRenderer renderer(shown, content, recorded, RenderMode::Preview);
    ASSERT_EQ(RenderResult::Completed, renderer.RenderReport(0));
    const QList<QStringList> screen = recorded.pageTexts();

    ASSERT_GE(paper.size(), 3);
    EXPECT_EQ(paper.size(), printed.PageCount);
    EXPECT_EQ(paper.size(), shown.PageCount);
    EXPECT_EQ(paper.size(), testsupport::pdfText(pdf).count(QLatin1Char('\f')));
    ASSERT_EQ(paper.size(), screen.size());
    for (qsizetype p = 0; p < paper.size(); ++p)
        EXPECT_TRUE(paper[p] == screen[p]) << "page " << p + 1 << ": " << firstDifference(paper[p], screen[p]);

    // Glyphs stand where the measure puts them: a line measured to fit does not overflow.
    EXPECT_TRUE(preview.overflowing.isEmpty()) << preview.overflowing.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, PreviewLines, ::testing::ValuesIn(kZooms),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace printingtest
