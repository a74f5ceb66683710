/*
 * Runs a list of conversions on several threads while tasks that touch the same file keep their
 * list order. OrderingConstraints works out which earlier tasks each one waits for; Scheduler
 * counts these down and puts a task in ready_ when its count reaches zero. RunInParallel starts
 * loops of Work, each of which takes a task with Next, reserves memory, converts the file and
 * reports to Finish, which wakes waiting threads. The loops share the counts and sets under
 * mutex_; Summary reads without it, so it belongs after the loops have ended.
 */
#include "ParallelRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <set>

#include "BatchRun.h"
#include "ConversionCost.h"
#include "Interruption.h"
#include "SameFileKey.h"
#include "Utf16.h"
#include "WorkerPool.h"

namespace zandrel::cli {

namespace {

// Hands out tasks whose constraints are met, lowest index first, and collects outcomes.
class Scheduler {
public:
    Scheduler(const std::vector<ConversionTask>& tasks, bool keepGoing, MemoryBudget& budget,
              Console& console)
        : tasks_(tasks), keepGoing_(keepGoing), budget_(budget), console_(console) {
        const auto constraints = OrderingConstraints(tasks);
        waitingOn_.resize(tasks.size());
        dependents_.resize(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            waitingOn_[i] = int(constraints[i].size());
            for (int before : constraints[i]) dependents_[before].push_back(int(i));
            if (constraints[i].empty()) ready_.insert(int(i));
        }
    }

    // A task waits for room in the memory budget, and does not start if the run stopped
    // meanwhile.
    void Work() {
        while (const std::optional<int> task = Next()) {
            const ConversionTask& next = tasks_[*task];
            // The wait for room happens without mutex_, so other threads can still finish their
            // tasks. The reservation stays in scope until the end of the pass, after Finish.
            const MemoryReservation room(budget_,
                                         EstimateConversionBytes(next.source, next.destination));
            // A task given up here counts as neither converted nor failed.
            if (Stopping()) return;
            console_.FileStarts(next.source);
            Finish(*task, ConvertTask(next, console_));
        }
    }

    RunSummary Summary() const { return summary_; }

private:
    bool Stopping() {
        const std::lock_guard lock(mutex_);
        return StoppingLocked();
    }

    // Needs mutex_ held, since it may write summary_. Once seen, an interruption stays recorded.
    bool StoppingLocked() {
        if (Interrupted()) summary_.interrupted = true;
        return stopped_ || summary_.interrupted;
    }

    std::optional<int> Next() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (StoppingLocked()) return std::nullopt;
            if (!ready_.empty()) {
                const int task = *ready_.begin();
                ready_.erase(ready_.begin());
                return task;
            }
            // An empty ready_ is not the end: a running task may still release others, so a thread
            // waits until all have finished.
            if (finished_ == tasks_.size()) return std::nullopt;
            // A signal cannot wake the condition, so look at the flag now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    void Finish(int task, const std::optional<std::string>& error) {
        const std::lock_guard lock(mutex_);
        ++finished_;
        // Dependents are released after a failure too, so with keepGoing_ they still run.
        for (int later : dependents_[task])
            if (--waitingOn_[later] == 0) ready_.insert(later);
        if (!error) {
            ++summary_.converted;
            console_.FileConverted(summary_.converted, int(tasks_.size()), tasks_[task].source);
        } else {
            ++summary_.failed;
            // Without keepGoing_ only the first failure is printed, as stopped_ is set just after
            // it; files already under way that fail later still add to the count.
            if (keepGoing_)
                console_.Failure(ToUtf8(tasks_[task].source) + ": " + *error);
            else if (!stopped_)
                console_.Failure(*error);
            stopped_ = stopped_ || !keepGoing_;
        }
        changed_.notify_all();
    }

    const std::vector<ConversionTask>& tasks_;
    const bool keepGoing_;
    MemoryBudget& budget_;
    Console& console_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> waitingOn_;
    std::vector<std::vector<int>> dependents_;
    std::set<int> ready_;
    std::size_t finished_ = 0;
    bool stopped_ = false;
    RunSummary summary_;
};

}  // namespace

// Entry i lists the earlier tasks that task i waits for: the last writer of its source, the last
// writer of its destination and those reading that destination since. For a to b, b to c, d to b,
// task 1 waits for 0, and task 2 for 0 and 1. Indices only point backwards, so no cycle can form.
std::vector<std::vector<int>> OrderingConstraints(const std::vector<ConversionTask>& tasks) {
    std::map<std::u16string, int> lastWriter;
    std::map<std::u16string, std::vector<int>> readersSinceWrite;
    std::vector<std::vector<int>> constraints(tasks.size());
    for (int i = 0; i < int(tasks.size()); ++i) {
        const std::u16string source = SameFileKey(tasks[i].source);
        const std::u16string destination = SameFileKey(tasks[i].destination);
        std::set<int> before;
        if (auto it = lastWriter.find(source); it != lastWriter.end()) before.insert(it->second);
        if (auto it = lastWriter.find(destination); it != lastWriter.end())
            before.insert(it->second);
        for (int reader : readersSinceWrite[destination]) before.insert(reader);
        before.erase(i);
        constraints[i].assign(before.begin(), before.end());
        // The read is recorded before the clear: a task that writes onto its own source then
        // counts as its writer alone.
        readersSinceWrite[source].push_back(i);
        lastWriter[destination] = i;
        readersSinceWrite[destination].clear();
    }
    return constraints;
}

RunSummary RunInParallel(const std::vector<ConversionTask>& tasks, int jobs, bool keepGoing,
                         std::uint64_t memoryBudget, Console& console) {
    MemoryBudget budget(memoryBudget);
    Scheduler scheduler(tasks, keepGoing, budget, console);
    // Each item takes files until none is left; the threads the files leave free compress
    // their parts. A file may wait for room in the budget or for an earlier file, so no
    // thread takes one up while it waits for work of its own.
    const auto loops = unsigned(std::clamp<std::size_t>(tasks.size(), 1, std::size_t(jobs)));
    SharedWorkers().RunItems(
        loops, [&](unsigned) { scheduler.Work(); }, WorkerPool::Items::MayBlock);
    return scheduler.Summary();
}

}  // namespace zandrel::cli
