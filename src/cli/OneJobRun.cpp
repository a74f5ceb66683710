#include "OneJobRun.h"

#include "BatchRun.h"
#include "Interruption.h"

namespace zandrel::cli {

RunSummary RunOneJob(const std::vector<ConversionTask>& tasks, Console& console) {
    RunSummary summary;
    for (const ConversionTask& task : tasks) {
        if (const std::optional<std::string> failure = ConvertTask(task, console)) {
            console.Line(*failure);
            ++summary.failed;
            return summary;
        }
        ++summary.converted;
        console.Progress(ProgressCaption(summary.converted, int(tasks.size()), task.source));
        if (Interrupted()) {
            summary.interrupted = true;
            return summary;
        }
    }
    return summary;
}

}  // namespace zandrel::cli
