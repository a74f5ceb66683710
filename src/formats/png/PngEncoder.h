#pragma once

#include <memory>

#include "Codec.h"

namespace zandrel {

// A frame as a PNG of the colour type and depth that store its format: true colour and grey
// rows filtered adaptively, palette indices packed to the fewest bits and left unfiltered.
// Throws EWriteError for a frame with no pixels or whose buffer does not match its size.
Bytes EncodePng(const Frame& frame);

// The same for a frame not needed afterwards, released once the file is written.
Bytes EncodePngReusingFrame(Frame&& frame);

// The same file written in strips as they come: true colour and grey, or Indexed with all 256
// palette entries (nullptr for a smaller palette, which grows with the indices the pixels use).
std::unique_ptr<StripWriter> WritePngStrips(const Frame& shape, ByteSink& out);

}  // namespace zandrel
