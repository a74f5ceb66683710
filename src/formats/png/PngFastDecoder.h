#pragma once

#include <string>
#include <variant>

#include "Codec.h"
#include "PngChunkIndex.h"

namespace zandrel {

// Why the fast reader leaves a file to the general one.
struct PngHandOver {
    std::string why;
    // Whether `why` names damage that no reader can read past (a critical chunk's CRC, a cut
    // file, image data that does not inflate to the rows): the reason to give when the general
    // reader refuses the file, rather than its own.
    bool damage = false;
};

// Decodes a non-interlaced PNG whose critical chunks are in order and whole, inflating the
// image data in one call and rebuilding the rows one after the other. Every chunk's CRC is
// checked; iCCP, PLTE, tRNS and eXIf are read, and the ancillary chunks the frame does not
// need are passed over where libspng's limits on them cannot be reached.
// Hands over every file it does not take, damaged ones included, so that the general reader
// decides on it; throws EInvalidGraphic only for a size beyond the limits.
std::variant<Frame, PngHandOver> DecodePngFast(ByteView bytes, const PngChunkIndex& index);

}  // namespace zandrel
