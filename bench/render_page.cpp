// Rendering one report page onto an A4 image at printer resolution (300 dpi) with
// the shipped layout: header, four pictures, findings and footer; against filling
// the same image in the same run.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ModADOconnect.h"
#include "PainterSurface.h"
#include "PrintFields.h"
#include "ProgramFolder.h"
#include "ReportPrintSettings.h"
#include "ReportRenderer.h"

using namespace printing;

namespace {

constexpr int kRuns = 41;
// 25.4 mm to the inch gives about 11.81 dots per mm, so A4 is about 2480 by 3508 dots.
constexpr double kDotsPerMm = 300 / 25.4;

// Calls work once untimed and then kRuns times, so whatever work changes outside itself must stand
// being repeated.
double medianMs(const std::function<void()>& work) {
    work();  // warm the glyph and picture caches
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // Only the middle element has to be in its sorted place, index 20 of 41, so a full sort is not
    // needed.
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin when QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A program folder of its own: copies of the built database and settings.
    QTemporaryDir folder;
    for (const char* name : {"data.mdb", "options.ini"}) {
        const QString copy = folder.filePath(QString::fromLatin1(name));
        if (!QFile::copy(QStringLiteral(PROGRAM_DIR "/") + QString::fromLatin1(name), copy)) {
            std::fprintf(stderr, "no built %s in %s\n", name, PROGRAM_DIR);
            return 1;
        }
        // The copies inherit the permissions of the built files and are made writable for the
        // owner.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    foundation::setProgramFolder(folder.path());
    foundation::CreateDSN(QStringLiteral("Pellorin"), foundation::programFile(QStringLiteral("data.mdb")));
    if (foundation::OpenConnection()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(foundation::programFile(QStringLiteral("data.mdb"))));
        return 1;
    }
    QStringList names;
    ReadItemNames(names);
    ReportPrintSettings s;
    ReadPrintSettings(s, names, foundation::settingsFile());
    // Set after the settings are read, so that nothing from options.ini can replace the A4 size in
    // millimetres.
    s.PrintableWidth = 210;
    s.PrintableHeight = 297;

    QTemporaryDir dir;
    ReportContent c;
    c.hospitalName = QStringLiteral("人民医院");
    c.printTime = QDateTime::currentDateTime();
    // The empty first entry makes the index equal the field number, 1 to 26. Entries 18 and 19 are
    // empty because longer texts are assigned to those fields after the loop.
    const char* values[] = {"", "王建国", "男", "58岁", "岁", "13800000000", "心内科", "李主任", "住院8841",
                            "2024-03-15", "2024-03-15", "钱医生", "赵医生", "DSA", "1280.5", "右冠状动脉",
                            "药物洗脱支架", "冠脉造影", "", "", "1", "12床", "门诊551", "冠心病", "D2024001",
                            "JL4", "碘海醇"};
    for (int f = 1; f <= 26; ++f) c.fieldTexts[f] = QString::fromUtf8(values[f]);
    QStringList findings;
    for (int k = 1; k <= 12; ++k) findings << QStringLiteral("第%1行：造影见血管走行自然，管壁光滑，未见明显狭窄").arg(k);
    c.fieldTexts[18] = findings.join(QStringLiteral("\r\n"));
    c.fieldTexts[19] = QStringLiteral("建议：术后双联抗血小板治疗十二个月，定期复查。");
    // Each picture is one solid colour, with hues 0, 80, 160 and 240. The files lie in dir, which
    // must stay alive until the last render.
    for (int n = 0; n < 4; ++n) {
        QImage picture(512, 512, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(n * 80, 160, 200));
        c.picturePaths[n] = dir.filePath(QStringLiteral("image%1.jpg").arg(n + 1));
        picture.save(c.picturePaths[n], "JPG");
    }

    ImageSurface surface(kDotsPerMm);
    // The surface takes its page size in dots, while the print settings above hold millimetres.
    surface.setPageSize(210 * kDotsPerMm, 297 * kDotsPerMm);
    int pages = 0;
    // Clearing is part of the timed work, so each run draws on a blank page and the time includes
    // the fill that is measured alone below. The renderer is constructed anew in each run, and its
    // construction is timed too.
    const double render = medianMs([&] {
        surface.clear();
        ReportRenderer renderer(s, c, surface, RenderMode::Print);
        renderer.RenderReport(0);
        // Read after RenderReport; the value of the last run is the one printed and checked at the
        // end.
        pages = s.PageCount;
    });
    // The page as rendered, before the reference run clears it.
    const QString shot = QDir::temp().filePath(QStringLiteral("render_page.png"));
    surface.image().save(shot);
    const double fill = medianMs([&] { surface.clear(); });

    std::printf("A4 at 300 dpi (%dx%d), %d page(s), median of %d runs\n", surface.image().width(),
                surface.image().height(), pages, kRuns);
    std::printf("render one page      %8.2f ms\n", render);
    std::printf("reference: fill page %8.2f ms\n", fill);
    std::printf("rendered page saved as %s\n", qPrintable(shot));
    // The figures are meant for a single page, so a layout that gives another page count makes the
    // benchmark fail even though its times were printed.
    return pages == 1 ? 0 : 1;
}
