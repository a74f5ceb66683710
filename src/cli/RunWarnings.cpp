#include "RunWarnings.h"

#include <algorithm>
#include <map>

#include "SameFileKey.h"
#include "Utf16.h"

namespace zandrel::cli {

namespace {

// Beyond this many shared destinations the rest are counted, not listed.
constexpr std::size_t kListedSharedDestinations = 10;

// The different sources written to one destination, in the order of their last place in the
// list, so the last one named is the one that stays.
struct SharedDestination {
    std::u16string_view destination;
    std::vector<std::pair<std::u16string, std::u16string_view>> sources;  // key, as given

    void Add(std::u16string_view source) {
        std::u16string key = SameFileKey(source);
        std::erase_if(sources, [&key](const auto& entry) { return entry.first == key; });
        sources.emplace_back(std::move(key), source);
    }
};

std::string Quoted(std::u16string_view path) {
    return "'" + ToUtf8(path) + "'";
}

// An empty extension keeps each file's own; any other gives every destination the same one.
bool CopiesUnchanged(const std::vector<ConversionTask>& tasks, std::u16string_view extension) {
    return !extension.empty() && !tasks.empty() && !tasks.front().destination.codec;
}

std::string CopyWarning(std::u16string_view extension) {
    return Quoted(extension) +
           " names none of the picture formats .jpg, .png, .bmp and .gif: every file is copied "
           "unchanged under this extension";
}

std::string SharedDestinationWarning(const SharedDestination& shared) {
    std::string sources;
    for (std::size_t i = 0; i < shared.sources.size(); ++i) {
        if (i > 0) sources += i + 1 == shared.sources.size() ? " and " : ", ";
        sources += Quoted(shared.sources[i].second);
    }
    const char* become = shared.sources.size() == 2 ? " both become " : " all become ";
    return sources + become + Quoted(shared.destination) + "; the last one in the list wins";
}

std::vector<SharedDestination> DestinationsInListOrder(const std::vector<ConversionTask>& tasks) {
    std::vector<SharedDestination> destinations;
    std::map<std::u16string, std::size_t> indexByKey;
    for (const ConversionTask& task : tasks) {
        const auto [entry, added] =
            indexByKey.try_emplace(SameFileKey(task.destination.path), destinations.size());
        if (added) destinations.push_back({task.destination.path, {}});
        destinations[entry->second].Add(task.source);
    }
    return destinations;
}

}  // namespace

std::vector<std::string> RunWarnings(const std::vector<ConversionTask>& tasks,
                                     std::u16string_view extension) {
    std::vector<std::string> warnings;
    if (CopiesUnchanged(tasks, extension)) warnings.push_back(CopyWarning(extension));
    std::size_t shared = 0;
    for (const SharedDestination& destination : DestinationsInListOrder(tasks)) {
        if (destination.sources.size() < 2) continue;
        if (++shared <= kListedSharedDestinations)
            warnings.push_back(SharedDestinationWarning(destination));
    }
    if (shared > kListedSharedDestinations)
        warnings.push_back(std::to_string(shared - kListedSharedDestinations) +
                           " more destinations are shared by several sources");
    return warnings;
}

}  // namespace zandrel::cli
