// zandrel-convert: the conversion core on the command line.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <thread>

#include "BatchRun.h"
#include "Console.h"
#include "Interruption.h"
#include "MemoryBudget.h"
#include "MemoryReuse.h"
#include "OneJobRun.h"
#include "Options.h"
#include "ParallelRun.h"
#include "PathList.h"
#include "RunWarnings.h"
#include "Terminal.h"
#include "Utf16.h"
#include "WorkerPool.h"
#ifdef _WIN32
#include "WindowsCommandLine.h"
#endif

namespace zandrel::cli {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The shells' convention for a program ended by Ctrl+C: 128 plus the signal number 2.
constexpr int kExitInterrupted = 130;

// A path from the command line or standard input, in the form the naming rules take.
std::u16string InputPath(std::u16string path) {
#ifdef _WIN32
    // In the Windows style Naming.cpp ends a folder at "\" or ":" only, so a "/" left in the path
    // would count as part of the file's name.
    return WithBackslashes(std::move(path));
#else
    return path;
#endif
}

std::vector<std::u16string> PathsFromStandardInput() {
    std::vector<std::u16string> paths;
#ifdef _WIN32
    const std::string list{std::istreambuf_iterator<char>(std::cin), {}};
    for (std::u16string& path : PathsFromUnicodeText(list)) paths.push_back(std::move(path));
#else
    std::string line;
    while (std::getline(std::cin, line)) {
        // A list with CRLF line ends leaves "a.png\r" after getline. The "\r" goes first, so that
        // a line holding nothing else counts as empty and is skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(FromFileName(line));
    }
#endif
    return paths;
}

std::vector<std::u16string> Sources(const Options& options) {
    std::vector<std::u16string> sources;
    // Paths given as arguments come before those from standard input, and a path given twice stays
    // in the list twice.
    for (const std::string& file : options.files) sources.push_back(InputPath(FromFileName(file)));
    if (options.readStdin)
        for (std::u16string& path : PathsFromStandardInput())
            sources.push_back(InputPath(std::move(path)));
    return sources;
}

std::uint64_t MemoryBudgetBytes(const Options& options) {
    if (!options.memory) return DefaultMemoryBudgetBytes();
    // A percent of 0 marks a budget given in bytes.
    if (options.memory->percent == 0) return options.memory->bytes;
    const std::uint64_t physical = PhysicalMemoryBytes();
    // Dividing first keeps the product from overflowing and loses less than 100 bytes per percent:
    // 50 percent of 17179869184 gives 171798691 * 50 = 8589934550, 42 short of half. A physical
    // size of 0 falls back to the default.
    return physical ? physical / 100 * std::uint64_t(options.memory->percent)
                    : DefaultMemoryBudgetBytes();
}

// One job without --keep-going is the window's run; anything else goes in parallel. Either way
// the run ends as the window's does, with its last caption, or with a summary of the failures.
int Convert(const Options& options, const std::vector<std::u16string>& sources, int jobs,
            Console& console) {
    // Run has turned away a missing format before this, so options.to can be dereferenced.
    const std::vector<ConversionTask> tasks =
        TasksFor(sources, InputPath(FromFileName(options.out)), FromFileName(*options.to));
    const std::uint64_t memoryBudget = MemoryBudgetBytes(options);
    for (const std::string& warning : RunWarnings(tasks, FromFileName(*options.to)))
        console.Warning(warning);
    console.RunStarts(int(tasks.size()));
    const RunSummary summary =
        jobs == 1 && !options.keepGoing
            ? RunOneJob(tasks, memoryBudget, console)
            : RunInParallel(tasks, jobs, options.keepGoing, memoryBudget, console);
    console.RunEnds(summary, options.keepGoing);
    // Interruption outranks failures: a run with both returns 130, not 1.
    if (summary.interrupted) return kExitInterrupted;
    return summary.failed ? kExitFailed : 0;
}

int Run(const std::vector<std::string>& arguments) {
    Options options;
    try {
        options = ParseOptions(arguments);
        // Thrown inside the try so that a command line without pictures ends like a parsing error,
        // with the hint and code 2.
        if (!options.help && !options.version && options.files.empty() && !options.readStdin)
            throw UsageError("no pictures given");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zandrel-convert: %s\nTry 'zandrel-convert --help'.\n", error.what());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("zandrel-convert %s\n", ZANDREL_VERSION);
        return 0;
    }
    Console console(options.quiet, options.verbose, StandardErrorIsTerminal());
    // Format, then folder, in the order and with the messages of RunBatchConversion. Both checks
    // come before Sources, so a missing option is reported without waiting for standard input.
    if (!options.to) {
        console.Line(ToUtf8(kNoFormatMessage));
        return kExitUsage;
    }
    if (options.out.empty()) {
        console.Line(ToUtf8(kNoFolderMessage));
        return kExitUsage;
    }
    const std::vector<std::u16string> sources = Sources(options);
    ReuseMemoryAcrossPictures();
    CatchInterruption();
    // hardware_concurrency may return 0 when the count is unknown; the floor of one keeps the
    // default job count above zero.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // With 8 processors, no job count gives 8 jobs, a count of 2 gives 2 and 12 gives 12; the
    // thread budget below is then 8, 8 and 12.
    const int jobs = options.jobs ? options.jobs : int(processors);
    // One thread per processor, shared by the files and their parts; more jobs than
    // processors still convert that many files at once.
    SetThreadBudget(std::max(processors, unsigned(jobs)));
    return Convert(options, sources, jobs, console);
}

}  // namespace

}  // namespace zandrel::cli

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    zandrel::cli::UseBinaryStandardStreams();
    return zandrel::cli::Run(zandrel::cli::WindowsArguments());
#else
    return zandrel::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
#endif
}
