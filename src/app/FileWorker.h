#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// The window's one worker thread for work on files, so that the window stays painted while a
// large picture converts.
//
// Jobs run on the worker's thread one at a time, in the order they were queued. Queue() hands
// a job over and returns at once with its future; Run() queues a job and waits for it on the
// window's thread, where it handles only what keeps the window alive while it waits: painting,
// exposure, resizing, the window manager's pings and posted events. Keyboard and mouse input and
// close requests are held in the window system's queue, in order, for the next full processing
// of pending messages (the batch run's, between two files), so nothing the user does during a
// file takes effect before it has been written; timers wait for it too. An exception that a job
// raises is raised again by Run() on the window's thread, where the top-level error handler shows
// it.
//
// Other kinds of job (such as reading the next file ahead) can be queued beside the conversion
// of the current one: they share the thread and run after the jobs queued before them.
class FileWorker {
public:
    FileWorker();
    // Jobs still waiting are dropped (their futures report a broken promise); a running one
    // finishes first.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    std::future<void> Queue(std::function<void()> job);
    // Runs the job on the worker's thread and returns when it has ended, holding user input
    // meanwhile; raises what the job raised.
    void Run(std::function<void()> job);

    // How long the window's thread waits for the job before it looks at its messages again.
    static constexpr std::chrono::milliseconds kMessagePollInterval{10};

private:
    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;

    void ServeJobs();
};
