#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConvertImageFile.h"
#include "ReadAhead.h"
#include "RunHost.h"

namespace zandrel {

struct ConversionTask {
    ConversionTask(std::u16string source, std::u16string destination)
        : source(std::move(source)), destination(std::move(destination)) {}

    std::u16string source;
    Destination destination;
};

// A task per source: into the folder under its own name with the extension, as the window's
// run names it.
std::vector<ConversionTask> TasksFor(const std::vector<std::u16string>& sources,
                                     std::u16string_view folder, std::u16string_view extension);

// Converts one task and reports the notes its decoding made to the host, after the conversion
// whether it succeeded or not. Nothing for success, otherwise the failure worded by the host.
std::optional<std::string> ConvertTask(const ConversionTask& task, RunHost& host);
// The same, with the source's picture from a read-ahead.
std::optional<std::string> ConvertTask(const ConversionTask& task, PendingRead& read,
                                       RunHost& host);

}  // namespace zandrel
