// Vastrel: the reporting workstation.
#include <QApplication>
#include <QFont>

#include "ReportPrinting.h"
#include "dialogs/StandardDialogs.h"
#include "Startup.h"
#include "frmMain.h"
#include "login.h"

int main(int argc, char** argv) {
    printing::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vastrel"));
    dialogs::useChineseLanguage();
    // The Windows font names the forms and layouts use resolve to Noto CJK.
    for (const char* name : {"宋体", "SimSun", "新宋体", "黑体", "SimHei", "楷体_GB2312", "仿宋_GB2312", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(name),
                                   {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    QFont f = QApplication::font();
    f.setFamilies({f.family(), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(f);
    foundation::login::setMainWindowOpener([] {
        auto* w = new mainwindow::frmMain;
        w->show();
    });
    if (!foundation::Main()) return 0;
    return app.exec();
}
