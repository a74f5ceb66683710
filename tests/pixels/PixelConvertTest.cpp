#include "PixelConvert.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FrameCompare.h"

namespace zandrel {
namespace {

// What the JPEG, BMP and GIF encoders store.
constexpr PixelFormat kGreyOrColour[] = {PixelFormat::Gray8, PixelFormat::Rgb8};
constexpr PixelFormat kPaletteOrColour[] = {PixelFormat::Indexed, PixelFormat::Rgb8,
                                            PixelFormat::Rgba8};
constexpr PixelFormat kPaletteOnly[] = {PixelFormat::Indexed};
const PixelStorage kJpegLike{.storedFormats = kGreyOrColour};
const PixelStorage kBmpLike{.storedFormats = kPaletteOrColour};
const PixelStorage kGifLike{.storedFormats = kPaletteOnly, .storesPaletteAlpha = true};

Frame Filled(PixelFormat format, std::initializer_list<std::uint8_t> pixel, std::uint32_t w = 2) {
    Frame frame = MakeFrame(w, 1, format);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = *(pixel.begin() + i % pixel.size());
    return frame;
}

Frame Filled16(PixelFormat format, std::initializer_list<std::uint16_t> pixel) {
    Frame frame = MakeFrame(2, 1, format);
    for (std::size_t i = 0; i < frame.pixels.size() / 2; ++i)
        std::memcpy(&frame.pixels[2 * i], pixel.begin() + i % pixel.size(), 2);
    return frame;
}

std::vector<std::uint16_t> FirstPixel(const Frame& frame) {
    const std::vector<std::uint16_t> all = test::ExpandToRgba16(frame);
    return {all.begin(), all.begin() + 4};
}

std::vector<std::uint16_t> Rgba(int r, int g, int b, int a = 255) {
    return {std::uint16_t(r * 257), std::uint16_t(g * 257), std::uint16_t(b * 257),
            std::uint16_t(a * 257)};
}

TEST(ToStoredFormat, ChoosesTheNearestStoredFormat) {
    Frame paletteWithAlpha = Filled(PixelFormat::Indexed, {0, 1});
    paletteWithAlpha.palette = {{10, 20, 30, 255}, {0, 0, 0, 0}};
    Frame opaquePalette = paletteWithAlpha;
    opaquePalette.palette[1].a = 255;
    const struct {
        const char* name;
        Frame frame;
        const PixelStorage& target;
        PixelFormat expected;
        std::vector<std::uint16_t> firstPixel;
    } cases[] = {
        {"rgb to jpeg", Filled(PixelFormat::Rgb8, {1, 2, 3}), kJpegLike, PixelFormat::Rgb8,
         Rgba(1, 2, 3)},
        {"grey stays grey in jpeg", Filled(PixelFormat::Gray8, {77}), kJpegLike, PixelFormat::Gray8,
         Rgba(77, 77, 77)},
        {"half-transparent red over white", Filled(PixelFormat::Rgba8, {255, 0, 0, 128}), kJpegLike,
         PixelFormat::Rgb8, Rgba(255, 127, 127)},
        {"grey alpha over white stays grey", Filled(PixelFormat::GrayAlpha8, {0, 0}), kJpegLike,
         PixelFormat::Gray8, Rgba(255, 255, 255)},
        {"16-bit rounds to 8", Filled16(PixelFormat::Rgb16, {0x8080, 0xFFFF, 0x0080}), kJpegLike,
         PixelFormat::Rgb8, Rgba(128, 255, 0)},
        {"palette expands for jpeg", opaquePalette, kJpegLike, PixelFormat::Rgb8, Rgba(10, 20, 30)},
        {"grey becomes a grey palette in bmp", Filled(PixelFormat::Gray8, {200}), kBmpLike,
         PixelFormat::Indexed, Rgba(200, 200, 200)},
        {"16-bit grey to bmp", Filled16(PixelFormat::Gray16, {0xFFFF}), kBmpLike,
         PixelFormat::Indexed, Rgba(255, 255, 255)},
        {"alpha kept in bmp", Filled(PixelFormat::Rgba8, {1, 2, 3, 4}), kBmpLike,
         PixelFormat::Rgba8, Rgba(1, 2, 3, 4)},
        {"grey alpha to bmp", Filled(PixelFormat::GrayAlpha8, {9, 99}), kBmpLike,
         PixelFormat::Rgba8, Rgba(9, 9, 9, 99)},
        {"palette alpha kept in bmp as rgba", paletteWithAlpha, kBmpLike, PixelFormat::Rgba8,
         Rgba(10, 20, 30)},
        {"opaque palette stays in bmp", opaquePalette, kBmpLike, PixelFormat::Indexed,
         Rgba(10, 20, 30)},
        {"palette alpha stays in gif", paletteWithAlpha, kGifLike, PixelFormat::Indexed,
         Rgba(10, 20, 30)},
        {"rgb quantised for gif", Filled(PixelFormat::Rgb8, {5, 6, 7}), kGifLike,
         PixelFormat::Indexed, Rgba(5, 6, 7)},
        {"16-bit rgba to gif", Filled16(PixelFormat::Rgba16, {0xFFFF, 0, 0, 0xFFFF}), kGifLike,
         PixelFormat::Indexed, Rgba(255, 0, 0)},
        {"grey alpha to gif", Filled(PixelFormat::GrayAlpha8, {50, 255}), kGifLike,
         PixelFormat::Indexed, Rgba(50, 50, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame stored = ToStoredFormat(c.frame, c.target);
        EXPECT_EQ(stored.format, c.expected);
        EXPECT_TRUE(IsStoredBy(stored, c.target));
        EXPECT_EQ(stored.width, c.frame.width);
        EXPECT_EQ(FirstPixel(stored), c.firstPixel);
    }
}

TEST(ToStoredFormat, KeepsOrientationThroughConversion) {
    Frame frame = Filled(PixelFormat::Rgba16, {1, 2, 3, 4});
    frame.orientation = 6;
    EXPECT_EQ(ToStoredFormat(frame, kJpegLike).orientation, 6);
}

}  // namespace
}  // namespace zandrel
