#include "TaskScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace zandrel {
namespace {

using namespace std::chrono_literals;

// A host that keeps what it is told; onConverted runs inside each progress report.
class RecordingHost : public RunHost {
public:
    void FileStarts(std::u16string_view) override {}
    void FileNotes(std::u16string_view, const std::vector<std::string>&) override {}
    std::string FailureText(const std::exception& error) const override { return error.what(); }
    void FileConverted(int converted, int, std::u16string_view) override {
        if (onConverted) onConverted();
        counts.push_back(converted);
    }
    void Failure(std::string_view text) override { failures.emplace_back(text); }
    bool StopRequested() override { return false; }

    std::function<void()> onConverted;
    std::vector<int> counts;
    std::vector<std::string> failures;
};

// Three files, the third waiting for the first (say, both write one destination).
TEST(TaskScheduler, HandsOutReadyFilesInOrderAndNothingOnceAllAreHandedOut) {
    const std::vector<ConversionTask> tasks = {
        {u"a.png", u"out/a.gif"}, {u"b.png", u"out/b.gif"}, {u"c.png", u"out/c.gif"}};
    RecordingHost host;
    TaskScheduler scheduler(tasks, {{}, {}, {0}}, false, host);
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
    EXPECT_EQ(host.counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(host.failures, std::vector<std::string>{"Invalid image."});
}

// Standard error may block (a full pipe, a terminal on hold): the other threads still get
// their next files while a report is being written.
TEST(TaskScheduler, HandsOutTheNextFileWhileAnOutcomeIsBeingReported) {
    const std::vector<ConversionTask> tasks = {{u"a.png", u"out/a.gif"}, {u"b.png", u"out/b.gif"}};
    RecordingHost host;
    std::promise<void> reporting, writeEnds;
    std::shared_future<void> mayEnd = writeEnds.get_future().share();
    host.onConverted = [&] {
        reporting.set_value();
        mayEnd.wait();
    };
    TaskScheduler scheduler(tasks, {{}, {0}}, false, host);
    ASSERT_EQ(scheduler.Next(), 0);
    auto finishing = std::async(std::launch::async, [&] { scheduler.Finish(0, std::nullopt); });
    reporting.get_future().wait();
    auto next = std::async(std::launch::async, [&] { return scheduler.Next(); });
    const bool handedOut = next.wait_for(5s) == std::future_status::ready;
    writeEnds.set_value();
    finishing.get();
    EXPECT_TRUE(handedOut) << "the next file waited for the report";
    EXPECT_EQ(next.get(), 1);
}

}  // namespace
}  // namespace zandrel
