#pragma once

#include <memory>

#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Writes an Indexed frame as 1, 4 or 8 bits per pixel with its palette, Rgb8 as 24-bit
// and Rgba8 as 32-bit with an alpha mask; rows bottom-up, 96 dpi. The frame's ICC profile, if
// it has one, goes into a V5 header as an embedded profile after the pixels; no other metadata.
// Throws EWriteError for any other format or an inconsistent frame.
Bytes EncodeBmpFrame(const Frame& frame);

// The same file written in strips: Rgb8, Rgba8 or Indexed with all 256 palette entries (nullptr
// for a smaller palette, which grows with the indices the pixels use). The headers go out at
// once, then each strip's rows at their place from the bottom of the file up.
std::unique_ptr<StripWriter> WriteBmpStrips(const Frame& shape, ByteSink& out);

}  // namespace zandrel
