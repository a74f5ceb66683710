#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Frame.h"

namespace zandrel {

// Helpers shared by the codecs that store palette indices.

// The largest index any pixel of an Indexed frame holds (0 for an empty frame).
std::uint8_t MaxIndex(const Frame& frame);

// The fewest bits (1 to 8) that number `count` palette entries.
int BitsToHold(std::size_t count);

// The smallest packed sample depth (1, 2, 4 or 8) of at least `bits`.
int PackedDepthFor(int bits);

// Grows the palette with opaque black entries until every index in the pixels has one.
void PadPaletteToIndices(Frame& frame);

// Fills an Indexed frame's pixels from rows of indices packed `bits` to a sample, most
// significant bits first, each row starting on a byte of its own (packedRow bytes apart).
void UnpackIndices(const std::uint8_t* packed, std::size_t packedRow, int bits, Frame& frame);

// The frame's indices packed `bits` (1, 2 or 4) to a sample, rows padded to whole bytes.
std::vector<std::uint8_t> PackIndices(const Frame& frame, int bits);

}  // namespace zandrel
