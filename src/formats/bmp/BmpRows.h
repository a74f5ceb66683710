#pragma once

#include <cstdint>
#include <functional>

#include "BmpHeader.h"
#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Bytes one stored row of pixels takes, padded to 4 bytes.
std::uint64_t BmpRowStride(std::uint32_t width, int bitCount);

// Throws EInvalidGraphic when the file ends before the last row of uncompressed pixels.
void CheckBmpRowsPresent(ByteView file, const BmpHeader& header);

// The format uncompressed (BI_RGB or bit-field) rows unpack to: Indexed for up to 8 bits,
// Rgba8 with an alpha mask, Rgb8 otherwise; and the unpacking of one stored row into it.
struct BmpRowUnpacker {
    PixelFormat format;
    std::function<void(const std::uint8_t* in, std::uint8_t* out)> unpack;
};
BmpRowUnpacker BmpRowUnpackerFor(const BmpHeader& header);

// Where row y of the picture (counted from the top) is stored in the file.
const std::uint8_t* BmpStoredRow(ByteView file, const BmpHeader& header, std::uint32_t y);

// Unpacks uncompressed (BI_RGB or bit-field) rows into a frame of the header's size:
// Indexed for up to 8 bits, Rgba8 with an alpha mask, Rgb8 otherwise. Throws
// EInvalidGraphic when the file ends before the last row.
Frame UnpackBmpRows(ByteView file, const BmpHeader& header);

}  // namespace zandrel
