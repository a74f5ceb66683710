#include "MemoryBudget.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zandrel {

bool MemoryBudget::Fits(std::uint64_t cost) {
    MakeRoomFor(cost);
    return filesInFlight_ == 0 || FitsNow(cost);
}

bool MemoryBudget::FitsNow(std::uint64_t cost) const {
    const std::uint64_t kept = kept_.Bytes();
    // Alone, the file reuses what is kept: the process holds the larger of the two.
    if (filesInFlight_ == 0) return std::max(kept, cost) <= budget_;
    const std::uint64_t held = inFlight_ + kept;
    return held <= budget_ && cost <= budget_ - held;
}

void MemoryBudget::MakeRoomFor(std::uint64_t cost) {
    const std::uint64_t kept = kept_.Bytes();
    if (kept == 0) return;
    if (cost >= kLargeFileBytes) {
        kept_.Return();
    } else if (filesInFlight_ == 0) {
        // The file will reuse what is kept; only more kept than the budget allows (left by a
        // run under a larger budget) goes back.
        if (kept > budget_) kept_.Return();
    } else if (!FitsNow(cost) && inFlight_ <= budget_ && cost <= budget_ - inFlight_) {
        // Only where it helps: a file that must wait for files in flight anyway leaves it.
        kept_.Return();
    }
}

void MemoryBudget::Take(std::uint64_t cost) {
    if (filesInFlight_ == 0) kept_.Reused(cost);
    inFlight_ += cost;
    ++filesInFlight_;
}

void MemoryBudget::Acquire(std::uint64_t cost) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    changed_.wait(lock, [&] { return ticket == serving_ && Fits(cost); });
    ++serving_;
    Take(cost);
    // The next in line may fit too.
    changed_.notify_all();
}

bool MemoryBudget::TryAcquire(std::uint64_t cost) {
    const std::lock_guard lock(mutex_);
    if (nextTicket_ != serving_) return false;
    MakeRoomFor(cost);
    if (!FitsNow(cost)) return false;
    Take(cost);
    return true;
}

void MemoryBudget::AcquireNow(std::uint64_t cost) {
    const std::lock_guard lock(mutex_);
    MakeRoomFor(cost);
    Take(cost);
}

void MemoryBudget::Release(std::uint64_t cost) {
    {
        const std::lock_guard lock(mutex_);
        inFlight_ -= cost;
        --filesInFlight_;
        kept_.Freed(cost);
        if (cost >= kLargeFileBytes || inFlight_ + kept_.Bytes() > budget_) kept_.Return();
    }
    changed_.notify_all();
}

std::uint64_t PhysicalMemoryBytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
#endif
}

std::uint64_t DefaultMemoryBudgetBytes() {
    const std::uint64_t physical = PhysicalMemoryBytes();
    return physical ? physical / 2 : std::uint64_t(4) << 30;
}

}  // namespace zandrel
