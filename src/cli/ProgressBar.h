#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "RunSummary.h"

namespace zandrel::cli {

// What a run shows on a terminal in place of a progress line per file: one line, redrawn in
// place, with the files done of the total, the share, the files per second, the time left and
// the file under way; and one summary line at the end.
class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    ProgressBar(int total, Clock::time_point start) : total_(total), start_(start) {}

    void Starting(std::u16string_view source) { current_ = source; }
    void Converted() { ++converted_; }
    void Failed() { ++failed_; }

    // The line for a terminal this many columns wide. It leaves the last column free, as a
    // character there makes some terminals move to the next line.
    std::u16string Line(Clock::time_point now, int columns) const;
    // The run's outcome: "12 of 12 converted in 0:03 (4.0 files/s)", with the failures and
    // an interruption.
    std::string Summary(const RunSummary& summary, Clock::time_point now) const;

private:
    int Finished() const { return converted_ + failed_; }

    int total_;
    Clock::time_point start_;
    int converted_ = 0;
    int failed_ = 0;
    std::u16string current_;
};

// A time as "M:SS", or "H:MM:SS" from an hour on.
std::string ClockTime(double seconds);

}  // namespace zandrel::cli
