#include "Quantize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "FrameCompare.h"

namespace zandrel {
namespace {

Frame Gradient(std::uint32_t w, std::uint32_t h, bool alpha) {
    Frame frame = MakeFrame(w, h, alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    const int bpp = alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = frame.Row(y) + x * bpp;
            p[0] = std::uint8_t(x * 255 / (w - 1));
            p[1] = std::uint8_t(y * 255 / (h - 1));
            p[2] = std::uint8_t((x + y) * 127 / (w + h - 2));
            if (alpha) p[3] = x < w / 4 ? 0 : 255;
        }
    return frame;
}

int MaxDifference(const Frame& a, const Frame& b) {
    const auto pa = test::ExpandToRgba16(a), pb = test::ExpandToRgba16(b);
    int worst = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        if (pb[i - i % 4 + 3] != 0) worst = std::max(worst, std::abs(pa[i] / 257 - pb[i] / 257));
    return worst;
}

TEST(QuantizeToPalette, KeepsUpTo256ColoursExactly) {
    Frame frame = MakeFrame(16, 16, PixelFormat::Rgb8);
    for (std::size_t i = 0; i < 256; ++i) {
        frame.pixels[i * 3] = std::uint8_t(i);
        frame.pixels[i * 3 + 1] = std::uint8_t(255 - i);
        frame.pixels[i * 3 + 2] = std::uint8_t(i * 7);
    }
    const Frame indexed = QuantizeToPalette(frame);
    EXPECT_EQ(indexed.format, PixelFormat::Indexed);
    EXPECT_EQ(indexed.palette.size(), 256u);
    EXPECT_EQ(indexed.indexBits, 8);
    EXPECT_EQ(MaxDifference(indexed, frame), 0);

    Frame twoColours = MakeFrame(3, 1, PixelFormat::Rgb8);
    twoColours.pixels = {9, 9, 9, 200, 0, 0, 9, 9, 9};
    const Frame small = QuantizeToPalette(twoColours);
    EXPECT_EQ(small.palette.size(), 2u);
    EXPECT_EQ(small.indexBits, 1);
    EXPECT_EQ(MaxDifference(small, twoColours), 0);
}

TEST(QuantizeToPalette, ChoosesAnAdaptivePaletteForManyColours) {
    const Frame frame = Gradient(64, 64, false);
    const Frame indexed = QuantizeToPalette(frame);
    EXPECT_LE(indexed.palette.size(), 256u);
    EXPECT_GT(indexed.palette.size(), 64u);
    EXPECT_EQ(indexed.indexBits, 8);
    for (std::uint8_t index : indexed.pixels) ASSERT_LT(index, indexed.palette.size());
    // A smooth 64 x 64 gradient stays within a few levels per channel.
    EXPECT_LE(MaxDifference(indexed, frame), 12);
}

TEST(QuantizeToPalette, PixelsUnderHalfOpacityShareOneTransparentEntry) {
    for (std::uint32_t size : {8u, 64u}) {  // exact and adaptive palettes
        const Frame frame = Gradient(size, size, true);
        const Frame indexed = QuantizeToPalette(frame);
        std::set<std::uint8_t> transparentIndices;
        for (std::uint32_t y = 0; y < size; ++y)
            for (std::uint32_t x = 0; x < size; ++x) {
                const PaletteEntry entry = indexed.palette[indexed.Row(y)[x]];
                EXPECT_EQ(entry.a, x < size / 4 ? 0 : 255);
                if (entry.a == 0) transparentIndices.insert(indexed.Row(y)[x]);
            }
        EXPECT_EQ(transparentIndices.size(), 1u);
        EXPECT_LE(MaxDifference(indexed, frame), size == 8 ? 0 : 12);
    }
}

TEST(QuantizeToPalette, EarlierPicturesDoNotColourALaterOne) {
    // The histogram is kept between calls; a later picture must quantise as it would alone.
    const Frame later = Gradient(40, 90, false);
    Frame alone;
    std::thread([&] { alone = QuantizeToPalette(later); }).join();

    QuantizeToPalette(Gradient(64, 64, true));
    QuantizeToPalette(Gradient(300, 20, false));
    const Frame after = QuantizeToPalette(later);
    EXPECT_EQ(after.pixels, alone.pixels);
    ASSERT_EQ(after.palette.size(), alone.palette.size());
    for (std::size_t i = 0; i < after.palette.size(); ++i) {
        EXPECT_EQ(after.palette[i].r, alone.palette[i].r) << i;
        EXPECT_EQ(after.palette[i].g, alone.palette[i].g) << i;
        EXPECT_EQ(after.palette[i].b, alone.palette[i].b) << i;
    }
}

}  // namespace
}  // namespace zandrel
