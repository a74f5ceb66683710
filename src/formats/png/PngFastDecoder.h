#pragma once

#include <cstdint>
#include <optional>

#include "Codec.h"

namespace zandrel {

// Decodes a non-interlaced PNG whose critical chunks are in order and whole, inflating the
// image data in one call. Every chunk's CRC is checked; iCCP, PLTE, tRNS and eXIf are read, and
// the ancillary chunks the frame does not need are passed over once libspng's rules accept
// them (see LibspngTakesTheAncillaryChunks).
// Returns nothing for any file it does not take, damaged ones included, so that the general
// decoder makes the decision on it; throws EInvalidGraphic only for a size beyond the limits.
std::optional<Frame> DecodePngFast(ByteView bytes);

// Deflate expands at most 1032 times (a 258-byte match in two bits), so image data of
// fewer than pictureBytes / 1032 bytes cannot hold the picture: throws EInvalidGraphic,
// before anything the size of the picture is allocated.
void RefuseImageDataTooShort(std::uint64_t imageDataBytes, std::uint64_t pictureBytes);

}  // namespace zandrel
