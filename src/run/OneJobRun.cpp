/*
 * Converts a list in order while files behind the current one are converted into memory on the
 * worker pool. Each pass claims its own file before reading ahead, then writes it and reports; a
 * failure or a stop request ends the loop.
 */
#include "OneJobRun.h"

#include <memory>

#include "BatchRun.h"
#include "ReadAhead.h"
#include "WorkerPool.h"

namespace zandrel {

namespace {

UpcomingFile Upcoming(const std::vector<ConversionTask>& tasks, int index) {
    return {index, tasks[index].source, tasks[index].destination};
}

}  // namespace

RunSummary RunOneJob(const std::vector<ConversionTask>& tasks, std::uint64_t memoryBudget,
                     RunHost& host) {
    // Every return destroys this, which cancels reads not started and waits for those under way.
    PictureReadAhead readAhead(SharedWorkers(), std::make_shared<MemoryBudget>(memoryBudget));
    RunSummary summary;
    for (int index = 0; index < int(tasks.size()); ++index) {
        const ConversionTask& task = tasks[index];
        // With ten tasks and a depth of 4, the pass for index 7 offers only 8 and 9 for reading
        // ahead.
        std::shared_ptr<PendingRead> read =
            readAhead.BeginPass(Upcoming(tasks, index),
                                FilesAfter(index, int(tasks.size()), readAhead.Depth(),
                                           [&tasks](int next) { return Upcoming(tasks, next); }));
        host.FileStarts(task.source);
        if (const std::optional<std::string> failure = ConvertTask(task, *read, host)) {
            host.Failure(*failure);
            ++summary.failed;
            return summary;
        }
        read.reset();
        ++summary.converted;
        host.FileConverted(summary.converted, int(tasks.size()), task.source);
        if (host.StopRequested()) {
            summary.interrupted = true;
            return summary;
        }
    }
    return summary;
}

}  // namespace zandrel
