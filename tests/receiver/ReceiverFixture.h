// Temporary program folders, DICOM objects, peers and listeners for the receiver's tests.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include "TestSupport.h"
#include "ferrolink.h"

class CQuenvarDlg;
class DcmDataset;

namespace rtest {

// A unique name for endpoints and locks of this test process.
QString uniqueName(const QString& prefix);

// A program folder with a copy of the build's data.mdb and an options.ini; dicom/ below it
// is the receive folder.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withDatabase = true);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }
    QString database() const { return file("data.mdb"); }
    QString receiveDir() const { return file("dicom"); }
    // Writes section "input" of options.ini.
    void writeSettings(const QString& aeTitle, int port, const QString& dir);
    // Saves them as 参数设置 does: the folder dir names is taken into use. Returns empty, or the
    // words that say why it could not be.
    QString saveSettings(const QString& aeTitle, int port, const QString& dir);

private:
    testsupport::TempDir dir_;
};

// Rows of one query on a connection of the test's own.
QList<QList<QVariant>> query(const QString& database, const QString& sql, const QVariantList& params = {});
qint64 count(const QString& database, const QString& table);

// The 75 attribute strings of a notice, kept alive with their table.
struct Attributes {
    std::array<std::string, FERROLINK_ATTRIBUTE_COUNT> values;
    std::array<bool, FERROLINK_ATTRIBUTE_COUNT> nullEntry{};  // entry passed as a null pointer
    DicomAttributeTable table() const;
};
// An object of a fresh study, series and SOP instance with every entry filled.
Attributes freshAttributes();
std::string newUid();

// One object to build; an empty UID leaves the attribute out.
struct TestObject {
    std::string sopUid;
    std::string studyUid;
    std::string seriesUid;
    std::string modality = "XA";
    std::string patientId = "P001";
    std::string patientName = "TEST^PATIENT";  // bytes in the character set below
    std::string charset;                       // (0008,0005); empty leaves it out
    std::string seriesNumber = "1";
    std::string instanceNumber = "1";
    unsigned rows = 8;
    unsigned columns = 8;
    unsigned frames = 1;
    unsigned pixelBase = 0;  // pixel n of the run (frames one after another) holds (pixelBase + n) & 0x0FFF
};
TestObject freshObject();
DcmDataset* makeDataset(const TestObject& obj);  // caller owns it
bool writeObject(const TestObject& obj, const QString& path);

// Runs until pred() holds or timeoutMs passes, handling events meanwhile; returns pred().
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs);

// 开始接收 / 断开连接 through the dialog's slot, then events handled until the start or stop is
// done; false when it was not within timeoutMs.
bool startReceiving(CQuenvarDlg& dlg, int timeoutMs = 60000);
bool stopReceiving(CQuenvarDlg& dlg, int timeoutMs = 60000);

// Runs a DCMTK tool from /usr/bin while this thread keeps handling events; killed after
// timeoutMs. Returns its exit code, -1 when it did not end normally.
struct ToolRun {
    int exitCode = -1;
    QString output;
};
ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000);
// Several tools at once.
QList<ToolRun> runTools(const QList<QStringList>& commands, int timeoutMs = 120000);

// C-STORE of datasets over one association (own SCU, from a second thread while this one
// handles events). Returns each response's status, -1 where none came; empty without association.
std::vector<int> storeOverOneAssociation(int port, const QString& calledAe, const std::vector<DcmDataset*>& datasets);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

// Every regular file below dir, relative with '/'.
QStringList filesBelow(const QString& dir);

// A disk of its own that can be taken away and brought back: a file system ("ext4", "xfs" or
// "ntfs", the last through ntfs-3g) in an image file on a loop device of its own, mounted at a
// folder. Needs root and the file system's tools; ok() tells whether it is mounted, why() why not.
class LoopDisk {
public:
    explicit LoopDisk(int megabytes = 32, const QString& fileSystem = "ext4");
    ~LoopDisk();  // unmounted, its loop device detached
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    bool ok() const { return mounted_; }
    QString why() const { return why_; }
    QString mountPoint() const { return mountPoint_; }
    QString device() const { return device_; }  // the loop device, while mounted
    // As a pulled disk: unmounted (the mount point stays, empty) and its loop device detached;
    // then mounted again, at its own mount point or at another folder, and on another loop device
    // than the last one when asked (as a disk plugged in again may come back).
    bool unmount();
    bool mount(bool anotherDevice = false, const QString& at = QString());
    // Unmounted lazily (umount -l) while files on it are open: gone from its mount point at once,
    // written to until the last of them is closed; its loop device stays, for mount().
    bool unmountLazily();

private:
    bool run(const QString& program, const QStringList& args, QString* output = nullptr);
    QString attach();  // the image on a free loop device; empty when none
    testsupport::TempDir dir_;
    QString image_, mountPoint_, fileSystem_, why_;
    QString device_, lastDevice_, mountedAt_;
    bool mounted_ = false;
};

// A window of another thread that receives messages under a title, like Vastrel's main window.
class MessageListener {
public:
    explicit MessageListener(const QString& title);
    ~MessageListener();
    QString title() const { return title_; }
    QList<qint64> newStudies();  // wParam of every WM_NEW_STUDY so far

private:
    QString title_;
    QThread* thread_;
    std::mutex mutex_;
    QList<qint64> got_;
};

}  // namespace rtest
