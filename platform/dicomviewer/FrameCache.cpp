#include "dicomviewer/FrameCache.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <malloc.h>

namespace dicomviewer {

FrameCache::FrameCache(std::shared_ptr<const FrameSource> source, Limits limits)
    : source_(std::move(source)), limits_(limits), count_(source_ ? source_->count() : 0) {
    // Frames are made in the decoding threads and freed in others: with an arena per thread
    // glibc keeps such blocks apart in each and the process grows far beyond the window.
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 2); });
    limits_.frames = std::max(1, limits_.frames);
    limits_.threads = std::max(1, limits_.threads);
    const int threads = std::min(limits_.threads, std::max(1, count_));
    for (int i = 0; i < threads; ++i) workers_.emplace_back(&FrameCache::run, this);
}

FrameCache::~FrameCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (auto& t : workers_) t.join();
}

int FrameCache::defaultThreads() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 2, 2, 6);
}

int FrameCache::distance(int a, int b, int count) {
    const int d = std::abs(a - b);
    return count > 0 ? std::min(d, count - d) : d;
}

void FrameCache::setCurrent(int current, int direction, int span, bool decodeAhead) {
    if (count_ == 0) return;
    {
        std::lock_guard lock(mutex_);
        started_ = started_ || decodeAhead;
        current_ = std::clamp(current, 0, count_ - 1);
        direction_ = direction < 0 ? -1 : 1;
        span_ = std::clamp(span, 1, limits_.frames);
    }
    work_.notify_all();
}

int FrameCache::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::vector<int> FrameCache::wanted() const {
    // The frames shown, then ahead in the stepping direction, with a quarter of the window
    // kept behind for stepping back.
    std::vector<int> out;
    const int limit = std::min(limits_.frames, count_);
    const int behind = span_ >= limit ? 0 : std::min(limits_.frames / 4, limit - span_);
    auto add = [&](int k) {
        const int i = ((k % count_) + count_) % count_;
        if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    };
    for (int k = 0; k < span_ && int(out.size()) < limit; ++k) add(current_ + k);
    if (direction_ > 0) {
        for (int k = span_; int(out.size()) < limit - behind; ++k) add(current_ + k);
        for (int k = 1; int(out.size()) < limit; ++k) add(current_ - k);
    } else {
        for (int k = 1; int(out.size()) < limit - behind; ++k) add(current_ - k);
        for (int k = span_; int(out.size()) < limit; ++k) add(current_ + k);
    }
    return out;
}

void FrameCache::run() {
    std::unique_lock lock(mutex_);
    // Helpers for the frames to come start while the first one is decoded.
    const int at = current_;
    lock.unlock();
    source_->prepare(at, std::min(limits_.threads, std::max(1, count_)) + 1);
    lock.lock();
    // The frame this thread took on with the one before: it may be decoding already.
    int carried = -1;
    auto unclaimed = [&] {
        for (int i : wanted())
            if (!frames_.count(i) && !inFlight_.count(i) && !failed_.count(i)) return i;
        return -1;
    };
    for (;;) {
        int next = carried;
        if (next < 0) {
            work_.wait(lock, [&] {
                if (stop_) return true;
                if (!started_) return false;
                next = unclaimed();
                return next >= 0;
            });
            if (stop_) return;
            inFlight_.insert(next);
        }
        // The one after, taken on now, so its decoding can start while this one is drawn.
        carried = stop_ || !source_->startsNext(next) ? -1 : unclaimed();
        if (carried >= 0) inFlight_.insert(carried);
        lock.unlock();
        QString why;
        auto frame = source_->decodeBefore(next, carried, &why);
        lock.lock();
        inFlight_.erase(next);
        const bool decoded = frame != nullptr;
        if (decoded) store(next, std::move(frame));
        else failed_[next] = why;
        done_.notify_all();
        if (ready_ && (!decoded || frames_.count(next))) {
            const auto ready = ready_;
            lock.unlock();
            ready(next);
            lock.lock();
        }
        if (stop_ && carried >= 0) {
            inFlight_.erase(carried);
            return;
        }
    }
}

void FrameCache::store(int index, std::shared_ptr<const Frame> frame) {
    const std::vector<int> want = wanted();
    if (std::find(want.begin(), want.end(), index) == want.end()) return;
    frames_[index] = std::move(frame);
    while (int(frames_.size()) > limits_.frames) {
        // Drop the one the window wants least: not wanted, then the furthest away.
        auto worst = frames_.end();
        int worstRank = -1;
        for (auto it = frames_.begin(); it != frames_.end(); ++it) {
            const auto w = std::find(want.begin(), want.end(), it->first);
            const int rank = w == want.end() ? count_ + distance(it->first, current_, count_)
                                             : distance(it->first, current_, count_);
            if (rank > worstRank) {
                worstRank = rank;
                worst = it;
            }
        }
        frames_.erase(worst);
    }
}

std::shared_ptr<const Frame> FrameCache::frame(int index) const {
    std::lock_guard lock(mutex_);
    const auto it = frames_.find(index);
    return it == frames_.end() ? nullptr : it->second;
}

std::shared_ptr<const Frame> FrameCache::waitFrame(int index, QString* error) {
    if (index < 0 || index >= count_) {
        if (error) *error = QStringLiteral("帧号超出范围");
        return nullptr;
    }
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, limits_.wait, [&] { return !inFlight_.count(index); })) {
        if (error) *error = QStringLiteral("等待解码超时");
        return nullptr;
    }
    if (const auto it = frames_.find(index); it != frames_.end()) return it->second;
    inFlight_.insert(index);
    lock.unlock();
    QString why;
    auto frame = source_->decode(index, &why);
    lock.lock();
    inFlight_.erase(index);
    if (frame) {
        store(index, frame);
        failed_.erase(index);
    } else {
        failed_[index] = why;
    }
    done_.notify_all();
    if (error) *error = why;
    return frame;
}

bool FrameCache::failed(int index) const {
    std::lock_guard lock(mutex_);
    return failed_.count(index) != 0;
}

QString FrameCache::failure(int index) const {
    std::lock_guard lock(mutex_);
    const auto it = failed_.find(index);
    return it == failed_.end() ? QString() : it->second;
}

void FrameCache::setReadyCallback(std::function<void(int)> ready) {
    std::lock_guard lock(mutex_);
    ready_ = std::move(ready);
}

std::vector<int> FrameCache::decoded() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [index, frame] : frames_) out.push_back(index);
    return out;
}

bool FrameCache::idle() const {
    std::lock_guard lock(mutex_);
    if (!inFlight_.empty()) return false;
    if (!started_) return true;
    for (int i : wanted())
        if (!frames_.count(i) && !failed_.count(i)) return false;
    return true;
}

}  // namespace dicomviewer
