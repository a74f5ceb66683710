#include "Options.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zandrel::cli {

const char kUsage[] =
    "Usage: zandrel-convert --to EXT --out FOLDER [--jobs N] [--keep-going] [--quiet]\n"
    "                       [--verbose] FILE...\n"
    "  or:  zandrel-convert --to EXT --out FOLDER [options] -   (paths from standard input)\n"
    "\n"
    "Converts each picture FILE into FOLDER under its own name with the extension EXT.\n"
    ".bmp, .png, .jpg and .gif re-encode the picture unless it already is of that kind;\n"
    "any other extension copies the file's bytes unchanged.\n"
    "\n"
    "Progress goes to standard error: on a terminal, one line redrawn in place and a\n"
    "summary at the end; into a file or a pipe, a line per converted file. Before the\n"
    "first file, a warning names an extension that re-encodes nothing and the files that\n"
    "share a destination (the last of them in the list is the one kept).\n"
    "\n"
    "Options:\n"
    "      --to=EXT          target extension, with or without the leading dot\n"
    "      --out=FOLDER      output folder (it must exist)\n"
    "  -j, --jobs=N          files converted at a time (default: one per processor)\n"
    "      --memory=SIZE     memory the files converted at a time may hold together, as\n"
    "                        512M, 4G (K, M, G, T: powers of 1024; a bare number is MiB)\n"
    "                        or 25% of the physical memory (default: 50%)\n"
    "  -k, --keep-going      convert every file that can be, report each failure, summarise\n"
    "  -q, --quiet           print no progress and no warnings\n"
    "  -v, --verbose         add the reason to each failure, and print how files were decoded\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n"
    "  -                     read the paths from standard input, one a line\n"
    "  --                    end of the options: every later argument is a file\n"
    "\n"
    "Short options may be bundled (-qk) and take their value attached or apart (-j4, -j 4);\n"
    "long options take it after '=' or apart (--jobs=4, --jobs 4), and may be shortened\n"
    "to any unambiguous prefix (--keep).\n"
    "\n"
    "Exit status: 0 all converted, 1 a conversion failed, 2 usage error, 130 interrupted.\n";

namespace {

enum LongOnly { kTo = 256, kOut, kVersion, kMemory };

// clang-format off
constexpr option kLongOptions[] = {
    {"to",         required_argument, nullptr, kTo},
    {"out",        required_argument, nullptr, kOut},
    {"jobs",       required_argument, nullptr, 'j'},
    {"memory",     required_argument, nullptr, kMemory},
    {"keep-going", no_argument,       nullptr, 'k'},
    {"quiet",      no_argument,       nullptr, 'q'},
    {"verbose",    no_argument,       nullptr, 'v'},
    {"help",       no_argument,       nullptr, 'h'},
    {"version",    no_argument,       nullptr, kVersion},
    {nullptr,      0,                 nullptr, 0},
};
// clang-format on

// '-': arguments that are no options come back in order as option 1, so a "-" before
// "--" can be told from a file named "-" after it. ':': a missing value is reported as
// ':' rather than printed by getopt; every message is ours.
constexpr char kShortOptions[] = "-:j:kqvh";

int ParseJobs(const std::string& text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1)
        throw UsageError("--jobs needs a whole number of at least 1, not '" + text + "'");
    return jobs;
}

// A unit's power of 1024 (K, M, G or T, optionally followed by "B" or "iB", letter case
// ignored); a bare number counts MiB. -1 for anything else.
int UnitPower(std::string unit) {
    for (char& c : unit) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (unit.ends_with("IB") && unit.size() == 3) unit.resize(1);
    if (unit.ends_with("B") && unit.size() == 2) unit.resize(1);
    if (unit.empty()) return 2;
    const std::size_t power = std::string_view("KMGT").find(unit);
    return unit.size() == 1 && power != std::string_view::npos ? int(power) + 1 : -1;
}

MemoryAmount ParseMemory(const std::string& text) {
    const auto fail = [&] {
        return UsageError("--memory needs a size such as 512M, 4G or 25%, not '" + text + "'");
    };
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || number == 0) throw fail();
    const std::string_view unit(end, text.data() + text.size() - end);
    if (unit == "%") {
        if (number > 100) throw fail();
        return {.percent = int(number)};
    }
    const int power = UnitPower(std::string(unit));
    if (power < 0 || number > (UINT64_MAX >> (10 * power))) throw fail();
    return {.bytes = number << (10 * power)};
}

// A long option as the user wrote it, without its value.
std::string LongOptionWritten(const char* argument) {
    return std::string(argument, std::strcspn(argument, "="));
}

// Turns getopt_long's report of a fault into the message for it. A long option's fault is
// always in the argument just consumed; a short one is named by its letter in optopt.
[[noreturn]] void ThrowOptionError(int result, char** argv) {
    const char* last = argv[optind - 1];
    // MinGW's getopt_long (BSD's) also reports a flag given a value (--quiet=yes) with ':'.
    if (result == ':' && std::strchr(last, '=') == nullptr) {
        // A missing value can only be at the very end, so last is the whole option.
        const bool isLong = std::strncmp(last, "--", 2) == 0;
        throw UsageError((isLong ? LongOptionWritten(last) : std::string("-") + char(optopt)) +
                         " needs a value");
    }
    if (optopt == 0) throw UsageError("unknown option '" + LongOptionWritten(last) + "'");
    // A known option in optopt: a long flag given a value (--quiet=yes).
    if (optopt >= kTo || optopt == 'k' || optopt == 'q' || optopt == 'v' || optopt == 'h')
        throw UsageError(LongOptionWritten(last) + " takes no value");
    throw UsageError(std::string("unknown option '-") + char(optopt) + "'");
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    // getopt_long wants writable C strings, with the program name first.
    std::vector<std::string> storage = {"zandrel-convert"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = int(storage.size());

    Options options;
    optind = 0;  // glibc: start afresh
    opterr = 0;
    for (;;) {
        const int result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (result == -1) break;
        switch (result) {
            case 1:
                if (std::strcmp(optarg, "-") == 0)
                    options.readStdin = true;
                else
                    options.files.emplace_back(optarg);
                break;
            case kTo:
                options.to = optarg;
                break;
            case kOut:
                options.out = optarg;
                break;
            case 'j':
                options.jobs = ParseJobs(optarg);
                break;
            case kMemory:
                options.memory = ParseMemory(optarg);
                break;
            case 'k':
                options.keepGoing = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'h':
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            default:
                ThrowOptionError(result, argv.data());
        }
    }
    // Everything after "--" is a file, "-" included.
    for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
    return options;
}

}  // namespace zandrel::cli
