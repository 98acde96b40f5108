/*
 * Sets up the surroundings of a receiver under test: a program folder with settings, DICOM
 * objects, peers that send them, a window that collects messages and a disk that can be taken
 * away. Command-line peers run as child processes and the store association runs in a second
 * thread, while pumpUntil handles events in the calling thread so that a receiver living there can
 * answer. LoopDisk instead blocks on its tools and carries its state from step to step in device_,
 * lastDevice_ and mountedAt_, with the reason of a failure in why_. Database and copy failures are
 * reported to the running test, and the helpers then carry on.
 */
#include "ReceiverFixture.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scu.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include "CQuenvarDlg.h"
#include "FreePort.h"
#include "ReceiveFolderUse.h"
#include "database/SqliteDb.h"
#include "ini/IniFile.h"
#include "winmsg/WindowMessages.h"

namespace rtest {

// Id128 writes the UUID without braces or dashes. Its first 12 hex digits come before the version
// digit, so the suffix is 48 random bits.
QString uniqueName(const QString& prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A failed step leaves mounted_ false and the reason in why_ instead of failing the test, so
// callers check ok() before using the disk. image_ and mountPoint_ are built from dir_, which is
// declared ahead of them and so exists first.
LoopDisk::LoopDisk(int megabytes, const QString& fileSystem)
    : image_(dir_.file("disk.img")), mountPoint_(dir_.file("disk")), fileSystem_(fileSystem) {
    QDir().mkpath(mountPoint_);
    if (::geteuid() != 0) {
        why_ = "mounting a file system needs root";
        return;
    }
    // The tools of each file system: its mkfs, and what mounts it.
    QStringList make;
    // Holds what one file system needs beyond its mkfs. A missing losetup or mount is not looked
    // for here; it shows up as a failed run() with its words in why_.
    QStringList needed;
    if (fileSystem == "ext4") {
        make = {"/usr/sbin/mkfs.ext4", "-q", "-F", image_};
    } else if (fileSystem == "xfs") {
        megabytes = std::max(megabytes, 300);  // the smallest XFS that mkfs.xfs makes
        make = {"/usr/sbin/mkfs.xfs", "-q", "-f", image_};
    } else if (fileSystem == "ntfs") {
        make = {"/usr/sbin/mkfs.ntfs", "-q", "-F", "-f", image_};
        needed << "/usr/bin/ntfs-3g";
    } else {
        why_ = "no such file system here: " + fileSystem;
        return;
    }
    for (const QString& tool : needed + QStringList{make.first()}) {
        if (!QFileInfo(tool).isExecutable()) {
            why_ = tool + " is not installed";
            return;
        }
    }
    QFile image(image_);
    // The size is widened before the shift because an int would overflow from 2048 MB on. The
    // default of 32 MB gives 33554432 bytes.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(megabytes) << 20)) {
        why_ = "cannot make the disk image";
        return;
    }
    image.close();
    // mkfs works on the plain image file, so no loop device is taken until mount(). When mkfs
    // fails, run() has already put its reason into why_.
    if (run(make.first(), make.mid(1))) mount();
}

// unmount() detaches the device and clears device_, so the second step is for a device left by a
// lazy unmount, a failed mount or a refused umount. Both run before dir_ is destroyed, while the
// image and the mount point still exist.
LoopDisk::~LoopDisk() {
    if (mounted_) unmount();
    if (!device_.isEmpty()) run("/usr/sbin/losetup", {"-d", device_});
}

// Blocks for up to 60 seconds and counts only a normal exit with code 0 as success; a tool still
// running then is killed as p goes out of scope. With output given, the channels stay apart so
// that warnings do not get into the text handed back. why_ is written on failure alone, so it
// still tells of the last failure after a later success.
bool LoopDisk::run(const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(program, args);
    const bool ran = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (!ran) why_ = program + " " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    return ran;
}

// losetup -f picks the first free device and --show prints its path, which run() hands back
// without the line end.
QString LoopDisk::attach() {
    QString device;
    return run("/usr/sbin/losetup", {"-f", "--show", image_}, &device) ? device : QString();
}

// A device still held from a lazy unmount or a failed mount is used again, so anotherDevice
// matters only when device_ is empty.
bool LoopDisk::mount(bool anotherDevice, const QString& at) {
    if (device_.isEmpty()) {
        device_ = attach();
        // The first free device may be the one it had: held while the next free one is taken.
        if (anotherDevice && !device_.isEmpty() && device_ == lastDevice_) {
            const QString held = device_;
            // If lastDevice_ is /dev/loop3 and /dev/loop3 was given again, it is still taken at
            // this point, so the next free one is found, say /dev/loop4. Detaching it first would
            // offer /dev/loop3 once more. The held device is let go even when this attach fails.
            device_ = attach();
            run("/usr/sbin/losetup", {"-d", held});
        }
        if (device_.isEmpty()) return false;
    }
    // Remembered because both kinds of unmount must name the folder really used, which may not be
    // mountPoint_.
    mountedAt_ = at.isEmpty() ? mountPoint_ : at;
    // Named outright so that the driver the constructor looked for does the mounting.
    const QString type = fileSystem_ == "ntfs" ? QStringLiteral("ntfs-3g") : fileSystem_;
    mounted_ = run("/usr/bin/mount", {"-t", type, device_, mountedAt_});
    return mounted_;
}

// When umount refuses, for example because a file is open, nothing changes: the disk still counts
// as mounted and the call can be repeated. After success lastDevice_ keeps the device's name for a
// later mount(true).
bool LoopDisk::unmount() {
    if (!run("/usr/bin/umount", {mountedAt_})) return false;
    mounted_ = false;
    lastDevice_ = device_;
    run("/usr/sbin/losetup", {"-d", device_});
    device_.clear();
    return true;
}

// device_ is kept because files still open go on writing through it. The next mount() therefore
// lands on the same loop device, even when another one is asked for.
bool LoopDisk::unmountLazily() {
    if (!run("/usr/bin/umount", {"-l", mountedAt_})) return false;
    mounted_ = false;
    return true;
}

// QFile::copy carries the permissions of the source over, so the copy is made writable for its
// owner in case the source is read-only. A missing source fails the test but does not stop the
// construction.
ProgramFolder::ProgramFolder(bool withDatabase) {
    if (withDatabase) {
        const QString src = testsupport::programDir() + "/data.mdb";
        EXPECT_TRUE(QFile::copy(src, database())) << "missing " << src.toStdString();
        QFile::setPermissions(database(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir(path()).mkdir("dicom");
}

// Writes the keys alone and does not take the folder into use, so a test can name a folder that
// does not exist or has no mark.
void ProgramFolder::writeSettings(const QString& aeTitle, int port, const QString& dir) {
    const QString ini = file("options.ini");
    ini::writeValue(ini, "input", "AEtitle", aeTitle);
    ini::writeValue(ini, "input", "iport", QString::number(port));
    ini::writeValue(ini, "input", "dir", dir);
}

QString ProgramFolder::saveSettings(const QString& aeTitle, int port, const QString& dir) {
    ferrolink::FolderInUse taken;
    // Comes before any writing, so a refused folder leaves options.ini as it was.
    const QString refused = takeReceiveFolderIntoUse(dir, path(), &taken);
    if (!refused.isEmpty()) return refused;
    writeSettings(aeTitle, port, dir);
    CIniFile ini(path());
    rememberFolderInUse(ini, taken);
    return {};
}

// An empty result means either no rows or a failed query; in the second case the test is already
// marked as failed.
QList<QList<QVariant>> query(const QString& database, const QString& sql, const QVariantList& params) {
    db::Connection c;
    QList<QList<QVariant>> out;
    if (auto e = c.open(database)) {
        ADD_FAILURE() << e->message.toStdString();
        return out;
    }
    db::Rows rows;
    if (auto e = c.exec(sql, params, &rows)) {
        ADD_FAILURE() << e->message.toStdString() << " in " << sql.toStdString();
        return out;
    }
    for (const auto& r : rows.data) out << QList<QVariant>(r.begin(), r.end());
    return out;
}

// The table name is joined into the text because an SQL parameter cannot stand for a name. A
// failed query gives -1, which tells it from an empty table's 0.
qint64 count(const QString& database, const QString& table) {
    const auto rows = query(database, "SELECT count(*) FROM " + table);
    return rows.isEmpty() ? -1 : rows[0][0].toLongLong();
}

// The table borrows pointers into values, so it holds only while this object lives and its strings
// stay unchanged; freshAttributes().table() would leave them dangling. An empty string gives a
// pointer to "", and a set nullEntry gives a null pointer.
DicomAttributeTable Attributes::table() const {
    DicomAttributeTable t{};
    for (int i = 0; i < FERROLINK_ATTRIBUTE_COUNT; ++i) t.entry[i] = nullEntry[i] ? nullptr : values[i].c_str();
    return t;
}

std::string newUid() {
    char uid[100];
    // A UID has at most 64 characters, so the buffer has room to spare. The returned pointer is to
    // uid itself, and it is copied into the string before the array goes.
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

Attributes freshAttributes() {
    Attributes a;
    // The numbered fillers differ from entry to entry, so two swapped entries show up in a
    // comparison. They come first because the lines below overwrite those that need a real form.
    for (int i = 0; i < FERROLINK_ATTRIBUTE_COUNT; ++i) a.values[i] = "v" + std::to_string(i);
    a.values[FERROLINK_SOP_INSTANCE_UID] = newUid();
    a.values[FERROLINK_STUDY_INSTANCE_UID] = newUid();
    a.values[FERROLINK_SERIES_INSTANCE_UID] = newUid();
    a.values[FERROLINK_PATIENT_ID] = "P001";
    a.values[FERROLINK_PATIENTS_NAME] = "张三";
    a.values[FERROLINK_PATIENTS_SEX] = "M";
    a.values[FERROLINK_PATIENTS_AGE] = "045Y";
    a.values[FERROLINK_MODALITY] = "XA";
    a.values[FERROLINK_INSTANCE_NUMBER] = "1";
    a.values[FERROLINK_SERIES_NUMBER] = "1";
    return a;
}

TestObject freshObject() {
    TestObject s;
    s.sopUid = newUid();
    s.studyUid = newUid();
    s.seriesUid = newUid();
    return s;
}

// Empty UIDs and an empty character set leave their attributes out entirely, which is not the same
// as sending them with no value.
DcmDataset* makeDataset(const TestObject& obj) {
    auto* ds = new DcmDataset;
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    if (!obj.sopUid.empty()) ds->putAndInsertString(DCM_SOPInstanceUID, obj.sopUid.c_str());
    if (!obj.studyUid.empty()) ds->putAndInsertString(DCM_StudyInstanceUID, obj.studyUid.c_str());
    if (!obj.seriesUid.empty()) ds->putAndInsertString(DCM_SeriesInstanceUID, obj.seriesUid.c_str());
    if (!obj.charset.empty()) ds->putAndInsertString(DCM_SpecificCharacterSet, obj.charset.c_str());
    ds->putAndInsertString(DCM_Modality, obj.modality.c_str());
    ds->putAndInsertString(DCM_PatientID, obj.patientId.c_str());
    ds->putAndInsertString(DCM_PatientName, obj.patientName.c_str());
    ds->putAndInsertString(DCM_PatientSex, "F");
    ds->putAndInsertString(DCM_PatientAge, "052Y");
    ds->putAndInsertString(DCM_StudyDate, "20240301");
    ds->putAndInsertString(DCM_SeriesNumber, obj.seriesNumber.c_str());
    ds->putAndInsertString(DCM_InstanceNumber, obj.instanceNumber.c_str());
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(obj.rows));
    ds->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(obj.columns));
    ds->putAndInsertUint16(DCM_BitsAllocated, 16);
    ds->putAndInsertUint16(DCM_BitsStored, 12);
    // The highest bit is one less than the 12 bits stored, which fits the 0x0FFF mask put on the
    // pixels below.
    ds->putAndInsertUint16(DCM_HighBit, 11);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (obj.frames > 1) {
        ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(obj.frames).c_str());
        ds->putAndInsertString(DCM_FrameTime, "66.6");
    }
    // The first factor is widened so that the whole product is computed as size_t. The default
    // object has 8 * 8 * 1 = 64 pixels.
    std::vector<Uint16> pixels(std::size_t(obj.rows) * obj.columns * obj.frames);
    // The mask makes the ramp wrap: with pixelBase 4090, pixel 5 holds 4095 and pixel 6 holds 0.
    // Different bases let a test tell objects or frames apart by their pixels.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Uint16>((obj.pixelBase + i) & 0x0FFF);
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    return ds;
}

bool writeObject(const TestObject& obj, const QString& path) {
    // OFFalse means no deep copy: the file object takes over the dataset and deletes it, so it
    // must not be deleted here.
    DcmFileFormat file(makeDataset(obj), OFFalse);
    return file.saveFile(path.toUtf8().constData(), EXS_LittleEndianExplicit).good();
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// It runs in the calling thread between rounds of events.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // Tested once more, so a condition that came true since the check above still counts at
        // the time limit.
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// True says that the dialog is no longer busy, not that receiving began; the outcome has to be
// checked separately.
bool startReceiving(CQuenvarDlg& dlg, int timeoutMs) {
    dlg.OnStartReceive();
    return pumpUntil([&] { return !dlg.busy(); }, timeoutMs);
}

bool stopReceiving(CQuenvarDlg& dlg, int timeoutMs) {
    dlg.OnStopReceive();
    return pumpUntil([&] { return !dlg.busy(); }, timeoutMs);
}

// Starts all the tools before waiting for any, so they overlap, and returns the results in the
// order of the commands. The time limit is for the whole batch.
QList<ToolRun> runTools(const QList<QStringList>& commands, int timeoutMs) {
    QList<QProcess*> procs;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DCMTK's network code reads this variable; 1 turns off Nagle's algorithm, so small messages
    // are not held back.
    env.insert("TCP_NODELAY", "1");
    for (const QStringList& cmd : commands) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start("/usr/bin/" + cmd.first(), cmd.mid(1));
        procs << p;
    }
    pumpUntil([&] {
        for (QProcess* p : procs)
            if (p->state() != QProcess::NotRunning) return false;
        return true;
    }, timeoutMs);
    QList<ToolRun> out;
    for (QProcess* p : procs) {
        ToolRun r;
        if (p->state() != QProcess::NotRunning) {
            // A killed tool keeps the exit code -1 of a fresh ToolRun. The wait lets the process
            // end before its object is deleted, and what it had printed so far is still returned.
            p->kill();
            p->waitForFinished(5000);
        } else if (p->exitStatus() == QProcess::NormalExit) {
            r.exitCode = p->exitCode();
        }
        r.output = QString::fromUtf8(p->readAll());
        out << r;
        delete p;
    }
    return out;
}

ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs) {
    return runTools({QStringList{program} + args}, timeoutMs).first();
}

// The sender alone writes statuses, and this thread reads it after join(), so it needs no lock;
// done just ends the event loop. The datasets must outlive the call, and nothing here deletes
// them.
std::vector<int> storeOverOneAssociation(int port, const QString& calledAe, const std::vector<DcmDataset*>& datasets) {
    std::vector<int> statuses;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        ::setenv("TCP_NODELAY", "1", 1);
        DcmSCU scu;
        scu.setAETitle("RTESTSCU");
        scu.setPeerHostName("127.0.0.1");
        scu.setPeerPort(static_cast<Uint16>(port));
        scu.setPeerAETitle(calledAe.toStdString().c_str());
        scu.setACSETimeout(30);
        scu.setDIMSETimeout(30);
        // DCMTK applies the DIMSE timeout in non-blocking mode only; in blocking mode a silent
        // peer would hold the sender for good.
        scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        OFList<OFString> xfers;
        xfers.push_back(UID_LittleEndianExplicitTransferSyntax);
        xfers.push_back(UID_LittleEndianImplicitTransferSyntax);
        scu.addPresentationContext(UID_XRayAngiographicImageStorage, xfers);
        if (scu.initNetwork().good() && scu.negotiateAssociation().good()) {
            for (DcmDataset* ds : datasets) {
                // The empty transfer syntax matches whichever of the two offered above the peer
                // accepted.
                const T_ASC_PresentationContextID pc = scu.findPresentationContextID(UID_XRayAngiographicImageStorage, "");
                Uint16 status = 0;
                const OFCondition c = scu.sendSTORERequest(pc, "", ds, status);
                // A refusal sent by the peer is kept as its status, so 0xA700 is stored as 42752.
                // No Uint16 can be -1, which stays free for a request without a response. The loop
                // goes on after a failure, so there is one entry per dataset.
                statuses.push_back(c.good() ? status : -1);
            }
            scu.releaseAssociation();
        }
        // Set on the failed path too; otherwise the caller would handle events for the full 120
        // seconds when no association came about.
        done = true;
    });
    pumpUntil([&] { return done.load(); }, 120000);
    // Joined after the event loop, because a blocked calling thread could not handle the events a
    // receiver in it needs to answer.
    sender.join();
    return statuses;
}

