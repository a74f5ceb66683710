#include "ParallelRun.h"

#include <algorithm>
#include <map>
#include <set>

#include "BatchRun.h"
#include "ConversionCost.h"
#include "SameFileKey.h"
#include "TaskScheduler.h"
#include "WorkerPool.h"

namespace zandrel {

namespace {

// Takes files until none is left to hand out; a file waits for room in the memory budget and
// does not start if the run stopped meanwhile.
void ConvertHandedOutTasks(TaskScheduler& scheduler, const std::vector<ConversionTask>& tasks,
                           MemoryBudget& budget, RunHost& host) {
    while (const std::optional<int> task = scheduler.Next()) {
        const ConversionTask& next = tasks[*task];
        const MemoryReservation room(budget,
                                     EstimateConversionBytes(next.source, next.destination));
        if (scheduler.Stopping()) return;
        host.FileStarts(next.source);
        scheduler.Finish(*task, ConvertTask(next, host));
    }
}

}  // namespace

std::vector<std::vector<int>> OrderingConstraints(const std::vector<ConversionTask>& tasks) {
    std::map<std::u16string, int> lastWriter;
    std::map<std::u16string, std::vector<int>> readersSinceWrite;
    std::vector<std::vector<int>> constraints(tasks.size());
    for (int i = 0; i < int(tasks.size()); ++i) {
        const std::u16string source = SameFileKey(tasks[i].source);
        const std::u16string destination = SameFileKey(tasks[i].destination.path);
        std::set<int> before;
        if (auto it = lastWriter.find(source); it != lastWriter.end()) before.insert(it->second);
        if (auto it = lastWriter.find(destination); it != lastWriter.end())
            before.insert(it->second);
        for (int reader : readersSinceWrite[destination]) before.insert(reader);
        before.erase(i);
        constraints[i].assign(before.begin(), before.end());
        readersSinceWrite[source].push_back(i);
        lastWriter[destination] = i;
        readersSinceWrite[destination].clear();
    }
    return constraints;
}

RunSummary RunInParallel(const std::vector<ConversionTask>& tasks, int jobs, bool keepGoing,
                         std::uint64_t memoryBudget, RunHost& host) {
    MemoryBudget budget(memoryBudget);
    TaskScheduler scheduler(tasks, OrderingConstraints(tasks), keepGoing, host);
    // Each item takes files until none is left; the threads the files leave free compress
    // their parts. A file may wait for room in the budget or for an earlier file, so no
    // thread takes one up while it waits for work of its own.
    const auto loops = unsigned(std::clamp<std::size_t>(tasks.size(), 1, std::size_t(jobs)));
    SharedWorkers().RunItems(
        loops, [&](unsigned) { ConvertHandedOutTasks(scheduler, tasks, budget, host); },
        WorkerPool::Items::MayBlock);
    return scheduler.Summary();
}

}  // namespace zandrel
