#pragma once

#include <cstdint>
#include <vector>

#include "ConversionTask.h"
#include "RunHost.h"
#include "RunSummary.h"

namespace zandrel {

// Converts the tasks one after another, as the window's run converts its list: a progress line
// after each file, and the first failure printed and ending the run. Ctrl-C ends it once the
// file under way is written. As in the window's run, the next files are read ahead on the
// worker pool within memoryBudget bytes.
RunSummary RunOneJob(const std::vector<ConversionTask>& tasks, std::uint64_t memoryBudget,
                     RunHost& host);

}  // namespace zandrel
