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

// The same for filtered image rows of pixels `pixelBytes` bytes wide: each part takes the run
// encoder (RunDeflate) where it comes close to the general one on a sample of the part, or
// compresses smaller, and the general one otherwise. The bytes depend only on the data,
// `pixelBytes` and `last`. Returns the bytes written to `out`, which has room for
// DeflatePartBound(data.size()).
std::size_t CompressRowsPart(ByteView data, std::size_t pixelBytes, bool last, std::uint8_t* out);

// Whether CompressRowsPart gives these rows to the run encoder (if it fits in the room given).
bool RunsPay(ByteView data, std::size_t pixelBytes);

}  // namespace zandrel
