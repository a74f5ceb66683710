#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zandrel::cli {

// How much memory the files converted at once may hold: bytes, or a share of the physical
// memory in percent.
struct MemoryAmount {
    std::uint64_t bytes = 0;
    int percent = 0;
    friend bool operator==(const MemoryAmount&, const MemoryAmount&) = default;
};

struct Options {
    std::optional<std::string> to;       // target extension, as the window's format box holds it
    std::string out;                     // output folder
    int jobs = 0;                        // files converted at a time; 0 = one per processor
    std::optional<MemoryAmount> memory;  // the default budget when absent
    bool keepGoing = false;
    bool quiet = false;
    bool verbose = false;  // failures name their reason; decoding notes are printed
    bool help = false;
    bool version = false;
    bool readStdin = false;  // "-" given: paths come from standard input
    std::vector<std::string> files;
};

// Thrown for a command line that cannot be understood; what() says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& arguments);

extern const char kUsage[];

}  // namespace zandrel::cli
