#pragma once

#include <vector>

#include "Console.h"
#include "ConversionTask.h"

namespace zandrel::cli {

// Converts the tasks one after another, as the window's run converts its list: a progress line
// after each file, and the first failure printed and ending the run. Ctrl-C ends it once the
// file under way is written.
RunSummary RunOneJob(const std::vector<ConversionTask>& tasks, Console& console);

}  // namespace zandrel::cli
