#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zandrel {
namespace {

// Counts the items running at one time and keeps the highest count.
class Overlap {
public:
    void Run(const std::function<void()>& work) {
        const int now = ++running_;
        int seen = highest_;
        while (now > seen && !highest_.compare_exchange_weak(seen, now)) {
        }
        work();
        --running_;
    }
    int Highest() const { return highest_; }

private:
    std::atomic<int> running_{0}, highest_{0};
};

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(WorkerPool, RunsEveryItemOnceOnAtMostItsThreads) {
    for (unsigned threads : {1u, 2u, 3u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerPool pool(threads);
        std::vector<std::atomic<int>> runs(40);
        Overlap overlap;
        pool.RunItems(40, [&](unsigned i) { overlap.Run([&] { ++runs[i], Pause(); }); });
        EXPECT_TRUE(std::ranges::all_of(runs, [](const auto& n) { return n == 1; }));
        EXPECT_LE(overlap.Highest(), int(threads));
        if (threads > 1) {
            EXPECT_GT(overlap.Highest(), 1) << "nothing ran in parallel";
        }
    }
}

// Files that each wait for their own parts, on a pool with fewer threads than files: the
// waiting threads run the parts, so nothing waits for a thread that never comes free.
TEST(WorkerPool, BatchesStartedInsideItemsFinishWithinTheBudget) {
    WorkerPool pool(2);
    Overlap overlap;
    std::atomic<int> parts{0};
    pool.RunItems(6, [&](unsigned) {
        pool.RunItems(5, [&](unsigned) { overlap.Run([&] { ++parts, Pause(); }); });
    });
    EXPECT_EQ(parts, 30);
    EXPECT_LE(overlap.Highest(), 2);
}

TEST(WorkerPool, RethrowsTheLowestFailedItemOnceAllHaveEnded) {
    WorkerPool pool(3);
    std::atomic<int> ended{0};
    try {
        pool.RunItems(20, [&](unsigned i) {
            Pause();
            ++ended;
            if (i == 7 || i == 12) throw std::runtime_error("item " + std::to_string(i));
        });
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "item 7");
    }
    EXPECT_EQ(ended, 20);
}

}  // namespace
// A pool of one thread has no worker: a started job waits until Join runs it on its thread.
TEST(WorkerPool, AJobNoWorkerTookRunsOnTheJoiningThreadAndPassesItsFailureOn) {
    WorkerPool pool(1);
    std::thread::id ranOn;
    const WorkerPool::Job job = pool.Start([&] {
        ranOn = std::this_thread::get_id();
        throw std::runtime_error("read failed");
    });
    EXPECT_FALSE(pool.Ended(job));
    EXPECT_THROW(pool.Join(job), std::runtime_error);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(pool.Ended(job));
}

TEST(WorkerPool, ACancelledJobNeverRunsAndOneUnderWayIsNotCancelled) {
    WorkerPool idle(1);
    bool ran = false;
    const WorkerPool::Job waiting = idle.Start([&] { ran = true; });
    EXPECT_TRUE(idle.Cancel(waiting));
    idle.Join(waiting);
    EXPECT_FALSE(ran);

    WorkerPool busy(2);
    std::promise<void> started, release;
    const WorkerPool::Job running = busy.Start([&] {
        started.set_value();
        release.get_future().wait();
    });
    started.get_future().wait();
    EXPECT_FALSE(busy.Cancel(running));
    release.set_value();
    busy.Join(running);
    EXPECT_TRUE(busy.Ended(running));
}

}  // namespace zandrel
