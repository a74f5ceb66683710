#pragma once

#include <cstddef>

namespace zandrel::test {

// Records the largest single request to operator new made on the current thread while an
// instance lives. The executable that uses it replaces the global operator new and delete
// (LargestAllocation.cpp, compiled into that executable).
class LargestAllocation {
public:
    LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    ~LargestAllocation();

    std::size_t Bytes() const;
};

}  // namespace zandrel::test
