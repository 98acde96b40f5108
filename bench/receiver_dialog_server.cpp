// Runs the shipped receiver as its user does, for bench/receiver_dialog.sh: CQuenvarApp with its
// main dialog CQuenvarDlg and list (offscreen), the service started by a click on 开始接收.
// Usage: receiver_dialog_server <port> <aetitle> <receive-folder> <program-folder>
// program-folder holds the data.mdb to record in; its options.ini is written here.
// Prints "listening" once started; on SIGINT or SIGTERM it ends and prints "objects <n>" (the
// dcmImage rows), "listed <n>" (rows in the dialog's list) and "warnings <n>".
#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "CIniFile.h"
#include "CQuenvarApp.h"
#include "CQuenvarDlg.h"
#include "dialogs/MessageBox.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <port> <aetitle> <receive-folder> <program-folder>\n", argv[0]);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const QString programFolder = QString::fromLocal8Bit(argv[4]);
    CIniFile ini(programFolder);
    ini.WriteString(QStringLiteral("input"), QStringLiteral("AEtitle"), QString::fromLocal8Bit(argv[2]));
    ini.WriteInt(QStringLiteral("input"), QStringLiteral("iport"), QString::fromLocal8Bit(argv[1]).toInt());
    ini.WriteString(QStringLiteral("input"), QStringLiteral("dir"), QString::fromLocal8Bit(argv[3]));

    // A warning would wait for a click that never comes: count it and go on.
    int warnings = 0;
    dialogs::setAnswerer([&](const dialogs::MessageRecord& m) {
        ++warnings;
        std::fprintf(stderr, "message: %s\n", m.text.toLocal8Bit().constData());
        return dialogs::Answer::Ok;
    });
    const QString tag = QString::number(QCoreApplication::applicationPid());
    CQuenvarApp theApp({.programFolder = programFolder,
                        .instanceName = QStringLiteral("QuenvarBench") + tag,
                        .windowTitle = QStringLiteral("QuenvarBenchDialog") + tag,
                        .notifyWindow = QStringLiteral("QuenvarBenchNobody") + tag});
    if (!theApp.InitInstance()) return 1;
    CQuenvarDlg* dlg = theApp.dialog();
    dlg->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    // The start runs on the dialog's control thread; the dialog shows its outcome.
    while (dlg->busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!dlg->serviceRunning()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // exit, not quit: the dialog turns a close into hiding, and quit asks the windows first.
        if (stopRequested) QCoreApplication::exit(0);
    });
    poll.start(50);
    app.exec();
    const int listed = dlg->findChild<QTreeWidget*>(QStringLiteral("fileList"))->topLevelItemCount();
    db::Rows rows;
    const bool counted = !theApp.database().connection().exec(QStringLiteral("select count(*) from dcmImage"), {}, &rows)
                         && !rows.data.isEmpty();
    std::printf("objects %lld\nlisted %d\nwarnings %d\n", counted ? rows.data[0][0].toLongLong() : -1LL, listed,
                warnings);
    return 0;
}
