#include "Options.h"

#include <charconv>
#include <stdexcept>

namespace zandrel::cli {

const char kUsage[] =
    "Usage: zandrel-convert --to EXT --out FOLDER [--jobs N] [--keep-going] [--quiet] FILE...\n"
    "       zandrel-convert --to EXT --out FOLDER [options] -   (paths from standard input)\n"
    "\n"
    "Converts each picture FILE into FOLDER under its own name with the extension EXT.\n"
    ".bmp, .png, .jpg and .gif re-encode the picture unless it already is of that kind;\n"
    "any other extension copies the file's bytes unchanged.\n"
    "\n"
    "  --to EXT        target extension, with or without the leading dot\n"
    "  --out FOLDER    output folder (it must exist)\n"
    "  --jobs N        files converted at a time (default: one per processor)\n"
    "  --keep-going    convert every file that can be, report each failure, summarise\n"
    "  --quiet         print no progress\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 all converted, 1 a conversion failed, 2 usage error, 130 interrupted.\n";

namespace {

int ParseJobs(const std::string& text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1)
        throw UsageError("--jobs needs a whole number of at least 1, not '" + text + "'");
    return jobs;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument == "-" && !optionsEnded)
                options.readStdin = true;
            else
                options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
            return arguments[++i];
        };
        auto flag = [&](bool& target) {
            if (inlineValue) throw UsageError(argument + " takes no value");
            target = true;
        };
        if (argument == "--to")
            options.to = value();
        else if (argument == "--out")
            options.out = value();
        else if (argument == "--jobs" || argument == "-j")
            options.jobs = ParseJobs(value());
        else if (argument == "--keep-going" || argument == "-k")
            flag(options.keepGoing);
        else if (argument == "--quiet" || argument == "-q")
            flag(options.quiet);
        else if (argument == "--help" || argument == "-h")
            flag(options.help);
        else if (argument == "--version")
            flag(options.version);
        else
            throw UsageError("unknown option '" + argument + "'");
    }
    return options;
}

}  // namespace zandrel::cli
