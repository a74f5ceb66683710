#pragma once

#include <cstdint>

#include "BmpHeader.h"
#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Bytes one stored row of pixels takes, padded to 4 bytes.
std::uint64_t BmpRowStride(std::uint32_t width, int bitCount);

// Unpacks uncompressed (BI_RGB or bit-field) rows into a frame of the header's size:
// Indexed for up to 8 bits, Rgba8 with an alpha mask, Rgb8 otherwise. Throws
// EInvalidGraphic when the file ends before the last row.
Frame UnpackBmpRows(ByteView file, const BmpHeader& header);

}  // namespace zandrel
