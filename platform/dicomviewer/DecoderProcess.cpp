#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/DecoderChannel.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dicomviewer::decoderprocess {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> limitMs{2000};
std::atomic<bool> helpers{true};
constexpr size_t kIdleHelpers = 8;
// No answer holds more than this: the largest frame the viewer takes, in 32-bit values.
constexpr uint64_t kMaxAnswerBytes = uint64_t(1) << 30;
// The pages of a larger answer are given back once it is read; smaller ones are reused.
constexpr uint64_t kKeptAnswerBytes = uint64_t(16) << 20;

// A helper, its socket, and the buffer it writes decoded frames into: made, sized and sealed
// here, mapped here for reading only, so a helper can neither shrink it under us nor make us
// read beyond it, and our mapping outlives a helper that is killed.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    int buffer = -1;
    const uint8_t* map = nullptr;
    size_t capacity = 0;
    bool bufferSent = false;
    unsigned program = 0;  // which helper program it runs
};

std::atomic<int> running{0};  // helpers started and not yet ended
std::mutex poolMutex;
std::vector<Helper> idle;
std::string otherProgram;  // guarded by poolMutex
unsigned programs = 0;     // guarded by poolMutex: how often the program was put in place

void end(Helper& h) {
    if (h.fd >= 0) --running;
    if (h.pid > 0) {
        ::kill(h.pid, SIGKILL);
        int status = 0;
        while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    if (h.fd >= 0) ::close(h.fd);
    if (h.map) ::munmap(const_cast<uint8_t*>(h.map), h.capacity);
    if (h.buffer >= 0) ::close(h.buffer);
    h = Helper{};
}

// Gives the helper a buffer of at least `bytes`; it goes along with the next request.
bool makeBuffer(Helper& h, uint64_t bytes, QString* error) {
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const size_t size = size_t((bytes + page - 1) / page * page);
    const int fd = ::memfd_create("framedecoder", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    void* map = MAP_FAILED;
    if (fd >= 0 && ::ftruncate(fd, off_t(size)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        if (error) *error = QStringLiteral("无法为解码进程分配内存：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (h.map) ::munmap(const_cast<uint8_t*>(h.map), h.capacity);
    if (h.buffer >= 0) ::close(h.buffer);
    h.buffer = fd;
    h.map = static_cast<const uint8_t*>(map);
    h.capacity = size;
    h.bufferSent = false;
    return true;
}

bool spawn(Helper& h, QString* error) {
    unsigned generation = 0;
    {
        std::lock_guard lock(poolMutex);
        generation = programs;
    }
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
    h.program = generation;
    ++running;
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
        if (idle.size() < kIdleHelpers && h.program == programs) {
            idle.push_back(h);
            h = Helper{};
            return;
        }
    }
    end(h);
}

// Sends n bytes, the descriptor `attach` (when not -1) with the first of them.
bool sendAll(int fd, const void* data, size_t n, int attach = -1) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0 && attach >= 0) {
        iovec io{const_cast<char*>(p), n};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &attach, sizeof(int));
        const ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= size_t(sent);
        attach = -1;
    }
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

// Reads n bytes, waiting no longer than the deadline (an answer already there is read even
// after it: one asked for ahead may wait while its thread draws).
Read readAll(int fd, void* data, size_t n, Clock::time_point deadline) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const auto left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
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

// Blocking writes on the helper's side.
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

void fail(QString* error, const QString& why) {
    if (error) *error = why;
}

}  // namespace

bool enabled() { return helpers; }

void setEnabled(bool on) { helpers = on; }

std::chrono::milliseconds timeLimit() { return std::chrono::milliseconds(limitMs.load()); }

void setTimeLimit(std::chrono::milliseconds limit) { limitMs = std::max<long long>(1, limit.count()); }

void setProgram(const std::string& path) {
    std::vector<Helper> ending;
    {
        std::lock_guard lock(poolMutex);
        otherProgram = path;
        ++programs;
        ending.swap(idle);
    }
    for (Helper& h : ending) end(h);
}

std::string program() {
    {
        std::lock_guard lock(poolMutex);
        if (!otherProgram.empty()) return otherProgram;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "framedecoder";
        if (fs::exists(beside, ec)) return beside.string();
    }
    return FRAME_DECODER_PROGRAM;
}

namespace {

// Asks the helper for a frame, giving it a buffer of at least `answerBytes` first if need be.
bool request(Helper& h, const std::string& path, int frame, uint64_t answerBytes, QString* error) {
    const uint32_t length = uint32_t(path.size());
    const int32_t index = frame;
    std::vector<char> message(sizeof length + path.size() + sizeof index);
    std::memcpy(message.data(), &length, sizeof length);
    std::memcpy(message.data() + sizeof length, path.data(), path.size());
    std::memcpy(message.data() + sizeof length + path.size(), &index, sizeof index);
    if (h.capacity < answerBytes && !makeBuffer(h, answerBytes, error)) return false;
    if (!sendAll(h.fd, message.data(), message.size(), h.bufferSent ? -1 : h.buffer)) return false;
    h.bufferSent = true;
    return true;
}

// The helper's answer to the request it was sent, read before the deadline and checked. A
// helper that broke, lied or was late is ended (h.pid then is -1); one that answered, with a
// frame or a refusal, can take another request.
std::shared_ptr<const Frame> collect(Helper& h, Clock::time_point deadline, QString* error) {
    auto broken = [&](Read r) -> std::shared_ptr<const Frame> {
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
        fail(error, QString::fromStdString(why));
        return nullptr;
    }
    FrameHead head{};
    if (Read r = readAll(h.fd, &head, sizeof head, deadline); r != Read::Ok) return broken(r);
    // Exactly one kind of values, as many as the frame has pixels, all inside our buffer.
    const uint64_t pixels = uint64_t(std::max(head.width, 0)) * uint64_t(std::max(head.height, 0));
    const bool shapeOk = head.width > 0 && head.height > 0 && pixels <= kMaxAnswerBytes / 4 &&
                         (head.color ? head.rgb == pixels * 3 && head.mono == 0 && head.wide == 0
                                     : head.rgb == 0 && ((head.mono == pixels && head.wide == 0) ||
                                                         (head.wide == pixels && head.mono == 0)));
    if (!shapeOk || head.mono * 2 + head.wide * 4 + head.rgb > h.capacity) {
        end(h);
        fail(error, QStringLiteral("解码进程的回答无效"));
        return nullptr;
    }
    auto out = std::make_shared<Frame>();
    out->width = head.width;
    out->height = head.height;
    out->color = head.color != 0;
    out->isSigned = head.isSigned != 0;
    out->slope = head.slope;
    out->intercept = head.intercept;
    const auto* mono = reinterpret_cast<const uint16_t*>(h.map);
    const auto* wide = reinterpret_cast<const int32_t*>(h.map);
    out->mono.assign(mono, mono + head.mono);
    out->wide.assign(wide, wide + head.wide);
    out->rgb.assign(h.map, h.map + head.rgb);
    if (out->bytes() > kKeptAnswerBytes)
        ::fallocate(h.buffer, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(h.capacity));
    return out;
}

// A request a thread sent ahead, for the frame it decodes next: its helper decodes that one
// while the thread goes on with the frame before.
struct Ahead {
    Helper helper;
    std::string path;
    int frame = -1;
    uint64_t answerBytes = 0;
    Clock::time_point deadline;

    // Waits for the answer (no longer than the helper may take) and lets it go.
    void drop() {
        if (helper.pid <= 0) return;
        collect(helper, deadline, nullptr);
        if (helper.pid > 0) give(helper);
        *this = Ahead{};
    }
    ~Ahead() { drop(); }
};

Ahead& ahead() {
    thread_local Ahead a;
    return a;
}

}  // namespace

std::shared_ptr<const Frame> decode(const std::string& path, int frame, uint64_t answerBytes, QString* error) {
    return decode(path, frame, -1, answerBytes, error);
}

void prepare(const std::string& path, int frame, uint64_t answerBytes, int helpers) {
    Ahead& sent = ahead();
    if (running >= helpers || sent.helper.pid > 0 || answerBytes == 0 || answerBytes > kMaxAnswerBytes) return;
    Helper h;
    if (!spawn(h, nullptr)) return;
    // It opens the file and decodes a frame once, so the first it is asked for finds its
    // memory in place.
    if (!request(h, path, frame, answerBytes, nullptr)) {
        end(h);
        return;
    }
    sent.helper = h;
    sent.path = path;
    sent.frame = frame;
    sent.answerBytes = answerBytes;
    sent.deadline = Clock::now() + timeLimit();
}

std::shared_ptr<const Frame> decode(const std::string& path, int frame, int next, uint64_t answerBytes,
                                    QString* error) {
    if (answerBytes == 0 || answerBytes > kMaxAnswerBytes) {
        fail(error, QStringLiteral("图像太大，无法解码"));
        return nullptr;
    }
    Helper h;
    Clock::time_point deadline;
    Ahead& sent = ahead();
    if (sent.helper.pid > 0 && sent.frame == frame && sent.path == path && sent.answerBytes == answerBytes) {
        h = sent.helper;
        deadline = sent.deadline;
        sent.helper = Helper{};
        sent = Ahead{};
    } else {
        sent.drop();
        if (!take(h, error)) return nullptr;
        if (!request(h, path, frame, answerBytes, error)) {
            // An idle helper that has gone away: once more with a new one.
            end(h);
            if (!spawn(h, error)) return nullptr;
            if (!request(h, path, frame, answerBytes, error)) {
                end(h);
                fail(error, QStringLiteral("解码进程没有响应"));
                return nullptr;
            }
        }
        deadline = Clock::now() + timeLimit();
    }
    auto out = collect(h, deadline, error);
    if (h.pid <= 0) return out;
    if (next >= 0 && out) {
        if (!request(h, path, next, answerBytes, nullptr)) {
            end(h);
            return out;
        }
        sent.helper = h;
        sent.path = path;
        sent.frame = next;
        sent.answerBytes = answerBytes;
        sent.deadline = Clock::now() + timeLimit();
        return out;
    }
    give(h);
    return out;
}

HelperChannel::~HelperChannel() {
    if (buffer_) ::munmap(buffer_, capacity_);
}

bool HelperChannel::read(void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        iovec io{p, n};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(in_, &msg, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                take(fd);
            }
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

void HelperChannel::take(int fd) {
    if (buffer_) ::munmap(buffer_, capacity_);
    buffer_ = nullptr;
    capacity_ = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            buffer_ = static_cast<uint8_t*>(map);
            capacity_ = size_t(st.st_size);
        }
    }
    ::close(fd);
}

