/*
 * Fills frames from formulas on pixel position alone, without randomness, so a failing round trip
 * can be repeated exactly. Each builder gets its buffer from MakeFrame, then writes samples or,
 * for Indexed frames, a palette and indices into it. Indices are taken modulo the palette size, so
 * the palette must not be empty.
 */
#include "PatternFrames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zandrel::test {

Frame PatternFrame(PixelFormat format, std::uint32_t width, std::uint32_t height) {
    Frame frame = MakeFrame(width, height, format);
    const int channels = ChannelCount(format);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The x * y term makes the step between neighbours change from row to row. At x =
                // 1, y = 0, c = 0 the value is 2741 (0x0AB5): a 16-bit sample keeps it, an 8-bit
                // one stores 0xB5 ^ 0x0A = 0xBF.
                const std::uint32_t v = x * 2741 + y * 6271 + std::uint32_t(c) * 12345 + x * y;
                const std::size_t sample = (std::size_t(y) * width + x) * channels + c;
                if (Is16Bit(format)) {
                    const std::uint16_t s = std::uint16_t(v);
                    std::memcpy(&frame.pixels[sample * 2], &s, 2);
                } else {
                    frame.pixels[sample] = std::uint8_t(v ^ (v >> 8));
                }
            }
    return frame;
}

// Nothing here checks that paletteSize fits in the given bits; the caller must pick a matching
// pair.
Frame IndexedPatternFrame(int bits, std::size_t paletteSize, bool translucent) {
    Frame frame = MakeFrame(19, 11, PixelFormat::Indexed);
    frame.indexBits = bits;
    for (std::size_t i = 0; i < paletteSize; ++i)
        frame.palette.push_back({std::uint8_t(i * 37), std::uint8_t(255 - i * 11),
                                 std::uint8_t(i * 101), std::uint8_t(translucent ? i * 53 : 255)});
    // With five entries the alphas are 0, 53, 106, 159 and 255.
    if (translucent) frame.palette.back().a = 255;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint8_t((i * 7 + i / 19) % paletteSize);
    return frame;
}

Frame IndexedGrid(int indexBits, std::size_t paletteSize, std::uint32_t width,
                  std::uint32_t height) {
    // Unlike IndexedPatternFrame the size is free, so row widths that do not fill whole bytes at
    // indexBits can be tried.
    Frame frame = MakeFrame(width, height, PixelFormat::Indexed);
    frame.indexBits = indexBits;
    for (std::size_t i = 0; i < paletteSize; ++i)
        frame.palette.push_back(PaletteEntry{std::uint8_t(i * 37), std::uint8_t(255 - i * 11),
                                             std::uint8_t(i * 101 % 256), 255});
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            frame.Row(y)[x] = std::uint8_t((x * 3 + y * 5) % paletteSize);
    return frame;
}

Frame FrameWithPalette(std::vector<PaletteEntry> palette) {
    Frame frame = MakeFrame(21, 13, PixelFormat::Indexed);
    frame.palette = std::move(palette);
    // i / 21 is the row number. A row advances the index by 21 * 7 = 147, a multiple of 3, so
    // without this term a three-entry palette would give identical rows.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint8_t((i * 7 + i / 21) % frame.palette.size());
    return frame;
}

// Since 37 is odd, i * 37 modulo 256 differs for each i below 256, so red alone keeps up to 256
// entries distinct; entry 7 wraps from 259 to 3.
std::vector<PaletteEntry> OpaquePalette(std::size_t size) {
    std::vector<PaletteEntry> palette;
    for (std::size_t i = 0; i < size; ++i)
        palette.push_back(
            {std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 101), 255});
    return palette;
}

Frame Gradient(PixelFormat format, std::uint32_t width, std::uint32_t height) {
    Frame frame = MakeFrame(width, height, format);
    const int channels = ChannelCount(format);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The offset counts one byte per channel, so the format must be an 8-bit one.
            std::uint8_t* p = frame.Row(y) + x * channels;
            const std::uint8_t values[] = {std::uint8_t(x * 255 / width),
                                           std::uint8_t(y * 255 / height),
                                           std::uint8_t((x * 7 + y * 13) & 0xFF),
                                           std::uint8_t((x + y) * 255 / (width + height))};
            // Copies only the first values the format has room for: a two-channel frame gets the x
            // ramp as grey and the y ramp as alpha.
            std::memcpy(p, values, channels);
        }
    return frame;
}

Frame SmoothFrame(PixelFormat format) {
    Frame frame = MakeFrame(48, 32, format);
    const int channels = ChannelCount(format);
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            std::uint8_t* p = frame.Row(y) + x * channels;
            // The factors suit 48 x 32: the peaks are 47 * 5 = 235 and 31 * 7 = 217, and the third
            // channel stays at 75 or more. No value wraps, which would put a hard edge into the
            // smooth content.
            p[0] = std::uint8_t(x * 5);
            if (channels == 3) p[1] = std::uint8_t(y * 7), p[2] = std::uint8_t(200 - x * 2 - y);
        }
    return frame;
}

int LargestDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    int largest = 0;
    // The bytes are promoted to int before subtracting, so 3 - 250 gives 247 and does not wrap. A
    // count of 0 yields 0.
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

}  // namespace zandrel::test
