/*
 * Builds the texts of the progress display without printing them. Line works from the bar's own
 * counts, while Summary takes its counts from the RunSummary passed in; both measure time from
 * start_. The caller supplies the current time and the width.
 */
#include "ProgressBar.h"

#include <cmath>
#include <cstdio>

#include "TextColumns.h"
#include "Utf16.h"

namespace zandrel::cli {

namespace {

constexpr std::u16string_view kGap = u"  ";

std::string Rate(double filesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, filesPerSecond < 10 ? "%.1f files/s" : "%.0f files/s",
                  filesPerSecond);
    return text;
}

double SecondsBetween(ProgressBar::Clock::time_point from, ProgressBar::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Zero stands for "not known yet"; callers then leave out the rate, which also keeps Line from
// dividing by it.
double FilesPerSecond(int files, double seconds) {
    return seconds > 0 ? files / seconds : 0;
}

}  // namespace

std::string ClockTime(double seconds) {
    // Rounding comes before the split into fields, so 59.6 seconds become "1:00" and not "0:60".
    const long long whole = std::llround(std::max(seconds, 0.0));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::u16string ProgressBar::Line(Clock::time_point now, int columns) const {
    // The division truncates, so 199 of 200 shows 99% and 100% appears only when all are done. An
    // empty run counts as complete.
    const int percent = total_ ? int(100LL * Finished() / total_) : 100;
    std::string stats = std::to_string(Finished()) + "/" + std::to_string(total_) + " (" +
                        std::to_string(percent) + "%)";
    if (failed_) stats += ", " + std::to_string(failed_) + " failed";
    // Failed files count towards the pace: 20 of 100 finished in 10 seconds is 2 files/s, and the
    // other 80 need "0:40".
    if (const double rate = FilesPerSecond(Finished(), SecondsBetween(start_, now)); rate > 0)
        stats += ", " + Rate(rate) + ", " + ClockTime((total_ - Finished()) / rate) + " left";
    const int room = columns - 1;
    const std::u16string head = FromUtf8(stats);
    // The figures are ASCII, so units equal columns here. A width of 1 or less gives an empty
    // line.
    if (int(head.size()) >= room) return head.substr(0, std::size_t(std::max(room, 0)));
    if (current_.empty()) return head;
    const int nameRoom = room - int(head.size()) - int(kGap.size());
    if (nameRoom < 4) return head;  // too narrow for a name worth reading
    // Control characters are replaced before measuring, so a line break in a name cannot split the
    // line.
    return head + std::u16string(kGap) + FitEndInColumns(PrintableText(current_), nameRoom);
}

std::string ProgressBar::Summary(const RunSummary& summary, Clock::time_point now) const {
    std::string text =
        std::to_string(summary.converted) + " of " + std::to_string(total_) + " converted";
    if (summary.failed) text += ", " + std::to_string(summary.failed) + " failed";
    if (summary.interrupted) text += ", interrupted";
    const double seconds = SecondsBetween(start_, now);
    text += " in " + ClockTime(seconds);
    const int finished = summary.converted + summary.failed;
    if (const double rate = FilesPerSecond(finished, seconds); rate > 0)
        text += " (" + Rate(rate) + ")";
    return text;
}

}  // namespace zandrel::cli
