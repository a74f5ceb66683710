#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "Frame.h"

// The colour of one pixel as red, green, blue and alpha at the frame's own depth, whatever its
// format, so that frames stored differently (a palette against true colour) can be compared.
inline std::array<std::uint16_t, 4> ColourAt(const zandrel::Frame& frame, std::uint32_t x,
                                             std::uint32_t y) {
    using zandrel::PixelFormat;
    const std::uint8_t* pixel = frame.Row(y) + std::size_t(x) * BytesPerPixel(frame.format);
    if (frame.format == PixelFormat::Indexed) {
        const zandrel::PaletteEntry& e = frame.palette.at(pixel[0]);
        return {e.r, e.g, e.b, e.a};
    }
    const bool deep = Is16Bit(frame.format);
    std::uint16_t samples[4] = {};
    for (int c = 0; c < ChannelCount(frame.format); ++c) {
        if (deep)
            std::memcpy(&samples[c], pixel + 2 * c, 2);
        else
            samples[c] = pixel[c];
    }
    const std::uint16_t opaque = deep ? 0xffff : 0xff;
    switch (ChannelCount(frame.format)) {
        case 1:
            return {samples[0], samples[0], samples[0], opaque};
        case 2:
            return {samples[0], samples[0], samples[0], samples[1]};
        case 3:
            return {samples[0], samples[1], samples[2], opaque};
        default:
            return {samples[0], samples[1], samples[2], samples[3]};
    }
}

// Whether two frames have the same size and the same colour at every pixel.
inline bool SameColours(const zandrel::Frame& a, const zandrel::Frame& b) {
    if (a.width != b.width || a.height != b.height || Is16Bit(a.format) != Is16Bit(b.format))
        return false;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            if (ColourAt(a, x, y) != ColourAt(b, x, y)) return false;
    return true;
}
