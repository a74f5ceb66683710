#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <string_view>

namespace zandrel::cli {

// Standard error, one whole line at a time, from any thread.
class Console {
public:
    explicit Console(bool quiet, bool verbose = false) : quiet_(quiet), verbose_(verbose) {}
    // A progress line; quiet mode drops it.
    void Progress(std::u16string_view text);
    // A message that is always printed.
    void Line(std::string_view text);
    // A failed conversion's message as the window shows it; a verbose run adds the reason
    // the core kept, as "Invalid image. (PNG: CRC mismatch in IDAT)".
    std::string FailureText(const std::exception& error) const;
    // A verbose run prints the decoding notes this thread made on the source, each as
    // "SOURCE: note"; otherwise nothing.
    void DecodeNotes(std::u16string_view source);

private:
    bool quiet_;
    bool verbose_;
    std::mutex mutex_;
};

}  // namespace zandrel::cli
