/*
 * Decides which conversion a thread may start next and keeps the run's totals. Callers take an
 * index from Next, convert that task and pass the outcome to Finish, which releases the tasks
 * waiting for it. The counts, the ready set and the summary are shared under mutex_ once threads
 * are running.
 */
#include "TaskScheduler.h"

#include <chrono>

#include "Interruption.h"
#include "Utf16.h"

namespace zandrel::cli {

// constraints needs an entry for each task, holding valid task indices. It is turned round here:
// waitingOn_ keeps how many tasks are awaited, dependents_ whom to release.
TaskScheduler::TaskScheduler(const std::vector<ConversionTask>& tasks,
                             const std::vector<std::vector<int>>& constraints, bool keepGoing,
                             Console& console)
    : tasks_(tasks), keepGoing_(keepGoing), console_(console) {
    waitingOn_.resize(tasks.size());
    dependents_.resize(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        waitingOn_[i] = int(constraints[i].size());
        for (int before : constraints[i]) dependents_[before].push_back(int(i));
        if (constraints[i].empty()) ready_.insert(int(i));
    }
}

bool TaskScheduler::Stopping() {
    const std::lock_guard lock(mutex_);
    return StoppingLocked();
}

bool TaskScheduler::StoppingLocked() {
    if (Interrupted()) summary_.interrupted = true;
    return stopped_ || summary_.interrupted;
}

std::optional<int> TaskScheduler::Next() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (StoppingLocked()) return std::nullopt;
        if (!ready_.empty()) {
            const int task = *ready_.begin();
            ready_.erase(ready_.begin());
            ++handedOut_;
            return task;
        }
        // Once every task is handed out none can become ready, so a thread leaves without waiting
        // for those still running.
        if (handedOut_ == tasks_.size()) return std::nullopt;
        // A signal cannot wake the condition, so look at the flag now and then.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void TaskScheduler::Finish(int task, const std::optional<std::string>& error) {
    const std::lock_guard lock(mutex_);
    for (int later : dependents_[task])
        if (--waitingOn_[later] == 0) ready_.insert(later);
    if (!error) {
        ++summary_.converted;
        console_.FileConverted(summary_.converted, int(tasks_.size()), tasks_[task].source);
    } else {
        ++summary_.failed;
        if (keepGoing_)
            console_.Failure(ToUtf8(tasks_[task].source) + ": " + *error);
        else if (!stopped_)
            console_.Failure(*error);
        stopped_ = stopped_ || !keepGoing_;
    }
    // One finish may release several tasks, so all waiting threads look again.
    changed_.notify_all();
}

}  // namespace zandrel::cli
