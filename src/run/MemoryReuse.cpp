#include "MemoryReuse.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zandrel {

void ReuseMemoryAcrossPictures() {
#if defined(__GLIBC__)
    // Large blocks come from the heap rather than from mappings of their own, which are
    // unmapped on release, and the heap is not trimmed after each picture.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace zandrel
