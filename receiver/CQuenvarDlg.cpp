#include "CQuenvarDlg.h"

#include <cstring>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "CAboutDlg.h"
#include "CSettingsDlg.h"
#include "FolderMark.h"
#include "ImageRecorder.h"
#include "QuenvarIcons.h"
#include "ReceiveFolderUse.h"
#include "ReceivePath.h"
#include "ReceiveService.h"
#include "dialogs/MessageBox.h"
#include "dialogs/SystemErrorText.h"
#include "dialogs/StandardDialogs.h"

namespace {
// Dialog units of a 9-point 宋体 dialog, in pixels.
int dlu(double units) { return static_cast<int>(units * 1.5 + 0.5); }
QRect dluRect(int x, int y, int w, int h) { return QRect(dlu(x), dlu(y), dlu(w), dlu(h)); }

const QString kStoppedTip = QStringLiteral("DICOM接收(未启动)");
const QString kRunningTip = QStringLiteral("DICOM接收(运行中)");
const QString kStillWriting = QStringLiteral("已断开连接，但仍有图像正在写入，写完后才能重新开始接收");
// How often a stop that gave up asks whether the image it waited for is written, in ms.
constexpr int kStillWritingEvery = 1000;

void warn(const QString& text) {
    dialogs::messageBox(text, dialogs::Icon::Warning, dialogs::Buttons::Ok, QStringLiteral("Quenvar"));
}
}  // namespace

