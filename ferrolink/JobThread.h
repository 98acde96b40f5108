// A thread of its own that runs one job at a time: the caller starts a job, goes on with its own
// work, and waits for the job's result when it needs it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace ferrolink {

class JobThread {
public:
    JobThread() = default;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // Runs job on the thread (made at the first job), once the previous job is done.
    void start(std::function<int()> job)
    {
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [this] { return !job_; });
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            job_ = std::move(job);
        }
        wake_.notify_one();
    }

    // Waits for the job started last; its result.
    int wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !job_; });
        return result_;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ || stopping_; });
            if (!job_) return;
            auto job = job_;
            lock.unlock();
            const int result = job();
            lock.lock();
            result_ = result;
            job_ = nullptr;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<int()> job_;
    int result_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ferrolink
