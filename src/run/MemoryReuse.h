#pragma once

#include <cstdint>

namespace zandrel {

// Makes the process keep the memory of a converted picture for the next one instead of
// returning it to the system. A photograph's buffers run to tens of megabytes; handed back
// after every file, each new file pays the system again for every page it touches. What is kept
// counts against the memory budgets (MemoryBudget), which hand it back when a large picture
// comes or goes, or when the next file would not fit beside it; a file that starts with nothing
// else in flight reuses it instead. Call once at start-up, before converting.
void ReuseMemoryAcrossPictures();

// The memory that converted files freed and the allocator may keep for the next ones, as the
// memory budgets count it: at most what the files cost, from the last time it was handed back,
// less what files that started alone took from it again.
class KeptMemory {
public:
    virtual ~KeptMemory() = default;
    // A file that cost this much has freed its memory; the allocator may keep all of it.
    virtual void Freed(std::uint64_t cost) = 0;
    // A file that costs this much starts with nothing else in flight: the allocator serves it
    // from what it keeps free before it asks the system for more, so that much less stays kept
    // (nothing, when the file needs more than is kept).
    virtual void Reused(std::uint64_t cost) = 0;
    // The most the allocator may keep.
    virtual std::uint64_t Bytes() const = 0;
    // Hands what the allocator keeps free back to the system.
    virtual void Return() = 0;
};

// The process's allocator.
KeptMemory& ProcessKeptMemory();

}  // namespace zandrel
