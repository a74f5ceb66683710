#pragma once

#include <optional>

#include "Codec.h"

namespace zandrel {

// Decodes a non-interlaced PNG whose chunks are all among IHDR, PLTE, tRNS, eXIf, IDAT and
// IEND, each whole, in order and with a matching CRC, inflating the image data in one call.
// Returns nothing for any file it does not take, damaged ones included, so that the general
// decoder makes the decision on it; throws EInvalidGraphic only for a size beyond the limits.
std::optional<Frame> DecodePngFast(ByteView bytes);

}  // namespace zandrel
