// The main dialog (DICOM图像接收): list of received files, start and stop of the storage
// service, settings, and the notification-area icon with its popup menu.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include <QDialog>
#include <QSystemTrayIcon>

#include "CIniFile.h"
#include "FolderLine.h"
#include "ImageRecorder.h"
#include "ferrolink.h"

class QAction;
class QDateTime;
class QLabel;
class QMenu;
class QPushButton;
class QThread;
class QTimer;
class QTreeWidget;
class ReceiveService;

class CQuenvarDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned WM_TRAY_NOTIFY = 0x465;
    static constexpr int kTrayIconId = 128;
    static constexpr qint64 WM_LBUTTONDOWN = 0x201;
    static constexpr unsigned IDM_ABOUTBOX = 0x10;
    // The list keeps the newest rows only.
    static constexpr int kListLimit = 5000;
    // How long rows from the receiving threads gather before they are listed, in ms.
    static constexpr int kListEvery = 100;

    // The 接收时间 of a row ("%Y-%m-%d-%a %H:%M:%S"), the weekday in Chinese whatever the machine's language.
    static QString ReceiveTimeText(const QDateTime& time);

    CQuenvarDlg(const QString& programFolder, ImageRecorder& recorder, QWidget* parent = nullptr);
    ~CQuenvarDlg() override;

    // ServiceRunning.
    bool serviceRunning() const;
    // Whether a start or stop of the service (or the end of the program) is under way: the
    // dialog answers meanwhile, with 开始接收, 断开连接 and 参数设置 greyed.
    bool busy() const { return busy_; }
    // The port, AE title and folder the next start uses.
    ReceiverSettings settings() const { return settings_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* popupMenu() const { return popup_; }

public slots:
    // Both return at once: the start (with what the last run left to record) and the stop run on
    // the dialog's control thread, one after the other, and the dialog shows the outcome.
    void OnStartReceive();
    void OnStopReceive();
    void OnSettings();
    // 退出: removes the icon, stops the service and ends the dialog and with it the program once
    // the service is stopped.
    void OnExit();
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    // The notification message of a second copy: a left click shows the dialog.
    void OnTrayMessage(qint64 iconId, qint64 mouseMessage);
    // A system-menu command: IDM_ABOUTBOX (the low four bits ignored) opens the About box modally.
    void OnSysCommand(unsigned id);
    // Shows the dialog in its normal state in front.
    void showDialog();
    // Records the received file and lists it; 0 when recorded (or not a stored file). An object
    // the service refused is listed with the time, the peer's AE title and the reason, and shown
    // in the status bar; nothing waits for the dialog. Runs on the receiving thread; the list and
    // any message are the dialog thread's.
    int32_t OnImageReceived(const int32_t* status, const ReceivedFileNotice* notice);
    void reject() override;

protected:
    // Closing hides the dialog to the notification area (minimises it where there is none).
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The system menu (separator, About item) on a right click in the dialog.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnInitDialog();
    void OnHideToTray();
    void DestroyWindow();
    void showState(bool running, bool changeIcon);
    // Runs work on the control thread after the work given before, then done with its result on
    // the dialog's thread.
    template <class Work, class Done>
    void inControlThread(Work work, Done done);
    // What a start left to show: files it could not record, a note it could not finish, the
    // service's answer.
    struct StartOutcome {
        ImageRecorder::StartLeftovers leftovers;
        bool running = false;
        int32_t result = FERROLINK_OK;
    };
    // 开始接收's work, on the control thread: what the last run left is taken up in the folder in
    // use, then the service starts with settings.
    StartOutcome startService(ReceiverSettings settings, const QString& programFolder);
    void startDone(const StartOutcome& outcome);
    void stopDone(bool complete);
    // The status bar's word on a start or stop under way; empty hides it.
    void showProgress(const QString& text);
    // Queue a received file, or a red line (a refusal, or what keeps receiving from going on) with
    // the thread it came from, for the top of the list; on the dialog's thread it is listed at once.
    void listReceivedFile(const QStringList& row);
    void listRefusal(const FolderLine& line, const QString& thread = QString());
    // The reason of a refusal, in words naming the receive folder as folder (the status bar passes
    // it shortened).
    QString refusalReason(const ReceivedFileNotice& notice, const QString& folder) const;
    // Takes the line that an image of the last run is still being written out of the list and
    // the status bar, once it is not true any more.
    void stillWritingEnded();
    // The receive folder the service runs with.
    QString receiveFolderText() const;
    // Lists the queued files, newest on top, leaving out those queued before the list was emptied.
    void listQueuedFiles();
    // A warning for an object the database refused; while one is open, later refusals are
    // counted in the status bar instead.
    void showRecordFailure(const QString& error);

    QString programFolder_;
    ImageRecorder& recorder_;
    ReceiverSettings settings_;
    ReceiveService* service_;
    QPushButton* settingsButton_;
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QTreeWidget* list_;
    QLabel* statusPane_;
    QLabel* progressPane_;  // a start or stop under way
    QLabel* refusedPane_;
    FolderLineLabel* refusalPane_;  // the latest red line
    QTimer* stillWriting_;  // while a stop that gave up waits for an image being written
    QMenu* systemMenu_;
    QSystemTrayIcon* tray_;
    QMenu* popup_;
    QAction* startAction_;
    QAction* stopAction_;
    QAction* settingsAction_;
    QAction* exitAction_;
    bool destroyed_ = false;
    bool busy_ = false;
    // Starts and stops of the service, one after the other, away from the dialog's thread: they
    // wait for the disk and the database.
    QThread* control_;
    QObject* controlContext_;  // lives on control_
    std::atomic<bool> controlEnds_{false};
    std::atomic<bool> quitting_{false};  // the program ends: a start under way stops where it is
    bool warningOpen_ = false;
    int refusedWhileWarning_ = 0;
    std::atomic<unsigned> listGeneration_{0};
    // The limits the service runs with, for the reasons of its refusals.
    std::atomic<quint64> largestObjectMB_{0};
    std::atomic<quint64> freeSpaceReserveMB_{0};
    QString receiveFolder_;  // guarded by queueMutex_
    struct QueuedRow {
        QStringList row;
        unsigned generation;
        bool refusal;
        FolderLine line;  // of a refusal: the first column's words
    };
    void queueRow(QueuedRow row);
    mutable std::mutex queueMutex_;
    std::vector<QueuedRow> queuedRows_;
    bool listingQueued_ = false;
};
