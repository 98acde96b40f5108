// Start-up of Quenvar: single instance, database, main dialog.
#pragma once

#include <memory>
#include <QString>

#include "ImageRecorder.h"
#include "ReceiverDatabase.h"

class CQuenvarDlg;
namespace winmsg {
class MessageWindow;
class SingleInstance;
}  // namespace winmsg

class CQuenvarApp {
public:
    struct Options {
        QString programFolder;                                      // where data.mdb and options.ini are
        QString instanceName = QStringLiteral("Quenvar");           // the single-instance lock
        QString windowTitle = QStringLiteral("DICOM图像接收");      // where a second copy finds this one
        QString notifyWindow = QStringLiteral("Vastrel");           // receives WM_NEW_STUDY
    };

    explicit CQuenvarApp(Options options);
    ~CQuenvarApp();

    // Returns true when the dialog is shown and the event loop should run; false when this
    // copy ends: another copy runs (it is shown instead) or data.mdb cannot be opened (a
    // message was shown). Ending the dialog quits the event loop.
    bool InitInstance();

    CQuenvarDlg* dialog() const { return dialog_.get(); }
    ReceiverDatabase& database() { return database_; }
    ImageRecorder& recorder() { return recorder_; }

private:
    Options options_;
    std::unique_ptr<winmsg::SingleInstance> instance_;
    ReceiverDatabase database_;
    ImageRecorder recorder_;
    std::unique_ptr<CQuenvarDlg> dialog_;
    std::unique_ptr<winmsg::MessageWindow> window_;
};
