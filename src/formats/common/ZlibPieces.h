#pragma once

#include <cstddef>
#include <cstdint>

#include "Bytes.h"

namespace zandrel {

// The two bytes that open a zlib stream of deflate data with a 32 KiB window.
inline constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9c};

// The most bytes CompressDeflatePart writes for `size` bytes of data.
std::size_t DeflatePartBound(std::size_t size);

// One part of a deflate stream, compressed on its own: it does not refer to the data before
// it, so parts can be compressed on separate threads. Every part but the last ends on a byte
// boundary with no final block, as a flush ends it, so that parts written one after another
// make one stream; the last ends the stream. The bytes depend only on the data and `last`.
// Returns the bytes written to `out`, which has room for DeflatePartBound(data.size()).
// Throws EWriteError when the data cannot be compressed.
std::size_t CompressDeflatePart(ByteView data, bool last, std::uint8_t* out);

// The same for image rows, filtered as PNG filters them (`filtered`: each row by the filter
// that suits it; otherwise palette indices, stored as they are), of pixels `pixelBytes` bytes
// wide. Each part takes the route ChooseRowsRoute gives it. The bytes depend only on the data,
// `pixelBytes`, `filtered` and `last`. Returns the bytes written to `out`, which has room for
// DeflatePartBound(data.size()).
std::size_t CompressRowsPart(ByteView data, std::size_t pixelBytes, bool filtered, bool last,
                             std::uint8_t* out);

// How CompressRowsPart codes a part of filtered rows, chosen from a sample of it: the run
// encoder (RunDeflate) where it does as well as libdeflate's fast level; that fast level for
// noisy rows and where runs come a little short of it (a photograph's fine detail and texture);
// libdeflate's usual level otherwise (repeats at other distances: screenshots, drawings), for
// parts too small to sample and for palette indices.
enum class RowsRoute { Runs, Fast, Usual };
RowsRoute ChooseRowsRoute(ByteView data, std::size_t pixelBytes, bool filtered);

}  // namespace zandrel
