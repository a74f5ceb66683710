#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProgressBar.h"
#include "RunHost.h"
#include "RunSummary.h"

namespace zandrel::cli {

// Standard error, one whole line at a time, from any thread. A run's progress is a line per
// converted file, as the window's caption shows it; or, with progressBar (standard error is a
// terminal), one line redrawn in place and a summary line at the end. Every other line is
// printed above the bar, which is cleared first and drawn again after it. As the runs' host, it
// asks them to stop on Ctrl-C.
class Console : public RunHost {
public:
    explicit Console(bool quiet, bool verbose = false, bool progressBar = false)
        : quiet_(quiet), verbose_(verbose), progressBar_(progressBar && !quiet) {}

    // A run of this many files begins.
    void RunStarts(int total);
    // The bar, drawn from the first file on, names the file now under way.
    void FileStarts(std::u16string_view source) override;
    // The converted-th file of total is written; quiet mode shows nothing.
    void FileConverted(int converted, int total, std::u16string_view source) override;
    // A failed file's message, always printed.
    void Failure(std::string_view text) override;
    // The run's last line: the window's last caption, or with keepGoing its count of
    // failures; with a bar, the bar gives way to its summary.
    void RunEnds(const RunSummary& summary, bool keepGoing);

    // A warning, as "zandrel-convert: warning: TEXT"; quiet mode drops it.
    void Warning(std::string_view text);
    // A message that is always printed.
    void Line(std::string_view text);
    // A failed conversion's message as the window shows it; a verbose run adds the reason
    // the core kept, as "Invalid image. (PNG: CRC mismatch in IDAT)".
    std::string FailureText(const std::exception& error) const override;
    // A verbose run prints the decoding notes made on the source, each as "SOURCE: note";
    // otherwise nothing.
    void FileNotes(std::u16string_view source, const std::vector<std::string>& notes) override;
    // Whether Ctrl-C was pressed.
    bool StopRequested() override;

private:
    void LineLocked(std::string_view text);
    void DrawBarLocked(bool now);
    void ClearBarLocked();

    bool quiet_;
    bool verbose_;
    bool progressBar_;
    std::mutex mutex_;
    std::optional<ProgressBar> bar_;
    int barColumns_ = 0;  // how wide the bar on the screen is; 0 when none is drawn
    ProgressBar::Clock::time_point barDrawn_;
};

}  // namespace zandrel::cli
