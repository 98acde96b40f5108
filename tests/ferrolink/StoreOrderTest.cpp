// The order in which the service makes a received object durable, seen from the system calls it
// makes: every object's bytes are on stable storage before the object has its name, and its
// folder is synced after. This executable stands in for the C library's open, sync, link and rename
// calls (the service's library calls them through this executable's definitions) and logs them;
// it can also refuse nameless files, as file systems without them do.
#include "FerrolinkFixtures.h"
#include "ReceivePath.h"
#include "TestSupport.h"
#include "ferrolink.h"

#include <gtest/gtest.h>

#include <QDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Event {
    enum Kind { Synced, Named } kind;
    dev_t device;
    ino_t inode;
    std::string name;     // the new name, for Named
    bool linked = false;  // Named by a link, not a rename
};

std::atomic<bool> refuseNameless{false};
std::mutex logMutex;
std::vector<Event> eventLog;

void logEvent(Event::Kind kind, const struct stat& st, std::string name = {}, bool linked = false)
{
    std::lock_guard lock(logMutex);
    eventLog.push_back({kind, st.st_dev, st.st_ino, std::move(name), linked});
}

std::vector<Event> events()
{
    std::lock_guard lock(logMutex);
    return eventLog;
}

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int loggedSync(int fd, int (*sync)(int))
{
    const int rc = sync(fd);
    struct stat st {};
    if (rc == 0 && ::fstat(fd, &st) == 0) logEvent(Event::Synced, st);
    return rc;
}

// The path of a name in the folder open as dirfd.
std::string fullPath(int dirfd, const char* path)
{
    if (dirfd == AT_FDCWD || path[0] == '/') return path;
    char folder[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dirfd)).c_str(), folder, sizeof folder);
    return n > 0 ? std::string(folder, std::size_t(n)) + "/" + path : path;
}

// The file a name stands for before a link or rename takes it.
bool fileOf(int dirfd, const char* path, bool follow, struct stat& st)
{
    return ::fstatat(dirfd, path, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

extern "C" {

namespace {
int openFile(const char* name, const char* path, int flags, va_list args)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
    if (refuseNameless && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}
}  // namespace

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFile("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFile("open64", path, flags, args);
    va_end(args);
    return fd;
}

namespace {
int openFileAt(const char* name, int dirfd, const char* path, int flags, va_list args)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
    if (refuseNameless && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real<int (*)(int, const char*, int, ...)>(name)(dirfd, path, flags, mode);
}
}  // namespace

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFileAt("openat", dirfd, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFileAt("openat64", dirfd, path, flags, args);
    va_end(args);
    return fd;
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    return loggedSync(fd, next);
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    return loggedSync(fd, next);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    struct stat st {};
    const bool known = fileOf(olddirfd, oldpath, (flags & AT_SYMLINK_FOLLOW) != 0, st);
    const int rc = next(olddirfd, oldpath, newdirfd, newpath, flags);
    if (rc == 0 && known) logEvent(Event::Named, st, fullPath(newdirfd, newpath), true);
    return rc;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    struct stat st {};
    const bool known = fileOf(olddirfd, oldpath, false, st);
    const int rc = next(olddirfd, oldpath, newdirfd, newpath, flags);
    if (rc == 0 && known) logEvent(Event::Named, st, fullPath(newdirfd, newpath));
    return rc;
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    struct stat st {};
    const bool known = fileOf(olddirfd, oldpath, false, st);
    const int rc = next(olddirfd, oldpath, newdirfd, newpath);
    if (rc == 0 && known) logEvent(Event::Named, st, fullPath(newdirfd, newpath));
    return rc;
}

int rename(const char* oldpath, const char* newpath)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    struct stat st {};
    const bool known = fileOf(AT_FDCWD, oldpath, false, st);
    const int rc = next(oldpath, newpath);
    if (rc == 0 && known) logEvent(Event::Named, st, newpath);
    return rc;
}

}  // extern "C"

namespace {

using namespace fltest;

constexpr const char* kAe = "QUENVAR";

// Starts the service on folder with a fresh recorder; its port, 0 when it did not start.
int startService(const QString& folder)
{
    recorder().reset();
    const int port = freePort();
    if (port <= 0 || dicom_storescp_execute(port, kAe, folder.toUtf8().constData(), recordingCallback) != FERROLINK_OK)
        return 0;
    return port;
}

// Files come in without a name where the file system can make such files, else under temporary
// names: the order holds either way.
class StoreOrder : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        refuseNameless = GetParam();
        std::lock_guard lock(logMutex);
        eventLog.clear();
    }
    void TearDown() override { refuseNameless = false; }
};

INSTANTIATE_TEST_SUITE_P(Files, StoreOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "named_temporary" : "nameless"; });

