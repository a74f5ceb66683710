/*
 * Runs a single conversion and turns an exception derived from std::exception into a returned
 * text. Both ConvertTask overloads hand Attempt their own way of writing the destination, and
 * Attempt passes the notes and the wording of a failure through the host.
 */
#include "ConversionTask.h"

#include <exception>
#include <functional>

#include "Naming.h"

namespace zandrel {

std::vector<ConversionTask> TasksFor(const std::vector<std::u16string>& sources,
                                     std::u16string_view folder, std::u16string_view extension) {
    std::vector<ConversionTask> tasks;
    tasks.reserve(sources.size());
    for (const std::u16string& source : sources)
        tasks.emplace_back(source, DestinationPath(source, folder, extension));
    return tasks;
}

namespace {

std::optional<std::string> Attempt(const ConversionTask& task, RunHost& host,
                                   const std::function<void(DecodeNotes&)>& convert) {
    // Declared outside the try block so that the handler can still report notes added before the
    // conversion threw.
    DecodeNotes notes;
    try {
        convert(notes);
        host.FileNotes(task.source, notes.Take());
        return std::nullopt;
    } catch (const std::exception& error) {
        // Comes before the return because the caller reports the outcome from the returned text,
        // and the notes must precede it.
        host.FileNotes(task.source, notes.Take());
        return host.FailureText(error);
    }
}

}  // namespace

std::optional<std::string> ConvertTask(const ConversionTask& task, RunHost& host) {
    return Attempt(task, host, [&](DecodeNotes& notes) {
        ConvertImageFile(task.source, task.destination, notes);
    });
}

std::optional<std::string> ConvertTask(const ConversionTask& task, PendingRead& read,
                                       RunHost& host) {
    return Attempt(task, host, [&](DecodeNotes& notes) { SaveConverted(read, notes); });
}

}  // namespace zandrel
