// The receiver as a process of its own for end-to-end tests: the real Quenvar code,
// started on a given program folder and announcing to a given window, receiving at once.
#include <QApplication>

#include "CQuenvarApp.h"
#include "CQuenvarDlg.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;  // program folder, window to announce to, instance name
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvar"));
    CQuenvarApp receiver({.programFolder = QString::fromLocal8Bit(argv[1]),
                          .instanceName = QString::fromLocal8Bit(argv[3]),
                          .windowTitle = QString::fromLocal8Bit(argv[3]),
                          .notifyWindow = QString::fromLocal8Bit(argv[2])});
    if (!receiver.InitInstance()) return 1;
    receiver.dialog()->OnStartReceive();
    return app.exec();
}
