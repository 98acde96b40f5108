// Decoded frames of a run in a bounded window around the current frame: a small pool of
// threads decodes ahead in the stepping direction, the frames furthest from the current one
// are dropped, and asking for a frame never waits unless the caller says so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QString>

#include "dicomviewer/Frame.h"
#include "dicomviewer/FrameSource.h"

namespace dicomviewer {

class FrameCache {
public:
    // Decoding threads by default: all cores but two (the interface and the rest of the
    // system), from 2 to 6.
    static int defaultThreads();

    struct Limits {
        int frames = 32;   // decoded frames kept at most
        int threads = defaultThreads();  // decoding threads
        // The longest a caller waits for a frame another thread is decoding.
        std::chrono::milliseconds wait = std::chrono::seconds(3);
    };

    FrameCache(std::shared_ptr<const FrameSource> source, Limits limits);
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    int count() const { return count_; }
    const Limits& limits() const { return limits_; }

    // Moves the window to `current` (0-based). direction +1 or -1 is the stepping direction,
    // span the number of frames shown at once from current on. Decoding ahead starts with the
    // first call.
    // With decodeAhead false only the window moves, and the threads keep waiting.
    void setCurrent(int current, int direction = 1, int span = 1, bool decodeAhead = true);
    int current() const;

    // Frame `index` if it is decoded, else nullptr; never waits.
    std::shared_ptr<const Frame> frame(int index) const;
    // Frame `index`, decoded in the calling thread if no worker has it yet; nullptr when it
    // cannot be decoded or does not arrive within the wait limit (why in error).
    std::shared_ptr<const Frame> waitFrame(int index, QString* error = nullptr);
    // Whether frame `index` failed to decode.
    bool failed(int index) const;
    // Why frame `index` failed to decode; empty when it did not.
    QString failure(int index) const;

    // Called from a decoding thread after frame `index` was stored or failed.
    void setReadyCallback(std::function<void(int index)> ready);

    // The indices of the decoded frames held, in order.
    std::vector<int> decoded() const;
    // True when no decode is running or waiting.
    bool idle() const;

    // The distance between two frames of a run of `count` frames that steps round.
    static int distance(int a, int b, int count);

private:
    void run();
    // The frames the window wants, nearest first. Called with the lock held.
    std::vector<int> wanted() const;
    // Keeps a decoded frame when the window still wants it, dropping the furthest beyond the
    // limit. Called with the lock held.
    void store(int index, std::shared_ptr<const Frame> frame);

    std::shared_ptr<const FrameSource> source_;
    Limits limits_;
    int count_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    int current_ = 0;
    int direction_ = 1;
    int span_ = 1;
    std::map<int, std::shared_ptr<const Frame>> frames_;
    std::map<int, QString> failed_;
    std::set<int> inFlight_;
    bool started_ = false;  // workers wait for the first setCurrent
    bool stop_ = false;
    std::function<void(int)> ready_;
    std::vector<std::thread> workers_;
};

}  // namespace dicomviewer
