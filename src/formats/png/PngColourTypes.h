#pragma once

#include <cstdint>

#include "Frame.h"

namespace zandrel {

enum PngColourType : std::uint8_t {
    kPngGray = 0,
    kPngRgb = 2,
    kPngIndexed = 3,
    kPngGrayAlpha = 4,
    kPngRgba = 6,
};

// What one colour type is: its samples per pixel, the bit depths it allows and the frame format
// it decodes to at 8 and 16 bits, with and without a tRNS colour key (which gives grey and RGB
// an alpha sample, and palettes alpha in their entries).
struct PngColourTypeInfo {
    PngColourType type;
    int channels;
    std::uint32_t depths;  // bit n set: depth n allowed
    PixelFormat format8, format16, withKey8, withKey16;
};

// The entry of a colour type; nothing for a number PNG does not define.
const PngColourTypeInfo* FindPngColourType(int type);

bool PngDepthAllowed(const PngColourTypeInfo& info, int bitDepth);

// The frame format a colour type and bit depth decode to.
PixelFormat PngFrameFormat(const PngColourTypeInfo& info, int bitDepth, bool hasColourKey);

// The colour type that stores a frame format. Throws EWriteError for none.
PngColourType PngColourTypeFor(PixelFormat format);

}  // namespace zandrel
