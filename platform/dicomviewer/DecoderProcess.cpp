#include "dicomviewer/DecoderProcess.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dicomviewer::decoderprocess {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> limitMs{2000};
constexpr size_t kIdleHelpers = 8;
// No answer holds more than this: the largest frame the viewer takes, in 32-bit values.
constexpr uint64_t kMaxAnswerBytes = uint64_t(1) << 30;

struct Helper {
    pid_t pid = -1;
    int fd = -1;
};

std::mutex poolMutex;
std::vector<Helper> idle;

void end(Helper& h) {
    if (h.pid > 0) {
        ::kill(h.pid, SIGKILL);
        int status = 0;
        while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    if (h.fd >= 0) ::close(h.fd);
    h = Helper{};
}

bool spawn(Helper& h, QString* error) {
    const std::string path = program();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        if (error) *error = QStringLiteral("无法启动解码进程：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        if (error)
            *error = QStringLiteral("无法启动解码进程 %1：%2")
                         .arg(QString::fromLocal8Bit(path.c_str()), QString::fromLocal8Bit(std::strerror(rc)));
        return false;
    }
    h.pid = pid;
    h.fd = sv[0];
    return true;
}

bool take(Helper& h, QString* error) {
    {
        std::lock_guard lock(poolMutex);
        if (!idle.empty()) {
            h = idle.back();
            idle.pop_back();
            return true;
        }
    }
    return spawn(h, error);
}

void give(Helper& h) {
    {
        std::lock_guard lock(poolMutex);
        if (idle.size() < kIdleHelpers) {
            idle.push_back(h);
            h = Helper{};
            return;
        }
    }
    end(h);
}

bool sendAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

enum class Read { Ok, Closed, Late };

// Reads n bytes before the deadline.
Read readAll(int fd, void* data, size_t n, Clock::time_point deadline) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Read::Late;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Read::Closed;
        if (ready == 0) return Read::Late;
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return Read::Closed;
        p += got;
        n -= size_t(got);
    }
    return Read::Ok;
}

// Blocking reads and writes on the helper's side.
bool readPlain(int fd, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool writePlain(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t sent = ::write(fd, p, n);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

struct FrameHead {
    int32_t width;
    int32_t height;
    uint8_t color;
    uint8_t isSigned;
    double slope;
    double intercept;
    uint64_t mono;
    uint64_t wide;
    uint64_t rgb;
};

void fail(QString* error, const QString& why) {
    if (error) *error = why;
}

}  // namespace

std::chrono::milliseconds timeLimit() { return std::chrono::milliseconds(limitMs.load()); }

void setTimeLimit(std::chrono::milliseconds limit) { limitMs = std::max<long long>(1, limit.count()); }

std::string program() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "framedecoder";
        if (fs::exists(beside, ec)) return beside.string();
    }
    return FRAME_DECODER_PROGRAM;
}

