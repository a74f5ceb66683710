/*
 * Checks the text of the progress line, the closing summary and the clock format. Time is passed
 * in as an offset from a fixed start, so rates and time left come out the same on every run and
 * nothing has to wait.
 */
#include "ProgressBar.h"

#include <gtest/gtest.h>

#include "TextColumns.h"
#include "Utf16.h"

namespace zandrel::cli {
namespace {

using namespace std::chrono_literals;

const ProgressBar::Clock::time_point kStart{};

std::string LineAt(const ProgressBar& bar, std::chrono::milliseconds elapsed, int columns) {
    return ToUtf8(bar.Line(kStart + elapsed, columns));
}

TEST(ProgressBar, ShowsCountsShareRateTimeLeftAndTheFileUnderWay) {
    ProgressBar bar(120, kStart);
    EXPECT_EQ(LineAt(bar, 0ms, 80), "0/120 (0%)");
    bar.Starting(u"/pictures/trip/lake.jpg");
    EXPECT_EQ(LineAt(bar, 500ms, 80), "0/120 (0%)  /pictures/trip/lake.jpg");
    for (int i = 0; i < 30; ++i) bar.Converted();
    EXPECT_EQ(LineAt(bar, 10s, 80),
              "30/120 (25%), 3.0 files/s, 0:30 left  /pictures/trip/lake.jpg");
    bar.Failed(), bar.Failed();
    EXPECT_EQ(LineAt(bar, 10s, 80),
              "32/120 (26%), 2 failed, 3.2 files/s, 0:28 left  /pictures/trip/lake.jpg");
    for (int i = 0; i < 88; ++i) bar.Converted();
    EXPECT_EQ(LineAt(bar, 4s, 80),
              "120/120 (100%), 2 failed, 30 files/s, 0:00 left  /pictures/trip/lake.jpg");
}

// The line leaves the terminal's last column free; the file's name gives way first, keeping
// its end; a terminal too narrow for the counts shows what fits of them.
TEST(ProgressBar, FitsTheTerminalsWidth) {
    ProgressBar bar(40, kStart);
    bar.Starting(u"/home/me/图片/二〇二六年/旅行/湖边的日落.jpg");
    for (int i = 0; i < 10; ++i) bar.Converted();
    // The head takes 37 columns with its two trailing spaces. At 60 columns the shortened name
    // takes 22, which makes 59 and leaves the last one free.
    const std::string head = "10/40 (25%), 5.0 files/s, 0:06 left  ";
    const struct {
        int columns;
        std::string line;
    } cases[] = {
        {200, head + "/home/me/图片/二〇二六年/旅行/湖边的日落.jpg"},
        {60, head + "...旅行/湖边的日落.jpg"},
        {59, head + "...行/湖边的日落.jpg"},  // 旅 would take the last column
        {45, head + "....jpg"},
        {41, head.substr(0, 35)},  // no room for a name worth reading
        {20, head.substr(0, 19)},
        {1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::u16string line = bar.Line(kStart + 2s, c.columns);
        EXPECT_EQ(ToUtf8(line), c.line);
        // The width is measured in columns because a Chinese character takes two of them, so the
        // string's length would be too small.
        EXPECT_LT(TextColumns(line), c.columns);
    }
}

// 9.8 s is shown as 0:10, yet the rate comes from the exact time: 120 / 9.8 is about 12. With no
// time elapsed there is no rate to give, and it is left out.
TEST(ProgressBar, SummarisesTheRun) {
    const ProgressBar bar(120, kStart);
    const struct {
        RunSummary summary;
        std::chrono::milliseconds elapsed;
        std::string text;
    } cases[] = {
        {{120, 0, false}, 9800ms, "120 of 120 converted in 0:10 (12 files/s)"},
        {{118, 2, false}, 59s, "118 of 120 converted, 2 failed in 0:59 (2.0 files/s)"},
        {{5, 0, true}, 2s, "5 of 120 converted, interrupted in 0:02 (2.5 files/s)"},
        {{0, 1, false}, 0ms, "0 of 120 converted, 1 failed in 0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(bar.Summary(c.summary, kStart + c.elapsed), c.text);
}

// Seconds are rounded before they are split, so 59.6 carries over to 1:00. Negative times show as
// zero, and hours run on past a day.
TEST(ProgressBar, ClockTime) {
    const struct {
        double seconds;
        std::string text;
    } cases[] = {
        {0, "0:00"},     {-3, "0:00"},      {59.6, "1:00"},
        {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClockTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace zandrel::cli
