#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace zandrel::cli {

// Standard error, one whole line at a time, from any thread.
class Console {
public:
    explicit Console(bool quiet) : quiet_(quiet) {}
    // A progress line; quiet mode drops it.
    void Progress(std::u16string_view text);
    // A message that is always printed.
    void Line(std::string_view text);

private:
    bool quiet_;
    std::mutex mutex_;
};

}  // namespace zandrel::cli
