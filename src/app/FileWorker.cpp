#include "FileWorker.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Holds back the window thread's timer events while it lives. Only the event dispatchers of
// Unix honour X11ExcludeTimers; Windows' delivers timers regardless. A timer whose event is
// held back stays due: Windows ticks it again and Qt posts a zero timer again, so it fires after
// the file instead of during it.
class TimerHold : public QObject {
public:
    TimerHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

}  // namespace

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
    if (done.wait_for(kMessagePollInterval) != std::future_status::ready) {
        const TimerHold timersWait;
        do {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::X11ExcludeTimers);
        } while (done.wait_for(kMessagePollInterval) != std::future_status::ready);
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
