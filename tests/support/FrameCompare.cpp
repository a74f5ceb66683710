/*
 * Compares decoded frames with reference images by widening the frame to 16-bit RGBA, the layout
 * references already have, so one loop serves all pixel formats. FrameMatchesPam loads its
 * reference and passes it to FrameMatches, which is FrameResembles with one limit for both mean
 * and peak. FrameResembles checks the dimensions and buffer length first, because ExpandToRgba16
 * indexes the pixels on the strength of them.
 */
#include "FrameCompare.h"

#include <cstdlib>
#include <cstring>

#include "FixturePath.h"

namespace zandrel::test {

namespace {

// Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255 becomes 65535.
// Samples of 16 bits are taken in the machine's byte order, through memcpy because the byte buffer
// promises no alignment for them.
std::uint16_t Channel(const std::uint8_t* pixel, PixelFormat format, int c) {
    if (Is16Bit(format)) {
        std::uint16_t v;
        std::memcpy(&v, pixel + 2 * c, 2);
        return v;
    }
    return std::uint16_t(pixel[c] * 257);
}

}  // namespace

// Reads width * height pixels without checking the buffer, so the caller must know that
// frame.pixels is that long.
std::vector<std::uint16_t> ExpandToRgba16(const Frame& frame) {
    std::vector<std::uint16_t> out(std::size_t(frame.width) * frame.height * 4);
    const int bpp = BytesPerPixel(frame.format);
    for (std::size_t i = 0; i < std::size_t(frame.width) * frame.height; ++i) {
        const std::uint8_t* p = frame.pixels.data() + i * bpp;
        std::uint16_t* o = &out[i * 4];
        switch (ChannelCount(frame.format)) {
            case 1:
                if (frame.format == PixelFormat::Indexed) {
                    // An index beyond the palette reads as transparent black, which keeps the
                    // lookup in bounds.
                    PaletteEntry e = p[0] < frame.palette.size() ? frame.palette[p[0]]
                                                                 : PaletteEntry{0, 0, 0, 0};
                    o[0] = e.r * 257, o[1] = e.g * 257, o[2] = e.b * 257, o[3] = e.a * 257;
                } else {
                    o[0] = o[1] = o[2] = Channel(p, frame.format, 0);
                    o[3] = 65535;
                }
                break;
            case 2:
                o[0] = o[1] = o[2] = Channel(p, frame.format, 0);
                o[3] = Channel(p, frame.format, 1);
                break;
            default:
                for (int c = 0; c < 3; ++c) o[c] = Channel(p, frame.format, c);
                o[3] = ChannelCount(frame.format) == 4 ? Channel(p, frame.format, 3) : 65535;
        }
    }
    return out;
}

::testing::AssertionResult FrameMatches(const Frame& frame, const Rgba16Image& reference,
                                        int tolerance) {
    // Once no sample exceeds the peak limit the mean cannot exceed it either, so here only the
    // peak check can fail.
    return FrameResembles(frame, reference, tolerance, tolerance);
}

::testing::AssertionResult FrameResembles(const Frame& frame, const Rgba16Image& reference,
                                          double meanTolerance, int peakTolerance) {
    if (frame.width != reference.width || frame.height != reference.height)
        return ::testing::AssertionFailure()
               << "size " << frame.width << "x" << frame.height << ", reference " << reference.width
               << "x" << reference.height;
    if (frame.pixels.size() != frame.RowBytes() * frame.height)
        return ::testing::AssertionFailure() << "pixel buffer has the wrong size";
    const std::vector<std::uint16_t> actual = ExpandToRgba16(frame);
    const bool eightBit = reference.maxval <= 255;
    // Undoes the scaling by 257 with rounding to the nearest step: 128 gives 0, 129 gives 1 and
    // 65535 gives 255.
    auto scale = [&](std::uint16_t v) { return eightBit ? (v + 128) / 257 : int(v); };
    double total = 0;
    std::size_t compared = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const std::size_t pixel = i / 4;
        const int channel = int(i % 4);
        // Alpha itself is still compared, so a pixel that is transparent only in the reference is
        // caught.
        if (channel < 3 && reference.rgba[pixel * 4 + 3] == 0) continue;
        const int difference = std::abs(scale(actual[i]) - scale(reference.rgba[i]));
        total += difference;
        ++compared;
        if (difference > peakTolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % frame.width << ", " << pixel / frame.width
                   << ") channel " << channel << ": " << scale(actual[i]) << ", reference "
                   << scale(reference.rgba[i]) << " (tolerance " << peakTolerance << ")";
    }
    // An empty image compares no samples; its mean is set to 0 instead of dividing by zero.
    const double mean = compared ? total / double(compared) : 0;
    if (mean > meanTolerance)
        return ::testing::AssertionFailure()
               << "mean difference " << mean << " above " << meanTolerance;
    return ::testing::AssertionSuccess() << "mean difference " << mean;
}

::testing::AssertionResult FrameMatchesPam(const Frame& frame, const std::string& pamFixture,
                                           int tolerance) {
    return FrameMatches(frame, ReadPam(FixturePath(pamFixture)), tolerance);
}

}  // namespace zandrel::test
