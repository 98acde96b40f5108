#include "CQuenvarApp.h"

#include <csignal>

#include <QApplication>

#include "CQuenvarDlg.h"
#include "database/SqliteDb.h"
#include "dialogs/MessageBox.h"
#include "winmsg/WindowMessages.h"

CQuenvarApp::CQuenvarApp(Options options)
    : options_(std::move(options)), recorder_(database_.connection(), options_.notifyWindow) {}

CQuenvarApp::~CQuenvarApp() {
    // The dialog stops the service first; the recorder's statements go before the connection.
    window_.reset();
    dialog_.reset();
}

bool CQuenvarApp::InitInstance() {
    // A write past a file-size limit fails with EFBIG, and the object is refused as for any failed
    // write; by default the signal would end the receiver in the middle of an object.
    ::signal(SIGXFSZ, SIG_IGN);
    instance_ = std::make_unique<winmsg::SingleInstance>(options_.instanceName);
    if (instance_->anotherRuns()) {
        // The running copy shows its dialog, as after a click on its icon.
        winmsg::sendMessage(options_.windowTitle, CQuenvarDlg::WM_TRAY_NOTIFY, CQuenvarDlg::kTrayIconId,
                            CQuenvarDlg::WM_LBUTTONDOWN);
        return false;
    }

    if (const auto e = database_.open(options_.programFolder + QStringLiteral("/data.mdb"))) {
        QString text = QStringLiteral("数据库连接失败，确认数据库data.mdb是否在当前路径下!");
        // A database of another program is there: say so.
        if (db::lacksSystemTables(*e)) text += QLatin1Char('\n') + db::failureText(*e);
        dialogs::messageBox(text, dialogs::Icon::Warning, dialogs::Buttons::Ok, QStringLiteral("Quenvar"));
        return false;
    }

    // A hidden dialog and message boxes are no reason to end: only the dialog's end is.
    QApplication::setQuitOnLastWindowClosed(false);
    dialog_ = std::make_unique<CQuenvarDlg>(options_.programFolder, recorder_);
    QObject::connect(dialog_.get(), &QDialog::finished, dialog_.get(), [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);
    window_ = std::make_unique<winmsg::MessageWindow>(options_.windowTitle);
    QObject::connect(window_.get(), &winmsg::MessageWindow::messageReceived, dialog_.get(),
                     [d = dialog_.get()](unsigned message, qint64 wParam, qint64 lParam) {
                         if (message == CQuenvarDlg::WM_TRAY_NOTIFY) d->OnTrayMessage(wParam, lParam);
                     });
    dialog_->show();
    return true;
}
