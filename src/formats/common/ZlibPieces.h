#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Bytes.h"
#include "WorkerPool.h"

namespace zandrel {

struct ZlibStream {
    // Allocated without being cleared, so the pages past the compressed size stay untouched.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// The data as one zlib stream, compressed by libdeflate at level 5 in parts of `partBytes`
// (the last one shorter) on the pool's threads. Every part but the last loses its final-block
// mark and ends in an empty stored block, as a flush ends a part, so that the parts follow one
// another in one stream; each part starts without the 32 KiB before it, which costs a few
// hundred bytes a part. The parts depend only on the data and the part size, so the stream is
// the same whatever the number of threads. Throws EWriteError when the data cannot be
// compressed.
ZlibStream CompressInParts(ByteView data, std::size_t partBytes, WorkerPool& pool);

}  // namespace zandrel