bool HelperChannel::next(std::string& path, int32_t& frame) {
    uint32_t length = 0;
    if (!read(&length, sizeof length) || length > 65536) return false;
    path.assign(length, '\0');
    return read(path.data(), length) && read(&frame, sizeof frame);
}

bool HelperChannel::answer(const FrameHead& head) {
    // One write, so the viewer wakes once.
    char message[1 + sizeof head];
    message[0] = 1;
    std::memcpy(message + 1, &head, sizeof head);
    return writePlain(out_, message, sizeof message);
}

bool HelperChannel::refuse(const std::string& why) {
    const std::string text = why.substr(0, 4096);
    const uint8_t ok = 0;
    const uint32_t size = uint32_t(text.size());
    return writePlain(out_, &ok, 1) && writePlain(out_, &size, sizeof size) && writePlain(out_, text.data(), size);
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
    // Each frame's buffers are made again for the next one: freed memory stays with the
    // helper instead of going back to the system and faulting in again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    HelperChannel channel;
    std::string path;
    int32_t frame = 0;
    while (channel.next(path, frame)) {
        QString why;
        FrameHead head{};
        bool decoded = false;
        try {
            decoded = channel.buffer() && decoder(path, frame, channel.buffer(), channel.capacity(), head, &why);
        } catch (...) {
            decoded = false;
            why.clear();
        }
        if (decoded ? !channel.answer(head)
                    : !channel.refuse((why.isEmpty() ? QStringLiteral("帧解码失败") : why).toStdString()))
            return 0;
    }
    return 0;
}

bool putFrame(const Frame& f, uint8_t* values, size_t capacity, FrameHead& head) {
    if (!f.valid()) return false;
    // One kind of values goes back: RGB, the derived values, or the stored words.
    const bool wide = !f.color && f.isWide();
    const uint64_t mono = f.color || wide ? 0 : f.mono.size();
    const uint64_t wideCount = wide ? f.wide.size() : 0;
    const uint64_t rgb = f.color ? f.rgb.size() : 0;
    const uint64_t bytes = mono * 2 + wideCount * 4 + rgb;
    if (bytes > capacity) return false;
    if (rgb) std::memcpy(values, f.rgb.data(), bytes);
    if (wide) std::memcpy(values, f.wide.data(), bytes);
    if (mono) std::memcpy(values, f.mono.data(), bytes);
    head = FrameHead{f.width, f.height, uint8_t(f.color), uint8_t(f.isSigned), f.slope, f.intercept, mono, wideCount, rgb};
    return true;
}

}  // namespace dicomviewer::decoderprocess
