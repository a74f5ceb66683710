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

// What the fast reader makes of a file before its pixels: the frame's shape (size, format,
// palette as the file gives it, orientation, profile) and how its stored rows become the
// frame's.
struct PngFastPlan {
    PngHeader header;
    Frame shape;
    // Of a stored row without its filter type byte, and the filters' distance between pixels.
    std::size_t rowBytes = 0;
    int bytesPerPixel = 1;
    // Grey or RGB samples with a tRNS colour key, which gives each pixel an alpha sample.
    bool colourKey = false;
    std::uint16_t key[3] = {};
};

// The chunk walk and checks of DecodePngFast, without the pixels: the plan of a file it takes,
// or why it leaves it. A wholeFrame plan holds the size to the frame's pixel limit, any other
// only to the limit per side. Throws EInvalidGraphic where DecodePngFast does.
std::variant<PngFastPlan, PngHandOver> PlanPngFast(ByteView bytes, const PngChunkIndex& index,
                                                   bool wholeFrame);

// One stored row, unfiltered, as the plan's frame holds it: 16-bit samples in native order,
// samples under 8 bits one to a byte (grey scaled to 255), a colour key made an alpha sample.
void StorePngRow(const PngFastPlan& plan, const std::uint8_t* row, std::uint8_t* out);

}  // namespace zandrel
