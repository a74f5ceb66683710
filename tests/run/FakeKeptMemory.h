#pragma once

#include <algorithm>
#include <cstdint>

#include "MemoryReuse.h"

namespace zandrel::test {

// The allocator's kept memory as a budget sees it, with a count of the times it was handed back.
class FakeKeptMemory final : public KeptMemory {
public:
    void Freed(std::uint64_t cost) override { kept += cost; }
    void Reused(std::uint64_t cost) override { kept -= std::min(kept, cost); }
    std::uint64_t Bytes() const override { return kept; }
    void Return() override {
        kept = 0;
        ++returns;
    }

    std::uint64_t kept = 0;
    int returns = 0;
};

}  // namespace zandrel::test
