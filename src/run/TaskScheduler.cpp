#include "TaskScheduler.h"

#include <chrono>

#include "Utf16.h"

namespace zandrel {

TaskScheduler::TaskScheduler(const std::vector<ConversionTask>& tasks,
                             const std::vector<std::vector<int>>& constraints, bool keepGoing,
                             RunHost& host)
    : tasks_(tasks), keepGoing_(keepGoing), host_(host) {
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
    if (host_.StopRequested()) summary_.interrupted = true;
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
        if (handedOut_ == tasks_.size()) return std::nullopt;
        // A signal cannot wake the condition, so look at the flag now and then.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

// The outcome is counted under the lock and reported after it, so that no thread waits for the
// next task while standard error is written. Reports go out one at a time, in the order their
// outcomes were counted: the lock of the reports is taken before the state's is let go.
void TaskScheduler::Finish(int task, const std::optional<std::string>& error) {
    std::unique_lock state(mutex_);
    for (int later : dependents_[task])
        if (--waitingOn_[later] == 0) ready_.insert(later);
    const std::u16string& source = tasks_[task].source;
    std::optional<std::string> failure;
    if (!error) {
        ++summary_.converted;
    } else {
        ++summary_.failed;
        if (keepGoing_)
            failure = ToUtf8(source) + ": " + *error;
        else if (!stopped_)
            failure = *error;
        stopped_ = stopped_ || !keepGoing_;
    }
    const int converted = summary_.converted;
    changed_.notify_all();
    const std::lock_guard inOrder(reportMutex_);
    state.unlock();
    if (!error)
        host_.FileConverted(converted, int(tasks_.size()), source);
    else if (failure)
        host_.Failure(*failure);
}

}  // namespace zandrel
