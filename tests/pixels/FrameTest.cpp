#include "Frame.h"

#include <gtest/gtest.h>

#include "Errors.h"

namespace zandrel {
namespace {

TEST(FrameSize, AcceptsUpToTheLimitsAndRefusesBeyond) {
    EXPECT_NO_THROW(CheckFrameSize(65535, 1));
    EXPECT_NO_THROW(CheckFrameSize(32768, 32768));  // exactly 2^30 pixels
    EXPECT_NO_THROW(CheckFrameSize(30000, 30000));
    EXPECT_THROW(CheckFrameSize(65536, 1), EInvalidGraphic);
    EXPECT_THROW(CheckFrameSize(1, 65536), EInvalidGraphic);
    EXPECT_THROW(CheckFrameSize(32769, 32768), EInvalidGraphic);
    EXPECT_THROW(CheckFrameSize(0, 10), EInvalidGraphic);
    EXPECT_THROW(CheckFrameSize(10, 0), EInvalidGraphic);
    // Products that overflow 32 bits, and sizes that overflow 64 bits when multiplied.
    EXPECT_THROW(CheckFrameSize(0xFFFFFFFFull, 0xFFFFFFFFull), EInvalidGraphic);
    EXPECT_THROW(CheckFrameSize(1ull << 63, 2), EInvalidGraphic);
}

TEST(FrameSize, LimitsCanBeLoweredForTests) {
    SetFrameLimits({100, 2000});
    EXPECT_THROW(MakeFrame(101, 1, PixelFormat::Rgb8), EInvalidGraphic);
    EXPECT_THROW(MakeFrame(50, 41, PixelFormat::Rgb8), EInvalidGraphic);
    EXPECT_NO_THROW(MakeFrame(50, 40, PixelFormat::Rgb8));
    SetFrameLimits({});
    EXPECT_EQ(CurrentFrameLimits().maxSide, 65535u);
}

TEST(Frame, RowsArePackedInTheFormatsPixelSize) {
    const struct {
        PixelFormat format;
        int bytes;
    } cases[] = {
        {PixelFormat::Indexed, 1},     {PixelFormat::Gray8, 1}, {PixelFormat::GrayAlpha8, 2},
        {PixelFormat::Rgb8, 3},        {PixelFormat::Rgba8, 4}, {PixelFormat::Gray16, 2},
        {PixelFormat::GrayAlpha16, 4}, {PixelFormat::Rgb16, 6}, {PixelFormat::Rgba16, 8}};
    for (const auto& c : cases) {
        const Frame frame = MakeFrame(7, 3, c.format);
        EXPECT_EQ(frame.RowBytes(), 7u * c.bytes);
        EXPECT_EQ(frame.pixels.size(), 21u * c.bytes);
    }
}

}  // namespace
}  // namespace zandrel