int freePort() { return testsupport::freeListeningPort(); }

QStringList filesBelow(const QString& dir) {
    QStringList out;
    // Hidden is needed to see names that begin with a dot. A .naming- file with content, or one in
    // a subfolder, is listed like any other.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(dir).relativeFilePath(it.next());
        // The service's note slots between two objects: empty, at the top; and the folder's mark.
        if (file.startsWith(".naming-") && it.fileInfo().size() == 0) continue;
        if (file == ".receive-folder-id") continue;
        out << file;
    }
    // QDirIterator promises no order, so the list is sorted to be comparable.
    out.sort();
    return out;
}

namespace {
// Gives the window a thread and an event loop of its own, so messages arrive even while the test's
// thread is blocked.
class ListenerThread : public QThread {
public:
    ListenerThread(QString title, std::function<void(qint64)> onNewStudy)
        : title_(std::move(title)), onNewStudy_(std::move(onNewStudy)) {}
    std::promise<void> ready;

protected:
    void run() override {
        winmsg::MessageWindow window(title_);
        // The window is the context object and belongs to this thread, so the handler runs here
        // and not in the test's thread.
        QObject::connect(&window, &winmsg::MessageWindow::messageReceived, &window,
                         [this](unsigned message, qint64 wParam, qint64) {
                             if (message == winmsg::WM_NEW_STUDY) onNewStudy_(wParam);
                         });
        // Signalled after the connection is made, so a message sent once the constructor has
        // returned finds its handler.
        ready.set_value();
        exec();
    }

private:
    QString title_;
    std::function<void(qint64)> onNewStudy_;
};
}  // namespace

MessageListener::MessageListener(const QString& title) : title_(title) {
    // This handler runs in the listener's thread while newStudies() is called from another, hence
    // the lock on both sides.
    auto* t = new ListenerThread(title, [this](qint64 w) {
        std::lock_guard lock(mutex_);
        got_ << w;
    });
    auto ready = t->ready.get_future();
    thread_ = t;
    t->start();
    ready.wait();
}

// The thread has to end before mutex_ and got_ are destroyed, because its handler uses both.
MessageListener::~MessageListener() {
    // quit() before the thread's loop started would be lost: repeat it.
    do thread_->quit();
    while (!thread_->wait(50));
    delete thread_;
}

QList<qint64> MessageListener::newStudies() {
    std::lock_guard lock(mutex_);
    return got_;
}

}  // namespace rtest
