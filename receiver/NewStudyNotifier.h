// Sends WM_NEW_STUDY to the main program on a thread of its own, so that a main window that is
// slow or never answers does not hold up receiving.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <QString>

class NewStudyNotifier {
public:
    NewStudyNotifier();
    // Finishes the message under way; messages still queued are dropped.
    ~NewStudyNotifier();
    NewStudyNotifier(const NewStudyNotifier&) = delete;
    NewStudyNotifier& operator=(const NewStudyNotifier&) = delete;

    // Queues WM_NEW_STUDY (wParam patientUid) for the window titled windowTitle; returns at once.
    // Messages go out one at a time, in the order queued.
    void post(const QString& windowTitle, qint64 patientUid);
    // Returns when every message queued so far has been sent or given up.
    void waitUntilSent();

private:
    struct Message {
        QString windowTitle;
        qint64 patientUid;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> queue_;
    bool sending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