CQuenvarDlg::CQuenvarDlg(const QString& programFolder, ImageRecorder& recorder, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFolder_(programFolder),
      recorder_(recorder) {
    setObjectName(QStringLiteral("CQuenvarDlg"));
    setWindowTitle(QStringLiteral("DICOM图像接收"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(dlu(460), dlu(192));
    setWindowIcon(quenvar::programIcon());

    service_ = new ReceiveService(
        [this](const int32_t* status, const ReceivedFileNotice* notice) { return OnImageReceived(status, notice); },
        this);

    settingsButton_ = new QPushButton(QStringLiteral("参数设置"), this);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setGeometry(dluRect(1, 9, 54, 15));
    startButton_ = new QPushButton(QStringLiteral("开始接收"), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setGeometry(dluRect(356, 7, 50, 14));
    stopButton_ = new QPushButton(QStringLiteral("断开连接"), this);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setGeometry(dluRect(408, 7, 50, 14));
    stopButton_->setEnabled(false);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setGeometry(dluRect(1, 31, 457, 146));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    const int statusHeight = status->sizeHint().height();
    status->setGeometry(0, height() - statusHeight, width(), statusHeight);
    statusPane_ = new QLabel(QStringLiteral("类型：DSA"), status);
    statusPane_->setObjectName(QStringLiteral("statusPane"));
    statusPane_->setFixedWidth(100);
    status->addWidget(statusPane_);
    progressPane_ = new QLabel(status);
    progressPane_->setObjectName(QStringLiteral("progressPane"));
    status->addWidget(progressPane_);
    progressPane_->hide();
    refusedPane_ = new QLabel(status);
    refusedPane_->setObjectName(QStringLiteral("refusedPane"));
    status->addWidget(refusedPane_);
    refusedPane_->hide();
    refusalPane_ = new FolderLineLabel(status);
    refusalPane_->setObjectName(QStringLiteral("refusalPane"));
    refusalPane_->setStyleSheet(QStringLiteral("color: #C00000"));
    status->addWidget(refusalPane_, 1);
    refusalPane_->hide();

    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("systemMenu"));

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("popupMenu"));
    startAction_ = popup_->addAction(QStringLiteral("开始接收"));
    stopAction_ = popup_->addAction(QStringLiteral("断开连接"));
    popup_->addSeparator();
    settingsAction_ = popup_->addAction(QStringLiteral("参数设置"));
    popup_->addSeparator();
    exitAction_ = popup_->addAction(QStringLiteral("退出"));

    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(popup_);

    connect(startButton_, &QPushButton::clicked, this, &CQuenvarDlg::OnStartReceive);
    connect(stopButton_, &QPushButton::clicked, this, &CQuenvarDlg::OnStopReceive);
    connect(settingsButton_, &QPushButton::clicked, this, &CQuenvarDlg::OnSettings);
    connect(startAction_, &QAction::triggered, this, &CQuenvarDlg::OnStartReceive);
    connect(stopAction_, &QAction::triggered, this, &CQuenvarDlg::OnStopReceive);
    connect(settingsAction_, &QAction::triggered, this, &CQuenvarDlg::OnSettings);
    connect(exitAction_, &QAction::triggered, this, &CQuenvarDlg::OnExit);
    connect(tray_, &QSystemTrayIcon::activated, this, &CQuenvarDlg::OnTrayNotify);

    stillWriting_ = new QTimer(this);
    stillWriting_->setInterval(kStillWritingEvery);
    connect(stillWriting_, &QTimer::timeout, this, [this] {
        if (!ReceiveService::storingObjects()) stillWritingEnded();
    });

    control_ = new QThread;
    control_->setObjectName(QStringLiteral("QuenvarControl"));
    controlContext_ = new QObject;
    controlContext_->moveToThread(control_);
    control_->start();

    OnInitDialog();
}

CQuenvarDlg::~CQuenvarDlg() {
    // A start or stop under way ends first (a stop within its bound); one not begun yet is dropped.
    controlEnds_ = true;
    quitting_ = true;
    control_->quit();
    control_->wait();
    delete controlContext_;
    delete control_;
    // The service stops before the recorder that its callbacks use goes.
    service_->shutDown();
}

template <class Work, class Done>
void CQuenvarDlg::inControlThread(Work work, Done done) {
    QMetaObject::invokeMethod(
        controlContext_,
        [this, work, done] {
            if (controlEnds_) return;
            auto result = work();
            // Dropped with the dialog, which ends the control thread before it goes.
            QMetaObject::invokeMethod(this, [done, result] { done(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void CQuenvarDlg::OnInitDialog() {
    list_->setHeaderLabels({QStringLiteral("接收文件"), QStringLiteral("接收时间"), QStringLiteral("接收线程")});
    list_->setColumnWidth(0, 400);
    list_->setColumnWidth(1, 160);
    list_->setColumnWidth(2, 100);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    settings_ = readReceiverSettings(CIniFile(programFolder_));
    showState(false, true);
    tray_->show();
    systemMenu_->addSeparator();
    connect(systemMenu_->addAction(QStringLiteral("关于 Quenvar(&A)...")), &QAction::triggered, this,
            [this] { OnSysCommand(IDM_ABOUTBOX); });
}

bool CQuenvarDlg::serviceRunning() const { return service_->isRunning(); }

void CQuenvarDlg::showState(bool running, bool changeIcon) {
    // While a start or stop is under way, none is asked for again and the settings stay as they are.
    const bool idle = !busy_;
    startButton_->setEnabled(idle && !running);
    settingsButton_->setEnabled(idle && !running);
    stopButton_->setEnabled(idle && running);
    // Greyed in the popup menu: 开始接收 while running, else 断开连接.
    startAction_->setEnabled(idle && !running);
    stopAction_->setEnabled(idle && running);
    settingsAction_->setEnabled(idle);
    if (changeIcon) {
        tray_->setIcon(quenvar::trayIcon(running));
        tray_->setToolTip(running ? kRunningTip : kStoppedTip);
    }
}

void CQuenvarDlg::OnStartReceive() {
    if (busy_ || destroyed_ || service_->isRunning()) return;
    busy_ = true;
    showState(false, false);
    showProgress(QStringLiteral("正在开始接收…"));
    inControlThread(
        [this, settings = settings_, programFolder = programFolder_] { return startService(settings, programFolder); },
        [this](const StartOutcome& outcome) { startDone(outcome); });
}

CQuenvarDlg::StartOutcome CQuenvarDlg::startService(ReceiverSettings settings, const QString& programFolder) {
    StartOutcome outcome;
    // An object of the last run still being written (its stop gave up waiting) is answered first:
    // no pass may take up its note, and nothing is recorded under these settings meanwhile.
    if (ReceiveService::storingObjects()) {
        outcome.result = FERROLINK_ERROR_RUNNING;
        return outcome;
    }
    // What is remembered of the folder in use is the file's, whatever the dialog last read.
    CIniFile ini(programFolder);
    const ReceiverSettings stored = readReceiverSettings(ini);
    settings.dirMark = stored.dirMark;
    settings.dirDisk = stored.dirDisk;
    // A relative folder lies in the program folder; each image row records the setting as written.
    recorder_.setReceiveFolder(settings.dir, programFolder);
    const QString folder = QString::fromStdString(
        ferrolink::receiveFolder(programFolder.toStdString(), settings.dir.toStdString()).string());
    ferrolink::FolderInUse inUse;
    {
        // The passes wait for a database another program holds one busy timeout in all, and not
        // at all once the program ends.
        const ImageRecorder::StartWaits waits(recorder_, std::chrono::milliseconds(db::kBusyTimeoutMs), &quitting_);
        QString error;
        const auto scan = recorder_.scanImages(&error);
        if (!scan) {
            outcome.leftovers.unfinished = error.isEmpty() ? QStringLiteral("数据库未能读取") : error;
            return outcome;
        }
        inUse = folderInUseAtStart(ini, settings, programFolder, scan->receiveFolderHoldsThem);
        // What the last run left half done is finished before anything is received.
        recorder_.recordOrphanFiles(*scan, ferrolink::carriesMark(folder.toStdString(), inUse.mark),
                                    &outcome.leftovers, &quitting_);
        if (!outcome.leftovers.unfinished.isEmpty() || quitting_) return outcome;
    }
    // Room is kept free for the database beside the program as well.
    const DiskLimits disk{settings.largestObjectMB << 20, settings.freeSpaceReserveMB << 20, {programFolder}};
    {
        std::lock_guard lock(queueMutex_);
        receiveFolder_ = folder;
    }
    largestObjectMB_ = settings.largestObjectMB;
    freeSpaceReserveMB_ = settings.freeSpaceReserveMB;
    // Objects of the last run are turned away until now.
    recorder_.acceptObjects();
    outcome.running = service_->start(settings.port, settings.aeTitle, folder, inUse, disk, &outcome.result);
    if (!outcome.running) recorder_.turnAwayObjects();
    return outcome;
}

void CQuenvarDlg::startDone(const StartOutcome& outcome) {
    if (destroyed_) return;  // the program ends: its stop follows
    busy_ = false;
    showProgress(QString());
    // Files there that are not whole objects are left as they are, and those the database took
    // none of now are recorded at the next start; the list says so.
    for (const auto& file : outcome.leftovers.unreadable)
        listReceivedFile({QString::fromStdString(file.string()), ReceiveTimeText(QDateTime::currentDateTime()),
                          QStringLiteral("无法读取，未删除")});
    for (const auto& file : outcome.leftovers.unrecorded)
        listReceivedFile({QString::fromStdString(file.string()), ReceiveTimeText(QDateTime::currentDateTime()),
                          QStringLiteral("数据库忙，未记录，下次开始接收时补记")});
    // The service runs only once every image of the last run is written.
    if (outcome.running) stillWritingEnded();
    // What the last run left half done is finished before anything is received: a row moved on
    // meanwhile would be taken back to an older copy at the next start.
    if (!outcome.leftovers.unfinished.isEmpty()) {
        listRefusal(FolderLine(QStringLiteral("未开始接收：上次中断时未完成的图像记录无法补全（%1），请稍后再试")
                                   .arg(outcome.leftovers.unfinished.simplified())));
        showState(false, false);
        return;
    }
    if (outcome.running) {
        showState(true, true);
    } else {
        showState(false, false);
        if (outcome.result == FERROLINK_ERROR_RUNNING)
            warn(QStringLiteral("上次断开连接时仍有图像正在写入，写完后才能开始接收，请稍后再试!"));
        else
            warn(QStringLiteral("接收程序启动失败，请重新设置参数!"));
    }
}

void CQuenvarDlg::OnStopReceive() {
    if (busy_ || destroyed_) return;
    busy_ = true;
    // Objects still waiting for the database are refused (their senders send them again): the
    // stop waits for the object being recorded and the syncs under way only.
    recorder_.turnAwayObjects();
    showState(service_->isRunning(), false);
    showProgress(QStringLiteral("正在断开连接，等待正在写入的图像…"));
    inControlThread(
        [this] {
            recorder_.turnAwayObjects();  // also after a start that was under way
            return service_->stop();
        },
        [this](bool complete) { stopDone(complete); });
}

void CQuenvarDlg::stopDone(bool complete) {
    if (destroyed_) return;
    busy_ = false;
    showProgress(QString());
    // The buttons and the icon follow the port: a stop that gave up waiting has closed it all the same.
    const bool running = service_->isRunning();
    showState(running, true);
    ++listGeneration_;
    list_->clear();
    // The status bar's refusal goes with the rows it belonged to.
    refusalPane_->setLine(FolderLine());
    refusalPane_->hide();
    if (!complete && !running) {
        listRefusal(FolderLine(kStillWriting));
        stillWriting_->start();
    }
}

void CQuenvarDlg::stillWritingEnded() {
    stillWriting_->stop();
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i)
        if (list_->topLevelItem(i)->text(0) == kStillWriting) delete list_->takeTopLevelItem(i);
    if (refusalPane_->line().whole().endsWith(kStillWriting)) {
        refusalPane_->setLine(FolderLine());
        refusalPane_->hide();
    }
}

void CQuenvarDlg::showProgress(const QString& text) {
    progressPane_->setText(text);
    progressPane_->setVisible(!text.isEmpty());
}

void CQuenvarDlg::OnSettings() {
    CSettingsDlg dlg(programFolder_, this);
    if (dialogs::runModal(&dlg) == QDialog::Accepted) settings_ = readReceiverSettings(CIniFile(programFolder_));
}

void CQuenvarDlg::OnExit() { DestroyWindow(); }

void CQuenvarDlg::reject() { DestroyWindow(); }

void CQuenvarDlg::DestroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    quitting_ = true;  // a start under way goes no further
    tray_->hide();
    recorder_.turnAwayObjects();
    busy_ = true;
    showState(service_->isRunning(), false);
    showProgress(QStringLiteral("正在断开连接并退出…"));
    // The dialog ends once the service is stopped for good, after any start or stop under way;
    // it answers meanwhile.
    inControlThread(
        [this] {
            recorder_.turnAwayObjects();
            service_->shutDown();
            return true;
        },
        [this](bool) { QDialog::done(QDialog::Rejected); });
}

void CQuenvarDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick: showDialog(); break;
    case QSystemTrayIcon::Context: showState(service_->isRunning(), false); break;
    default: break;
    }
}

void CQuenvarDlg::OnTrayMessage(qint64 iconId, qint64 mouseMessage) {
    Q_UNUSED(iconId);
    if (mouseMessage == WM_LBUTTONDOWN) showDialog();
}

void CQuenvarDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0) != IDM_ABOUTBOX) return;
    CAboutDlg about(this);
    dialogs::runModal(&about);
}

void CQuenvarDlg::contextMenuEvent(QContextMenuEvent* event) { systemMenu_->popup(event->globalPos()); }

void CQuenvarDlg::showDialog() {
    if (destroyed_) return;
    showNormal();
    raise();
    activateWindow();
}

void CQuenvarDlg::OnHideToTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void CQuenvarDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!destroyed_) OnHideToTray();
}

