#include "ConversionTask.h"

#include <exception>
#include <functional>

#include "ConvertImageFile.h"
#include "Naming.h"

namespace zandrel::cli {

std::vector<ConversionTask> TasksFor(const std::vector<std::u16string>& sources,
                                     std::u16string_view folder, std::u16string_view extension) {
    std::vector<ConversionTask> tasks;
    tasks.reserve(sources.size());
    for (const std::u16string& source : sources)
        tasks.push_back({source, DestinationPath(source, folder, extension)});
    return tasks;
}

namespace {

std::optional<std::string> Attempt(const ConversionTask& task, Console& console,
                                   const std::function<void()>& convert) {
    try {
        convert();
        console.DecodeNotes(task.source);
        return std::nullopt;
    } catch (const std::exception& error) {
        console.DecodeNotes(task.source);
        return console.FailureText(error);
    }
}

}  // namespace

std::optional<std::string> ConvertTask(const ConversionTask& task, Console& console) {
    return Attempt(task, console, [&] { ConvertImageFile(task.source, task.destination); });
}

std::optional<std::string> ConvertTask(const ConversionTask& task, PendingRead& read,
                                       Console& console) {
    return Attempt(task, console, [&] { SaveConverted(read); });
}

}  // namespace zandrel::cli
