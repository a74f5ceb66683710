#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConversionTask.h"
#include "MemoryBudget.h"
#include "RunHost.h"
#include "RunSummary.h"

namespace zandrel {

// For each task, the earlier tasks it must wait for so that the outcome equals converting
// them one after another: those writing the same destination, writing its source, or
// reading its destination.
std::vector<std::vector<int>> OrderingConstraints(const std::vector<ConversionTask>& tasks);

// Converts the tasks on several threads, printing a progress line per converted file.
// Without keepGoing the first failure is printed and no new task starts; with it every
// task runs and each failure is printed as "FILE: message". Ctrl-C stops new tasks. Files in
// flight together hold at most memoryBudget bytes by their estimated cost (MemoryBudget).
RunSummary RunInParallel(const std::vector<ConversionTask>& tasks, int jobs, bool keepGoing,
                         std::uint64_t memoryBudget, RunHost& host);

}  // namespace zandrel