void CQuenvarDlg::keyPressEvent(QKeyEvent* event) {
    // Esc, and Enter where no button takes it, end the dialog and the program.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: DestroyWindow(); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}

QString CQuenvarDlg::ReceiveTimeText(const QDateTime& time) {
    return dialogs::usersLocale().toString(time, QStringLiteral("yyyy-MM-dd-ddd HH:mm:ss"));
}

QString CQuenvarDlg::refusalReason(const ReceivedFileNotice& notice, const QString& folder) const {
    const QString why = dialogs::systemErrorText(notice.systemError);
    switch (notice.refusal) {
    case FERROLINK_REFUSED_TOO_LARGE: return QStringLiteral("图像大于接收上限 %1 MB").arg(largestObjectMB_.load());
    case FERROLINK_REFUSED_NO_ROOM: return QStringLiteral("磁盘剩余空间不足 %1 MB").arg(freeSpaceReserveMB_.load());
    case FERROLINK_REFUSED_CANNOT_WRITE: return QStringLiteral("接收文件夹无法写入（%1）").arg(why);
    case FERROLINK_REFUSED_WRITE_FAILED: return QStringLiteral("图像写入磁盘失败（%1）").arg(why);
    case FERROLINK_REFUSED_FOLDER_GONE:
        return QStringLiteral("接收文件夹已被删除（%1），放回后自动继续接收，或在参数设置中改用新文件夹").arg(folder);
    case FERROLINK_REFUSED_DISK_GONE:
        return QStringLiteral("接收文件夹所在的磁盘未接上（%1），接上后自动继续接收").arg(folder);
    case FERROLINK_REFUSED_UNMARKED:
        return QStringLiteral("接收文件夹没有接收标记（%1），接回原磁盘后自动继续，或在参数设置中改用它").arg(folder);
    case FERROLINK_REFUSED_MARK_CHANGED:
        return QStringLiteral("接收文件夹的标记已更改（%1），接回原磁盘后自动继续，或在参数设置中改用它").arg(folder);
    case FERROLINK_REFUSED_NOT_IN_USE:
        return QStringLiteral("接收文件夹尚未启用（%1），接上其磁盘后重新开始接收，或在参数设置中保存").arg(folder);
    case FERROLINK_REFUSED_COMMAND_TOO_LARGE: return QStringLiteral("命令超过 64 KB 或格式不符，已中止该连接");
    default: return QStringLiteral("接收失败");
    }
}

QString CQuenvarDlg::receiveFolderText() const {
    std::lock_guard lock(queueMutex_);
    return receiveFolder_;
}

int32_t CQuenvarDlg::OnImageReceived(const int32_t* status, const ReceivedFileNotice* notice) {
    if (status && notice && *status == FERROLINK_STATUS_REFUSED) {
        const QString ae =
            QString::fromLatin1(notice->callingAeTitle, qstrnlen(notice->callingAeTitle, sizeof notice->callingAeTitle));
        const FolderLine line(
            [&](const QString& folder) { return QStringLiteral("拒收（来自 %1）：%2").arg(ae, refusalReason(*notice, folder)); },
            receiveFolderText());
        listRefusal(line, QString::number(notice->threadNumber));
        return 0;
    }
    if (status && notice && *status == FERROLINK_STATUS_PLACING)
        return recorder_.placingAnswer(notice->attributes->entry[FERROLINK_SOP_INSTANCE_UID]);
    if (!status || !notice || *status != FERROLINK_STATUS_STORED) return 0;
    const QString file = QString::fromUtf8(notice->fileName, qstrnlen(notice->fileName, sizeof notice->fileName));
    const QStringList row{file, ReceiveTimeText(QDateTime::currentDateTime()), QString::number(notice->threadNumber)};
    listReceivedFile(row);
    const RecordResult result = recorder_.RecordReceivedImage(notice->attributes, true);
    if (result.recorded) return 0;
    // Not recorded: the peer gets a failure and sends the object again.
    if (!result.error.isEmpty())
        QMetaObject::invokeMethod(this, [this, error = result.error] { showRecordFailure(error); }, Qt::AutoConnection);
    return 1;
}

void CQuenvarDlg::listRefusal(const FolderLine& line, const QString& thread) {
    queueRow({{line.whole(), ReceiveTimeText(QDateTime::currentDateTime()), thread}, 0, true, line});
}

void CQuenvarDlg::listReceivedFile(const QStringList& row) { queueRow({row, 0, false, {}}); }

void CQuenvarDlg::queueRow(QueuedRow row) {
    bool post = false;
    {
        std::lock_guard lock(queueMutex_);
        row.generation = listGeneration_;
        queuedRows_.push_back(std::move(row));
        post = !listingQueued_;
        listingQueued_ = true;
    }
    // From the receiving threads, rows are listed together a moment later: one insert and one
    // repaint of the list for many objects.
    if (QThread::currentThread() == thread())
        listQueuedFiles();
    else if (post)
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kListEvery, this, &CQuenvarDlg::listQueuedFiles); }, Qt::QueuedConnection);
}

