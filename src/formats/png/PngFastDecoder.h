#pragma once

#include <cstdint>
#include <optional>

#include "Codec.h"

namespace zandrel {

// Decodes a non-interlaced PNG whose chunks are all among IHDR, iCCP, PLTE, tRNS, eXIf, IDAT
// and IEND, each whole, in order and with a matching CRC, inflating the image data in one call.
// Returns nothing for any file it does not take, damaged ones included, so that the general
// decoder makes the decision on it; throws EInvalidGraphic only for a size beyond the limits.
std::optional<Frame> DecodePngFast(ByteView bytes);

// Deflate expands at most 1032 times (a 258-byte match in two bits), so image data of
// fewer than pictureBytes / 1032 bytes cannot hold the picture: throws EInvalidGraphic,
// before anything the size of the picture is allocated.
void RefuseImageDataTooShort(std::uint64_t imageDataBytes, std::uint64_t pictureBytes);

}  // namespace zandrel
