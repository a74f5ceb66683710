#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Frame.h"

namespace zandrel::test {

// Frames whose pixels differ from one to the next, for encoder round trips that the core's
// tests and the comparisons with other readers share.

// Samples that differ from pixel to pixel and channel to channel; 16-bit samples use both
// bytes unevenly, so that a byte-order slip shows.
Frame PatternFrame(PixelFormat format, std::uint32_t width, std::uint32_t height);

// A 19 x 11 Indexed frame of `bits` per index using every entry of a palette of paletteSize;
// with translucent, every entry but the last has its own alpha.
Frame IndexedPatternFrame(int bits, std::size_t paletteSize, bool translucent);

// A width x height Indexed frame at indexBits whose indices cycle through an opaque palette
// of paletteSize entries.
Frame IndexedGrid(int indexBits, std::size_t paletteSize, std::uint32_t width,
                  std::uint32_t height);

// A 21 x 13 Indexed frame whose indices cycle through the given palette.
Frame FrameWithPalette(std::vector<PaletteEntry> palette);

// size opaque entries, all different.
std::vector<PaletteEntry> OpaquePalette(std::size_t size);

// Channels rising smoothly across and down the frame, alpha included.
Frame Gradient(PixelFormat format, std::uint32_t width, std::uint32_t height);

// 48 x 32 smooth content (grey or colour) that a 4:2:0 JPEG at quality 90 reproduces closely.
Frame SmoothFrame(PixelFormat format);

// The largest difference between two runs of samples.
int LargestDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);

}  // namespace zandrel::test
