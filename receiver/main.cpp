// Quenvar: the DICOM image receiver.
#include <QApplication>
#include <QFont>

#include "CQuenvarApp.h"
#include "dialogs/StandardDialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvar"));
    dialogs::useChineseLanguage();
    // The dialogs' font 宋体 resolves to Noto CJK.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    CQuenvarApp theApp({.programFolder = QCoreApplication::applicationDirPath()});
    if (!theApp.InitInstance()) return 0;
    return app.exec();
}
