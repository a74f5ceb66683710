#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "ReadAhead.h"
#include "RunSummary.h"

namespace zandrel::cli {

struct ConversionTask {
    std::u16string source;
    std::u16string destination;
};

// A task per source: into the folder under its own name with the extension, as the window's
// run names it.
std::vector<ConversionTask> TasksFor(const std::vector<std::u16string>& sources,
                                     std::u16string_view folder, std::u16string_view extension);

// Converts one task, and in a verbose run prints the decoding notes on its source. Nothing for
// success, otherwise the failure as it is to be printed.
std::optional<std::string> ConvertTask(const ConversionTask& task, Console& console);
// The same, with the source's picture from a read-ahead.
std::optional<std::string> ConvertTask(const ConversionTask& task, PendingRead& read,
                                       Console& console);

}  // namespace zandrel::cli
