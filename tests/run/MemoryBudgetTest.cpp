#include "MemoryBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// How a file asks: Acquire, which may wait; TryAcquire, for a file read ahead; AcquireNow.
enum class Asks { Wait, Try, Now };

// What is kept when a file asks, the files in flight beside it, and what the budget does: whether
// the file starts, how often what is kept goes back, and what is kept once it started and once it
// ended (none for a file that does not start).
struct KeptCase {
    const char* what;
    std::uint64_t budget;
    std::uint64_t keptBefore;
    std::vector<std::uint64_t> inFlight;
    Asks asks;
    std::uint64_t cost;
    bool starts;
    int returnsAtStart;
    std::uint64_t keptAtStart;
    int returnsAtEnd;
    std::uint64_t keptAtEnd;
};

constexpr std::uint64_t kL = MemoryBudget::kLargeFileBytes;  // the least a large file costs

const KeptCase kKeptCases[] = {
    // Alone, a file is served from what is kept: the process holds the larger of the two.
    {"alone, less than kept", 100, 60, {}, Asks::Wait, 30, true, 0, 30, 0, 60},
    {"alone, more than kept", 100, 60, {}, Asks::Now, 90, true, 0, 0, 0, 90},
    {"alone, read ahead", 100, 90, {}, Asks::Try, 80, true, 0, 10, 0, 90},
    {"alone, past the budget", 100, 60, {}, Asks::Wait, 150, true, 0, 0, 1, 0},
    {"alone, ahead past the budget", 100, 60, {}, Asks::Try, 150, false, 0, 60, 0, 0},
    // Beside files in flight, a file counts beside what is kept, which goes back where that
    // lets the file fit.
    {"beside, fits with kept", 100, 40, {30}, Asks::Try, 30, true, 0, 40, 0, 70},
    {"beside, fits without kept", 100, 60, {30}, Asks::Try, 20, true, 1, 0, 1, 20},
    {"beside, taken now", 100, 60, {30}, Asks::Now, 60, true, 1, 0, 1, 60},
    {"beside, fits in no case", 100, 20, {30}, Asks::Try, 80, false, 0, 20, 0, 0},
    // A large file starts with nothing kept, alone or not, and leaves nothing kept.
    {"large, alone", 100 * kL, kL / 2, {}, Asks::Wait, kL, true, 1, 0, 2, 0},
    {"large, beside", 100 * kL, kL / 2, {kL / 4}, Asks::Try, 2 * kL, true, 1, 0, 2, 0},
};

TEST(MemoryBudget, KeepsWhatFinishedFilesFreedWithinTheBudget) {
    for (const KeptCase& c : kKeptCases) {
        SCOPED_TRACE(c.what);
        FakeKeptMemory kept;
        MemoryBudget budget(c.budget, kept);
        std::uint64_t inFlight = 0;
        for (const std::uint64_t cost : c.inFlight) {
            budget.AcquireNow(cost);
            inFlight += cost;
        }
        kept.kept = c.keptBefore;
        bool started = true;
        switch (c.asks) {
            case Asks::Wait:
                budget.Acquire(c.cost);
                break;
            case Asks::Try:
                started = budget.TryAcquire(c.cost);
                break;
            case Asks::Now:
                budget.AcquireNow(c.cost);
                break;
        }
        EXPECT_EQ(started, c.starts);
        EXPECT_EQ(kept.returns, c.returnsAtStart);
        EXPECT_EQ(kept.kept, c.keptAtStart);
        if (!started) continue;
        // The files in flight and what is kept stay within the budget, but for a file that
        // alone exceeds it.
        EXPECT_LE(inFlight + c.cost + kept.kept, std::max(c.budget, c.cost));
        budget.Release(c.cost);
        EXPECT_EQ(kept.returns, c.returnsAtEnd);
        EXPECT_EQ(kept.kept, c.keptAtEnd);
    }
}

// A sequential run: each file is taken alone and reuses what the one before it freed, so what
// is kept never goes back while the files fit the budget one at a time.
TEST(MemoryBudget, FilesTakenOneAtATimeReuseWhatTheOneBeforeFreed) {
    FakeKeptMemory kept;
    MemoryBudget budget(100, kept);
    for (const std::uint64_t cost : {90, 70, 90, 80}) {
        budget.AcquireNow(cost);
        EXPECT_FALSE(budget.TryAcquire(35));  // nothing is read ahead beside it
        budget.Release(cost);
    }
    EXPECT_EQ(kept.returns, 0);
    EXPECT_EQ(kept.kept, 90u);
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
