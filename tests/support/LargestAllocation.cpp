#include "LargestAllocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool recording = false;
thread_local std::size_t largest = 0;

}  // namespace

namespace zandrel::test {

LargestAllocation::LargestAllocation() {
    largest = 0;
    recording = true;
}

LargestAllocation::~LargestAllocation() {
    recording = false;
}

std::size_t LargestAllocation::Bytes() const {
    return largest;
}

}  // namespace zandrel::test

// The request is noted before it is met, so a request the system refuses counts too. The
// array and nothrow forms of the standard library call this one.
void* operator new(std::size_t size) {
    if (recording && size > largest) largest = size;
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
