// What the file system alone costs the receiver per object: the calls the receiver makes to put a
// received object and its row on stable storage, with no network, no DICOM and no database.
// Each of THREADS writers makes COUNT/THREADS files of BYTES bytes in one folder: a file without
// a name in FOLDER, its bytes written and synced, linked into FOLDER/XA/BENCH/1, then its own
// entry and its folder synced on two helper threads while the writer appends what a commit of
// the object's rows writes (12 KB) to a log shared by all writers and syncs it, one sync for the
// appends of every writer that waits meanwhile, as the receiver does.
//   durable_files FOLDER COUNT THREADS BYTES
// Prints: objects/s and CPU ms per object (the process's user and system time).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JobThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


// A log that every writer appends to; a sync covers every append made before it started.
class SharedLog {
public:
    explicit SharedLog(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~SharedLog()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool appendAndSync(const std::vector<char>& record)
    {
        std::unique_lock lock(mutex_);
        if (fd_ < 0 || ::pwrite(fd_, record.data(), record.size(), end_) != ssize_t(record.size())) return false;
        end_ += off_t(record.size());
        const unsigned long long mine = ++written_;
        while (synced_ < mine) {
            if (syncing_) {
                done_.wait(lock);
                continue;
            }
            syncing_ = true;
            const unsigned long long upTo = written_;
            lock.unlock();
            const int rc = ::fdatasync(fd_);
            lock.lock();
            syncing_ = false;
            if (rc == 0) synced_ = upTo;
            done_.notify_all();
            if (rc != 0) return false;
        }
        return true;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable done_;
    off_t end_ = 0;
    unsigned long long written_ = 0, synced_ = 0;
    bool syncing_ = false;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: durable_files FOLDER COUNT THREADS BYTES\n");
        return 2;
    }
    const std::string root = argv[1];
    const int count = std::atoi(argv[2]);
    const int threads = std::max(1, std::atoi(argv[3]));
    const std::size_t bytes = std::size_t(std::atoll(argv[4]));
    const std::string folder = root + "/XA/BENCH/1";
    for (const std::string& f : {root, root + "/XA", root + "/XA/BENCH", folder}) ::mkdir(f.c_str(), 0777);
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            std::perror(folder.c_str());
            return 1;
        }
        ::fsync(fd);
        ::close(fd);
    }

    SharedLog log(root + "/rows.log");
    std::atomic<bool> failed{false};
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            ferrolink::JobThread fileSync, folderSync;
            const std::vector<char> content(bytes, '\x5a');
            const std::vector<char> commit(12 * 1024, '\x33');
            for (int i = t; i < count; i += threads) {
                const int fd = ::open(root.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
                const std::string name = folder + "/obj" + std::to_string(i) + ".dcm";
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                bool ok = fd >= 0 && writeAll(fd, content.data(), content.size());
                if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                ok = ok && ::fdatasync(fd) == 0;
                ok = ok && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
                if (ok) {
                    fileSync.start([fd] { return ::fsync(fd); });
                    folderSync.start([&folder] {
                        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        const int rc = dir < 0 ? -1 : ::fsync(dir);
                        if (dir >= 0) ::close(dir);
                        return rc;
                    });
                    ok = log.appendAndSync(commit);
                    ok = (fileSync.wait() | folderSync.wait()) == 0 && ok;
                }
                if (fd >= 0) ::close(fd);
                if (!ok) failed = true;
            }
        });
    }
    for (auto& w : writers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (failed) {
        std::fprintf(stderr, "durable_files: a file system call failed in %s\n", root.c_str());
        return 1;
    }
    std::printf("%.1f %.3f\n", count / seconds, 1000 * (cpuSeconds() - c0) / count);
    return 0;
}
