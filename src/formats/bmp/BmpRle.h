#pragma once

#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Expands an RLE8 (bitCount 8) or RLE4 (bitCount 4) stream into the indices of a zeroed
// Indexed frame; pixels the stream skips keep index 0. Runs that reach past the right
// edge or the top row are clipped. A stream that ends before the end-of-bitmap marker
// and before its last row throws EInvalidGraphic.
void ExpandBmpRle(ByteView stream, int bitCount, Frame& frame);

// Walks the stream as ExpandBmpRle would for a width x height picture, writing nothing, and
// throws where it would: a damaged stream is refused before its frame is allocated.
void CheckBmpRle(ByteView stream, int bitCount, std::uint32_t width, std::uint32_t height);

}  // namespace zandrel
