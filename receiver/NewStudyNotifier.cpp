#include "NewStudyNotifier.h"

#include "winmsg/WindowMessages.h"

NewStudyNotifier::NewStudyNotifier() : thread_([this] { run(); }) {}

NewStudyNotifier::~NewStudyNotifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void NewStudyNotifier::post(const QString& windowTitle, qint64 patientUid) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back({windowTitle, patientUid});
    }
    changed_.notify_all();
}

void NewStudyNotifier::waitUntilSent() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !sending_; });
}

void NewStudyNotifier::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        const Message m = queue_.front();
        queue_.pop_front();
        sending_ = true;
        lock.unlock();
        // Waits at most 2 s for the window to handle it; no window, no message.
        winmsg::sendMessage(m.windowTitle, winmsg::WM_NEW_STUDY, m.patientUid, 0);
        lock.lock();
        sending_ = false;
        changed_.notify_all();
    }
    sending_ = false;
    changed_.notify_all();
}
