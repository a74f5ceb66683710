#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Codec.h"

namespace zandrel {

struct ZlibStream {
    // Allocated without being cleared, so the pages past the compressed size stay untouched.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// The data as one zlib stream, compressed by libdeflate at level 5 in `pieces` parts, each on
// a thread of its own. Every part but the last loses its final-block mark and ends in an empty
// stored block, as a flush ends a part, so that the parts follow one another in one stream;
// each part starts without the 32 KiB before it, which costs a few hundred bytes a part.
// Throws EWriteError when the data cannot be compressed.
ZlibStream CompressInPieces(ByteView data, unsigned pieces);

}  // namespace zandrel
