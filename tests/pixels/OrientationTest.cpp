#include "Orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

// A 3 x 2 grey frame whose pixels are the letters a..f, row by row:
//   a b c
//   d e f
Frame Letters() {
    Frame frame = MakeFrame(3, 2, PixelFormat::Gray8);
    const std::string letters = "abcdef";
    frame.pixels.assign(letters.begin(), letters.end());
    return frame;
}

std::string Rows(const Frame& frame) {
    std::string rows;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        if (y) rows += '/';
        rows.append(reinterpret_cast<const char*>(frame.Row(y)), frame.width);
    }
    return rows;
}

TEST(ApplyOrientation, TurnsEachOfTheEightOrientationsUpright) {
    // The stored picture as each orientation tag describes it, turned upright.
    const std::string expected[] = {"",         "abc/def",  "cba/fed",  "fed/cba", "def/abc",
                                    "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        Frame frame = Letters();
        frame.orientation = orientation;
        const Frame upright = ApplyOrientation(std::move(frame));
        EXPECT_EQ(Rows(upright), expected[orientation]) << "orientation " << orientation;
        EXPECT_EQ(upright.orientation, 1);
    }
}

TEST(ApplyOrientation, KeepsFormatAndPaletteAndMovesWholePixels) {
    Frame frame = MakeFrame(2, 1, PixelFormat::Rgba16);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t(i);
    frame.orientation = 6;
    const Frame upright = ApplyOrientation(frame);
    ASSERT_EQ(upright.width, 1u);
    ASSERT_EQ(upright.height, 2u);
    EXPECT_EQ(upright.format, PixelFormat::Rgba16);
    // Turning clockwise puts the stored left pixel on top.
    EXPECT_EQ(upright.pixels, frame.pixels);

    Frame indexed = MakeFrame(1, 2, PixelFormat::Indexed);
    indexed.palette = {{1, 2, 3, 255}, {4, 5, 6, 0}};
    indexed.indexBits = 1;
    indexed.pixels = {0, 1};
    indexed.orientation = 3;
    const Frame turned = ApplyOrientation(indexed);
    EXPECT_EQ(turned.palette, indexed.palette);
    EXPECT_EQ(turned.indexBits, 1);
    EXPECT_EQ(turned.pixels, (PixelBytes{1, 0}));
}

}  // namespace
}  // namespace zandrel
