#pragma once

#include <cstdint>
#include <vector>

#include "Frame.h"

namespace zandrel {

// How the samples a TIFF stores become the channels of a frame.
struct SamplePlan {
    PixelFormat format = PixelFormat::Rgb8;
    // 1, 2, 4, 8 or 16; for grey also 9 to 15 and 32 (scaled to 16), or 32 and 64 with floats.
    int bitsPerSample = 8;
    // IEEE floating-point samples (grey only): 0 to 1 is black to white, beyond is clamped.
    bool floatingPoint = false;
    // Two's-complement integer samples (32-bit grey only): the type's range runs from black to
    // white, so 0 is mid-grey and negative values are darker.
    bool signedSamples = false;
    int samplesPerPixel = 1;
    bool separatePlanes = false;
    // For each stored sample, the frame channel it fills, or -1 when it is dropped.
    std::vector<int> channelOfSample;
    // Grey stored as min-is-white (not used for 1-bit, which gets a palette instead).
    bool invertGray = false;
    // Colour samples are multiplied by alpha (associated alpha).
    bool premultiplied = false;
    std::vector<PaletteEntry> palette;  // Indexed only

    // Whether a stored row is already a row of the frame, byte for byte.
    bool StoresRowsAsIs(const Frame& frame) const;
};

// A decoded strip or tile: its place in the picture and the layout of its buffer.
struct Block {
    std::uint32_t x = 0, y = 0, columns = 0, rows = 0;
    int plane = 0;  // the sample held, for separate planes
    std::uint64_t rowBytes = 0;
};

// Copies the samples of a decoded block into the frame. Grey of fewer than 8 bits is scaled
// to 8, deeper integer grey and floating-point grey to 16, 16-bit samples into an 8-bit frame
// to 8; indices and other samples are copied.
// The block must lie within the frame and its buffer hold block.rows rows of block.rowBytes bytes.
void PlaceSamples(const SamplePlan& plan, const std::uint8_t* buffer, const Block& block,
                  Frame& frame);

// Applies what only the complete frame can: inverting min-is-white grey and dividing
// associated alpha out of the colour channels.
void FinishSamples(const SamplePlan& plan, Frame& frame);

// Stores libtiff's RGBA raster (A, B, G, R from the high byte) into an Rgb8 or Rgba8 frame of
// the same size, dividing alpha out when the raster is premultiplied.
void StoreAbgrPixels(const std::vector<std::uint32_t>& raster, bool premultiplied, Frame& frame);

}  // namespace zandrel
