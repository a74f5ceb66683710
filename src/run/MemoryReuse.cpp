#include "MemoryReuse.h"

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#include <mutex>

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

namespace zandrel {

namespace {

class ProcessHeap final : public KeptMemory {
public:
    void Freed(std::uint64_t cost) override {
        const std::lock_guard lock(mutex_);
        kept_ += cost;
    }
    void Reused(std::uint64_t cost) override {
        const std::lock_guard lock(mutex_);
        kept_ -= std::min(kept_, cost);
    }
    std::uint64_t Bytes() const override {
        const std::lock_guard lock(mutex_);
        return kept_;
    }
    void Return() override {
        const std::lock_guard lock(mutex_);
#if defined(__GLIBC__)
        // Every arena's free pages, not only the top of the heap: a freed picture is often
        // below blocks still in use.
        malloc_trim(0);
#elif defined(_WIN32)
        // The system heap gives blocks of more than about half a megabyte mappings of their
        // own, unmapped when freed; this releases what its segments hold free besides.
        _heapmin();
#endif
        kept_ = 0;
    }

private:
    mutable std::mutex mutex_;
    std::uint64_t kept_ = 0;
};

}  // namespace

void ReuseMemoryAcrossPictures() {
#if defined(__GLIBC__)
    // Large blocks come from the heap rather than from mappings of their own, which are
    // unmapped on release, and the heap is not trimmed after each picture: the budgets decide
    // when freed memory goes back (ProcessKeptMemory().Return()).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // One heap for every thread. A file is decoded on whichever thread takes it (a worker, or
    // the thread that waits for it), and with a heap per thread each heap grows to hold a
    // photograph's frames of its own, which the others cannot use: four turned photos in one
    // run held 165 MB instead of 115 MB and touched a third more pages. A thread's heap is also
    // limited to 64 MiB, so a frame and its turned copy spill into the first heap anyway.
    mallopt(M_ARENA_MAX, 1);
#endif
}

KeptMemory& ProcessKeptMemory() {
    static ProcessHeap heap;
    return heap;
}

}  // namespace zandrel