TEST_P(StoreOrder, BytesAreSyncedBeforeTheNameAndTheFolderAfter)
{
    testsupport::TempDir dir;
    const QString folder = dir.file("recv");
    const int port = startService(folder);
    ASSERT_GT(port, 0);

    // Three new objects over one association, then the first again with other contents: a new
    // copy that replaces a stored one.
    QDir().mkpath(dir.file("send"));
    std::vector<ObjectSpec> specs{freshSpec(), freshSpec(), freshSpec()};
    QStringList files;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        files << dir.file(QStringLiteral("send/%1.dcm").arg(i));
        ASSERT_TRUE(writeObject(specs[i], files.last()));
    }
    ObjectSpec again = specs[0];
    again.instanceNumber = "9";
    const QString resend = dir.file("send/again.dcm");
    ASSERT_TRUE(writeObject(again, resend));
    const QStringList common{"-aec", kAe, "127.0.0.1", QString::number(port)};
    ASSERT_EQ(0, runTool("dcmsend", common + files).exitCode);
    ASSERT_EQ(0, runTool("dcmsend", common + QStringList{resend}).exitCode);
    EXPECT_EQ(FERROLINK_OK, dicom_storescp_terminate());
    ASSERT_EQ(4u, recorder().count());

    const std::vector<Event> log = events();
    int finalNames = 0, linkedNames = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Event& named = log[i];
        if (named.kind != Event::Named || named.name.size() < 4 || named.name.compare(named.name.size() - 4, 4, ".dcm"))
            continue;
        ++finalNames;
        linkedNames += named.linked;
        bool syncedBefore = false;
        for (std::size_t j = 0; j < i; ++j)
            syncedBefore |= log[j].kind == Event::Synced && log[j].device == named.device && log[j].inode == named.inode;
        EXPECT_TRUE(syncedBefore) << named.name << " was named before its bytes were synced";

        struct stat parent {};
        ASSERT_EQ(0, ::stat(std::filesystem::path(named.name).parent_path().c_str(), &parent));
        bool folderAfter = false;
        for (std::size_t j = i + 1; j < log.size(); ++j)
            folderAfter |= log[j].kind == Event::Synced && log[j].device == parent.st_dev && log[j].inode == parent.st_ino;
        EXPECT_TRUE(folderAfter) << "the folder of " << named.name << " was not synced after the name";
    }
    EXPECT_EQ(4, finalNames);
    // Nameless files get their names by a link, except the copy that replaces a stored one.
    EXPECT_EQ(GetParam() ? 0 : 3, linkedNames);
    // Whatever name the files had while they came, only the stored objects are left.
    EXPECT_EQ(3, filesBelow(folder).size()) << filesBelow(folder).join(' ').toStdString();
}

// Folders below the receive folder removed meanwhile (a study's delete, or by hand) and made again
// for the next object: each one's entry in its parent is synced, not only the deepest one's. (The
// receive folder itself is never made again while receiving.)
TEST(StoreOrderFolders, FoldersMadeAgainAreSyncedInTheirParents)
{
    testsupport::TempDir dir;
    const QString folder = dir.file("recv");
    const int port = startService(folder);
    ASSERT_GT(port, 0);
    QDir().mkpath(dir.file("send"));
    const QStringList common{"-aec", kAe, "127.0.0.1", QString::number(port)};
    const auto send = [&](const QString& name) {
        const QString file = dir.file("send/" + name);
        EXPECT_TRUE(writeObject(freshSpec(), file));
        EXPECT_EQ(0, runTool("dcmsend", common + QStringList{file}).exitCode);
    };
    const auto syncedFolders = [&] {
        std::vector<std::pair<dev_t, ino_t>> out;
        for (const Event& e : events())
            if (e.kind == Event::Synced) out.emplace_back(e.device, e.inode);
        return out;
    };
    const auto wasSynced = [](const std::vector<std::pair<dev_t, ino_t>>& synced, const QString& path) {
        struct stat st {};
        if (::stat(path.toUtf8().constData(), &st) != 0) return false;
        return std::find(synced.begin(), synced.end(), std::make_pair(st.st_dev, st.st_ino)) != synced.end();
    };
    // Every object of freshSpec() lies in XA/P001/1.
    for (const QString& removed : {QString("/XA"), QString("/XA/P001")}) {
        send("first.dcm");
        ASSERT_TRUE(QDir(folder + removed).removeRecursively());
        {
            std::lock_guard lock(logMutex);
            eventLog.clear();
        }
        send("second.dcm");
        const auto synced = syncedFolders();
        const QString what = removed.mid(1) + " removed";
        for (const QString& parent : {folder + removed.section('/', 0, -2), folder + removed, folder + "/XA/P001/1"}) {
            EXPECT_TRUE(wasSynced(synced, parent))
                << what.toStdString() << ": " << parent.toStdString() << " not synced";
        }
    }
    EXPECT_EQ(FERROLINK_OK, dicom_storescp_terminate());
}

}  // namespace