std::shared_ptr<const Frame> decode(const std::string& path, int frame, QString* error) {
    Helper h;
    if (!take(h, error)) return nullptr;
    const uint32_t length = uint32_t(path.size());
    const int32_t index = frame;
    std::vector<char> request(sizeof length + path.size() + sizeof index);
    std::memcpy(request.data(), &length, sizeof length);
    std::memcpy(request.data() + sizeof length, path.data(), path.size());
    std::memcpy(request.data() + sizeof length + path.size(), &index, sizeof index);
    if (!sendAll(h.fd, request.data(), request.size())) {
        // An idle helper that has gone away: once more with a new one.
        end(h);
        if (!spawn(h, error)) return nullptr;
        if (!sendAll(h.fd, request.data(), request.size())) {
            end(h);
            fail(error, QStringLiteral("解码进程没有响应"));
            return nullptr;
        }
    }
    const auto deadline = Clock::now() + timeLimit();
    auto broken = [&](Read r) {
        if (r == Read::Late) {
            fail(error, QStringLiteral("解码超过 %1 秒没有完成，已放弃").arg(double(timeLimit().count()) / 1000.0));
            end(h);
            return nullptr;
        }
        int status = 0;
        ::kill(h.pid, SIGKILL);
        while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {}
        h.pid = -1;
        end(h);
        fail(error, WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL
                        ? QStringLiteral("解码进程异常结束（信号 %1）").arg(WTERMSIG(status))
                        : QStringLiteral("解码进程异常结束"));
        return nullptr;
    };
    uint8_t ok = 0;
    if (Read r = readAll(h.fd, &ok, 1, deadline); r != Read::Ok) return broken(r);
    if (!ok) {
        uint32_t size = 0;
        if (Read r = readAll(h.fd, &size, sizeof size, deadline); r != Read::Ok) return broken(r);
        if (size > 4096) return broken(Read::Closed);
        std::string why(size, '\0');
        if (Read r = readAll(h.fd, why.data(), size, deadline); r != Read::Ok) return broken(r);
        give(h);
        fail(error, QString::fromStdString(why));
        return nullptr;
    }
    FrameHead head{};
    if (Read r = readAll(h.fd, &head, sizeof head, deadline); r != Read::Ok) return broken(r);
    const uint64_t pixels = uint64_t(std::max(head.width, 0)) * uint64_t(std::max(head.height, 0));
    const bool shapeOk = head.width > 0 && head.height > 0 && pixels <= kMaxAnswerBytes / 4 &&
                         (head.color ? head.rgb == pixels * 3 && head.mono == 0 && head.wide == 0
                                     : head.rgb == 0 && ((head.mono == pixels && head.wide == 0) ||
                                                         (head.wide == pixels && head.mono == 0)));
    if (!shapeOk) return broken(Read::Closed);
    auto out = std::make_shared<Frame>();
    out->width = head.width;
    out->height = head.height;
    out->color = head.color != 0;
    out->isSigned = head.isSigned != 0;
    out->slope = head.slope;
    out->intercept = head.intercept;
    out->mono.resize(head.mono);
    out->wide.resize(head.wide);
    out->rgb.resize(head.rgb);
    if (Read r = readAll(h.fd, out->mono.data(), out->mono.size() * 2, deadline); r != Read::Ok) return broken(r);
    if (Read r = readAll(h.fd, out->wide.data(), out->wide.size() * 4, deadline); r != Read::Ok) return broken(r);
    if (Read r = readAll(h.fd, out->rgb.data(), out->rgb.size(), deadline); r != Read::Ok) return broken(r);
    give(h);
    return out;
}

int serve(const Decoder& decoder) {
    // The helper ends with the process it serves, even in the middle of a decode. (A parent
    // death signal would come with the end of the thread that started the helper.)
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::_exit(1);
    }).detach();
#if !defined(__SANITIZE_ADDRESS__)
    // A header that lies about its size fails here, not in the viewer.
    const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    for (;;) {
        uint32_t length = 0;
        if (!readPlain(0, &length, sizeof length) || length > 65536) return 0;
        std::string path(length, '\0');
        int32_t frame = 0;
        if (!readPlain(0, path.data(), length) || !readPlain(0, &frame, sizeof frame)) return 0;
        QString why;
        std::shared_ptr<const Frame> f;
        try {
            f = decoder(path, frame, &why);
        } catch (...) {
            f = nullptr;
            why = QStringLiteral("帧解码失败");
        }
        if (!f || !f->valid()) {
            if (why.isEmpty()) why = QStringLiteral("帧解码失败");
            const std::string text = why.toStdString().substr(0, 4096);
            const uint8_t ok = 0;
            const uint32_t size = uint32_t(text.size());
            if (!writePlain(1, &ok, 1) || !writePlain(1, &size, sizeof size) || !writePlain(1, text.data(), size))
                return 0;
            continue;
        }
        const uint8_t ok = 1;
        FrameHead head{f->width, f->height, uint8_t(f->color), uint8_t(f->isSigned), f->slope, f->intercept,
                       f->mono.size(),      f->wide.size(),   f->rgb.size()};
        if (!writePlain(1, &ok, 1) || !writePlain(1, &head, sizeof head) ||
            !writePlain(1, f->mono.data(), f->mono.size() * 2) || !writePlain(1, f->wide.data(), f->wide.size() * 4) ||
            !writePlain(1, f->rgb.data(), f->rgb.size()))
            return 0;
    }
}

}  // namespace dicomviewer::decoderprocess
