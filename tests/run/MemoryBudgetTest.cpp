#include "MemoryBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "FakeKeptMemory.h"

namespace zandrel {
namespace {

using namespace std::chrono_literals;

// Acquires the cost on a thread of its own; Granted() tells whether it got through.
class Asker {
public:
    Asker(MemoryBudget& budget, std::uint64_t cost)
        : budget_(budget), cost_(cost), done_(std::async(std::launch::async, [this] {
              budget_.Acquire(cost_);
              granted_ = true;
          })) {}
    ~Asker() {
        done_.wait();
        budget_.Release(cost_);
    }
    bool Granted() const { return granted_; }
    // Waits up to a second for the grant.
    bool GrantedSoon() { return done_.wait_for(1s) == std::future_status::ready; }

private:
    MemoryBudget& budget_;
    const std::uint64_t cost_;
    std::atomic<bool> granted_{false};
    std::future<void> done_;
};

TEST(MemoryBudget, LetsInWhatFitsAndHoldsBackWhatDoesNot) {
    MemoryBudget budget(100);
    budget.Acquire(60);
    Asker fits(budget, 40);
    EXPECT_TRUE(fits.GrantedSoon());
    Asker tooMuch(budget, 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(tooMuch.Granted());
    budget.Release(60);
    EXPECT_TRUE(tooMuch.GrantedSoon());
}

TEST(MemoryBudget, LetsFilesInInTheOrderTheyAsked) {
    MemoryBudget budget(100);
    budget.Acquire(60);
    Asker large(budget, 70);
    std::this_thread::sleep_for(50ms);
    Asker small(budget, 10);  // would fit now, but the large one asked first
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(large.Granted());
    EXPECT_FALSE(small.Granted());
    budget.Release(60);
    EXPECT_TRUE(large.GrantedSoon());
    EXPECT_TRUE(small.GrantedSoon());
}

TEST(MemoryBudget, RunsAFileLargerThanTheBudgetAlone) {
    MemoryBudget budget(100);
    budget.Acquire(10);
    auto huge = std::make_unique<Asker>(budget, 500);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(huge->Granted());
    budget.Release(10);
    ASSERT_TRUE(huge->GrantedSoon());
    Asker next(budget, 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(next.Granted());
    huge.reset();  // releases its 500
    EXPECT_TRUE(next.GrantedSoon());
}

using test::FakeKeptMemory;

constexpr std::uint64_t kLarge = MemoryBudget::kLargeFileBytes;

TEST(MemoryBudget, CountsWhatFinishedFilesLeftKeptAndHandsItBackWhenAFileNeedsTheRoom) {
    FakeKeptMemory kept;
    MemoryBudget budget(100, kept);
    budget.Acquire(60);
    budget.Release(60);
    EXPECT_EQ(kept.kept, 60u);  // a small file's memory stays for the next one
    EXPECT_TRUE(budget.TryAcquire(30));
    EXPECT_EQ(kept.returns, 0);  // 60 kept and 30 in flight fit
    // 60 kept, 30 in flight and 20 more do not: the kept memory goes back, and the file fits.
    EXPECT_TRUE(budget.TryAcquire(20));
    EXPECT_EQ(kept.returns, 1);
    EXPECT_EQ(kept.kept, 0u);
    // A file that would not fit beside the files in flight even with nothing kept leaves what
    // is kept, and waits.
    budget.Release(20);
    EXPECT_FALSE(budget.TryAcquire(80));
    EXPECT_EQ(kept.returns, 1);
    EXPECT_EQ(kept.kept, 20u);
    // The file under way in a sequential run is taken at once, with what is kept handed back
    // where it would not fit beside it.
    budget.AcquireNow(60);
    EXPECT_EQ(kept.returns, 2);
    budget.Release(60);
    budget.Release(30);
    EXPECT_EQ(kept.returns, 2);
    EXPECT_EQ(kept.kept, 90u);
    // Nothing in flight: a file larger than the budget runs alone, with nothing kept beside it.
    budget.Acquire(150);
    EXPECT_EQ(kept.returns, 3);
    budget.Release(150);
    EXPECT_EQ(kept.returns, 4);  // 150 kept, past the budget
}

TEST(MemoryBudget, ALargeFileStartsWithNothingKeptAndLeavesNothingKept) {
    FakeKeptMemory kept;
    MemoryBudget budget(100 * kLarge, kept);
    budget.Acquire(kLarge / 2);
    budget.Release(kLarge / 2);
    EXPECT_EQ(kept.returns, 0);
    budget.Acquire(kLarge);
    EXPECT_EQ(kept.returns, 1);
    budget.Release(kLarge);
    EXPECT_EQ(kept.returns, 2);
    EXPECT_EQ(kept.kept, 0u);
    EXPECT_TRUE(budget.TryAcquire(2 * kLarge));
    EXPECT_EQ(kept.returns, 2);  // nothing was kept to hand back
}

// The rule under contention: whatever the threads' timing, what is held never passes the budget.
// (That costs which fit together are let in together is the first test's, which does not hang
// on how the scheduler happens to interleave the threads.)
TEST(MemoryBudget, NeverHoldsMoreThanItsBudgetUnderManyThreads) {
    MemoryBudget budget(100);
    std::atomic<std::uint64_t> held{0}, most{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::uint64_t cost = 10 + std::uint64_t((t * 7 + i * 13) % 60);
                MemoryReservation room(budget, cost);
                const std::uint64_t now = held += cost;
                for (std::uint64_t seen = most;
                     now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::yield();
                held -= cost;
            }
        });
    threads.clear();
    EXPECT_LE(most.load(), 100u);
}

}  // namespace
}  // namespace zandrel
