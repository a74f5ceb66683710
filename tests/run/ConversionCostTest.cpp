#include "ConversionCost.h"

#include <gtest/gtest.h>

#include "CodecTable.h"
#include "Errors.h"
#include "FixturePath.h"
#include "Frame.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;

std::uint64_t Estimate(const std::string& fixture, const char16_t* destination) {
    return EstimateConversionBytes(FromUtf8(FixturePath(fixture)), Destination(destination));
}

// Every fixture of every container that decodes declares, from its headers alone, the frame's
// size and at least as many bytes a pixel as the decoded frame holds.
TEST(ConversionCost, HeadersDeclareTheDecodedFrameOfEveryFixture) {
    int compared = 0;
    for (const std::string& fixture : test::AllFixtures()) {
        const Bytes bytes = test::ReadFileBytes(FixturePath(fixture));
        const Codec* codec = FindCodecByContent(bytes);
        if (!codec) continue;
        Frame frame;
        try {
            frame = codec->decode(bytes);
        } catch (const EInvalidGraphic&) {
            continue;
        }
        SCOPED_TRACE(fixture);
        ASSERT_NE(codec->declareFrame, nullptr);
        const std::optional<DeclaredFrame> declared = codec->declareFrame(bytes);
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->width, frame.width);
        EXPECT_EQ(declared->height, frame.height);
        EXPECT_GE(declared->bytesPerPixel, BytesPerPixel(frame.format));
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST(ConversionCost, ALargeDeclaredPictureCostsItsFrameNotItsFileSize) {
    constexpr std::uint64_t kFrame = 8000 * 6000;  // decoded one byte a pixel
    const std::uint64_t copied = Estimate("convert/bilevel-8000x6000.png", u"/out/x.tif");
    const std::uint64_t reencoded = Estimate("convert/bilevel-8000x6000.png", u"/out/x.bmp");
    EXPECT_GE(copied, kFrame);
    EXPECT_GE(reencoded, 3 * kFrame);
    EXPECT_GT(reencoded, copied);
}

TEST(ConversionCost, WhatTheDecoderRefusesEarlyCostsItsBytes) {
    const auto sizeOf = [](const std::string& fixture) {
        return test::ReadFileBytes(FixturePath(fixture)).size();
    };
    EXPECT_EQ(Estimate("convert/text.txt", u"/out/x.png"), sizeOf("convert/text.txt"));
    EXPECT_EQ(EstimateConversionBytes(u"/no/such/file.png", Destination(u"/out/x.png")), 0u);

    const FrameLimits saved = CurrentFrameLimits();
    // GIF output chooses a palette from the whole picture, so no strips take this one.
    SetFrameLimits({.maxSide = 4000});
    EXPECT_EQ(Estimate("convert/bilevel-8000x6000.png", u"/out/x.gif"),
              sizeOf("convert/bilevel-8000x6000.png"));
    SetFrameLimits(saved);
}

}  // namespace
}  // namespace zandrel
