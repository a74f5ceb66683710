#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Values of the compression field of a BMP info header.
enum BmpCompression : std::uint32_t {
    kBmpRgb = 0,
    kBmpRle8 = 1,
    kBmpRle4 = 2,
    kBmpBitfields = 3,
    kBmpJpeg = 4,
    kBmpPng = 5,
    kBmpAlphaBitfields = 6,
};

constexpr std::uint32_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpCoreHeaderSize = 12;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
constexpr std::uint32_t kBmpV2HeaderSize = 52;
constexpr std::uint32_t kBmpV3HeaderSize = 56;
constexpr std::uint32_t kBmpV4HeaderSize = 108;
constexpr std::uint32_t kBmpV5HeaderSize = 124;

// The colour space field of a V5 header naming a profile stored in the file ('MBED').
constexpr std::uint32_t kBmpProfileEmbedded = 0x4D424544;

struct BmpChannelMasks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// What the headers of a BMP file declare, checked for consistency: a supported bit
// depth and compression, a pixel offset inside the file after the headers, and a
// palette that lies in the file.
struct BmpHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kBmpRgb;
    // Channel layout of 16- and 32-bit pixels read through masks; alpha is non-zero
    // only when the file declares an alpha mask.
    BmpChannelMasks masks;
    // The file's colour table for 1-, 4- and 8-bit pixels (alpha 255).
    std::vector<PaletteEntry> palette;
    std::size_t pixelOffset = 0;
    // The ICC profile a V5 header embeds (colour space PROFILE_EMBEDDED), when it lies whole in
    // the file and within kMaxIccProfileBytes; empty otherwise. A linked profile is not read.
    ByteView iccProfile;

    bool UsesMasks() const { return bitCount == 16 || (bitCount == 32 && compression != kBmpRgb); }
};

// Reads the file header and the info header (any of the core, OS/2 2.x and Windows
// variants); throws EInvalidGraphic for anything malformed or unsupported. The sides are
// checked against the container's limits only (at most 2^31 - 1); the frame limits are the
// whole-frame decoder's to check.
BmpHeader ReadBmpHeader(ByteView file);

}  // namespace zandrel
