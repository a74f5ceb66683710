#pragma once

#include "Codec.h"
#include "PngChunkIndex.h"

namespace zandrel {

// The general PNG reader, on libspng: every colour type, depth and interlacing, every chunk
// order the format allows. It decides on each file the fast reader does not take, damaged
// ones included. `index` is the bytes' own. Throws EInvalidGraphic for a file it refuses.
Frame DecodePngWithLibspng(ByteView bytes, const PngChunkIndex& index);

}  // namespace zandrel
