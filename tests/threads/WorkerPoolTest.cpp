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

using namespace std::chrono_literals;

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

// Waits up to five seconds for the flag; whether it came.
bool AwaitFlag(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < deadline) Pause();
    return flag;
}

// The last file of a run still compressing while the other thread has no file left: that
// thread compresses parts of it instead of waiting idle.
TEST(WorkerPool, AThreadDoneWithItsItemsHelpsWithABatchStartedOnAnother) {
    WorkerPool pool(2);
    std::atomic<int> started{0};
    std::atomic<bool> bothStarted{false}, secondPartRan{false}, sawSecondPart{false};
    std::thread::id fileThread, secondPartThread;
    pool.RunItems(2, [&](unsigned file) {
        if (++started == 2) bothStarted = true;
        ASSERT_TRUE(AwaitFlag(bothStarted));
        if (file == 0) return;
        fileThread = std::this_thread::get_id();
        pool.RunItems(2, [&](unsigned part) {
            if (part == 0) {
                sawSecondPart = AwaitFlag(secondPartRan);
                return;
            }
            secondPartThread = std::this_thread::get_id();
            secondPartRan = true;
        });
    });
    EXPECT_TRUE(sawSecondPart) << "the second part waited for the file's own thread";
    EXPECT_NE(secondPartThread, fileThread);
}

// A thread waiting for its own work must not take up items that may block (a file waiting
// for room in the memory budget): they might wait for the work under it on its stack.
TEST(WorkerPool, AWaitingThreadLeavesItemsThatMayBlockToFreeThreads) {
    WorkerPool pool(2);
    std::atomic<bool> jobStarted{false}, release{false};
    const WorkerPool::Job busy = pool.Start([&] {
        jobStarted = true;
        AwaitFlag(release);
    });
    ASSERT_TRUE(AwaitFlag(jobStarted));
    std::thread::id secondItemThread;
    std::thread other([&] {
        std::atomic<bool> secondStarted{false};
        pool.RunItems(
            2,
            [&](unsigned i) {
                if (i == 0) {
                    AwaitFlag(secondStarted, 500ms);
                    return;
                }
                secondItemThread = std::this_thread::get_id();
                secondStarted = true;
            },
            WorkerPool::Items::MayBlock);
        release = true;
    });
    const std::thread::id otherThread = other.get_id();
    pool.Join(busy);  // waits here while the other thread's items are queued
    other.join();
    EXPECT_EQ(secondItemThread, otherThread);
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
