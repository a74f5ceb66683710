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
// files freed, for the next ones (KeptMemory). That counts against the budget too. It is handed
// back to the system when a file would not fit beside it, when a large file (kLargeFileBytes)
// starts, so that it starts with nothing kept, and when one ends, so that its memory does not
// stay in the process.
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
    bool FitsBeside(std::uint64_t cost) const;
    // Hands the kept memory back where that lets the file fit, or where the file is large.
    void MakeRoomFor(std::uint64_t cost);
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