void CQuenvarDlg::listQueuedFiles() {
    std::vector<QueuedRow> rows;
    {
        std::lock_guard lock(queueMutex_);
        rows.swap(queuedRows_);
        listingQueued_ = false;
    }
    QList<QTreeWidgetItem*> items;
    const QueuedRow* newestRefusal = nullptr;
    for (auto it = rows.rbegin(); it != rows.rend() && items.size() < kListLimit; ++it) {
        if (it->generation != listGeneration_) continue;
        auto* item = new QTreeWidgetItem(it->row);
        // A red line shows whole as the tip of its row, however narrow its column.
        if (it->refusal) {
            for (int c = 0; c < item->columnCount(); ++c) {
                item->setForeground(c, QColor(0xC0, 0, 0));
                item->setToolTip(c, it->row.value(0));
            }
            if (!newestRefusal) newestRefusal = &*it;
        }
        items.append(item);
    }
    if (items.isEmpty()) return;
    // The time without its date, then who sent what and why, with the receive folder shortened in
    // its middle where the bar has no room for all of it.
    if (newestRefusal) {
        refusalPane_->setLine(newestRefusal->line.withLead(newestRefusal->row.value(1).section(QLatin1Char(' '), -1) +
                                                           QLatin1Char(' ')));
        refusalPane_->show();
    }
    list_->insertTopLevelItems(0, items);
    while (list_->topLevelItemCount() > kListLimit) delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
}

void CQuenvarDlg::showRecordFailure(const QString& error) {
    if (warningOpen_) {
        ++refusedWhileWarning_;
        refusedPane_->setText(QStringLiteral("另有 %1 个文件未记录").arg(refusedWhileWarning_));
        refusedPane_->show();
        return;
    }
    warningOpen_ = true;
    warn(error);
    warningOpen_ = false;
    refusedWhileWarning_ = 0;
    refusedPane_->hide();
    refusedPane_->clear();
}
