#include "FileWorker.h"

#include <QCoreApplication>

FileWorker::FileWorker() : thread_([this] { ServeJobs(); }) {}

FileWorker::~FileWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobQueued_.notify_one();
    thread_.join();
}

std::future<void> FileWorker::Queue(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    jobQueued_.notify_one();
    return done;
}

// Waiting first lets a quick file end without any message being looked at.
void FileWorker::Run(std::function<void()> job) {
    std::future<void> done = Queue(std::move(job));
    while (done.wait_for(kMessagePollInterval) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::X11ExcludeTimers);
    }
    done.get();
}

void FileWorker::ServeJobs() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            jobQueued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            task = std::move(jobs_.front());
            jobs_.pop_front();
        }
        task();
    }
}
