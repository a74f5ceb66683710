#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConversionTask.h"
#include "RunHost.h"
#include "RunSummary.h"

namespace zandrel {

// Hands out the tasks of a parallel run whose constraints are met, lowest index first, and
// collects their outcomes, reporting each to the host as it comes.
class TaskScheduler {
public:
    // constraints[i]: the earlier tasks task i must wait for.
    TaskScheduler(const std::vector<ConversionTask>& tasks,
                  const std::vector<std::vector<int>>& constraints, bool keepGoing, RunHost& host);

    // The next task, once one is ready; nothing when the run stops or every task has been
    // handed out, even while some are still under way: the thread asking is then free for
    // other work, such as compressing the parts of those files.
    std::optional<int> Next();
    void Finish(int task, const std::optional<std::string>& error);
    // Whether no further task should start: after a failure without keepGoing, or when the host
    // asks the run to stop (Ctrl-C).
    bool Stopping();
    RunSummary Summary() const { return summary_; }

private:
    bool StoppingLocked();

    const std::vector<ConversionTask>& tasks_;
    const bool keepGoing_;
    RunHost& host_;
    std::mutex mutex_;        // guards the state below; never held while the host is told anything
    std::mutex reportMutex_;  // keeps the reports in the order of the outcomes
    std::condition_variable changed_;
    std::vector<int> waitingOn_;
    std::vector<std::vector<int>> dependents_;
    std::set<int> ready_;
    std::size_t handedOut_ = 0;
    bool stopped_ = false;
    RunSummary summary_;
};

}  // namespace zandrel
