#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "MemoryReuse.h"

namespace zandrel {

// The memory that the files converted at the same time may hold together. A file asks for
// its estimated cost before it starts and waits while that cost would not fit beside the files
// in flight; files are let in in the order they asked, so a large one is never passed over by
// smaller ones behind it. A file whose cost alone exceeds the budget starts once nothing else
// is in flight, and runs alone.
//
// What the process holds is more than the files in flight: the allocator keeps what finished
// files freed, for the next ones (KeptMemory). The files in flight and what is kept together
// stay within the budget, but for a file that alone exceeds it. A file that starts with nothing
// else in flight is served from what is kept: its cost is taken out of what is kept rather than
// counted beside it, so the process holds the larger of the two, not their sum, and nothing is
// handed back for it. A file that starts beside others counts beside what is kept, which is
// handed back to the system when the file would not fit beside it but would without it. It is
// handed back too when a large file (kLargeFileBytes) starts, so that it starts with nothing
// kept, and when one ends, so that its memory does not stay in the process, and when a file
// ends leaving more held than the budget.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes, KeptMemory& kept = ProcessKeptMemory())
        : budget_(bytes), kept_(kept) {}

    // Blocks until the cost may be taken, then takes it.
    void Acquire(std::uint64_t cost);
    // Takes the cost only when it fits beside what is in flight and no file waits; never waits.
    bool TryAcquire(std::uint64_t cost);
    // Takes the cost at once, even past the budget: for the file a sequential run converts now,
    // which cannot wait for the files read ahead of it.
    void AcquireNow(std::uint64_t cost);
    void Release(std::uint64_t cost);

    std::uint64_t Budget() const { return budget_; }

    // A file that costs at least this much returns its memory to the system when it ends: the
    // memory of a photograph (a 24-megapixel one costs about 220 MB) is kept for the next file.
    static constexpr std::uint64_t kLargeFileBytes = std::uint64_t(256) << 20;

private:
    bool Fits(std::uint64_t cost);
    // Whether what the process holds stays within the budget with the file started now.
    bool FitsNow(std::uint64_t cost) const;
    // Hands the kept memory back where that lets the file fit, or where the file is large.
    void MakeRoomFor(std::uint64_t cost);
    // Counts the file in flight; a file alone takes its cost out of what is kept.
    void Take(std::uint64_t cost);

    const std::uint64_t budget_;
    KeptMemory& kept_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t inFlight_ = 0;
    int filesInFlight_ = 0;
    std::uint64_t nextTicket_ = 0;  // handed to the next file that asks
    std::uint64_t serving_ = 0;     // the ticket whose turn it is
};

// Takes a cost from a budget for the lifetime of the object.
class MemoryReservation {
public:
    MemoryReservation(MemoryBudget& budget, std::uint64_t cost) : budget_(budget), cost_(cost) {
        budget_.Acquire(cost_);
    }
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;
    ~MemoryReservation() { budget_.Release(cost_); }

private:
    MemoryBudget& budget_;
    const std::uint64_t cost_;
};

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// Half the physical memory: room for the files of a run, with the rest left to the system and
// the other programs. 4 GiB where the physical memory is unknown.
std::uint64_t DefaultMemoryBudgetBytes();

}  // namespace zandrel
