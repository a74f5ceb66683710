#include "TaskScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace zandrel::cli {
namespace {

using namespace std::chrono_literals;

// Three files, the third waiting for the first (say, both write one destination).
TEST(TaskScheduler, HandsOutReadyFilesInOrderAndNothingOnceAllAreHandedOut) {
    const std::vector<ConversionTask> tasks = {
        {u"a.png", u"out/a.gif"}, {u"b.png", u"out/b.gif"}, {u"c.png", u"out/c.gif"}};
    Console quiet(true);
    TaskScheduler scheduler(tasks, {{}, {}, {0}}, false, quiet);
    EXPECT_EQ(scheduler.Next(), 0);
    EXPECT_EQ(scheduler.Next(), 1);

    auto third = std::async(std::launch::async, [&] { return scheduler.Next(); });
    EXPECT_EQ(third.wait_for(50ms), std::future_status::timeout) << "handed out before the first";
    scheduler.Finish(0, std::nullopt);
    EXPECT_EQ(third.get(), 2);

    // Two files still under way: the thread asking is let go at once, to help with them.
    auto none = std::async(std::launch::async, [&] { return scheduler.Next(); });
    const bool letGo = none.wait_for(5s) == std::future_status::ready;
    scheduler.Finish(1, std::nullopt);
    scheduler.Finish(2, "Invalid image.");
    EXPECT_TRUE(letGo) << "waited for the files under way";
    EXPECT_EQ(none.get(), std::nullopt);
    EXPECT_EQ(scheduler.Summary().converted, 2);
    EXPECT_EQ(scheduler.Summary().failed, 1);
}

}  // namespace
}  // namespace zandrel::cli
