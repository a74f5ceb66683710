#include "png/PngChunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/PngColourTypes.h"

namespace zandrel {
namespace {

Bytes Signature() {
    return Bytes(kPngSignature, kPngSignature + kPngSignatureBytes);
}

std::vector<std::string> TypesWalked(ByteView png) {
    std::vector<std::string> types;
    PngChunkWalk walk(png);
    while (const std::optional<PngChunk> chunk = walk.Next()) {
        EXPECT_TRUE(chunk->CrcMatches()) << chunk->type;
        types.emplace_back(chunk->type);
    }
    return types;
}

// The chunks the writer appends are walked back whole, each CRC matching; the walk stops at a
// chunk that does not lie whole in the file, a cut one or one declaring over 2 GiB.
TEST(PngChunkWalk, TakesOnlyChunksThatLieWholeInTheFile) {
    Bytes png = Signature();
    AppendPngChunk(png, "IHDR", Bytes(13, 1));
    AppendPngChunk(png, "tEXt", Bytes{'a', 0, 'b'});
    AppendPngChunk(png, "IEND", {});
    EXPECT_EQ(TypesWalked(png), (std::vector<std::string>{"IHDR", "tEXt", "IEND"}));

    EXPECT_EQ(TypesWalked(ByteView(png).first(png.size() - 1)),
              (std::vector<std::string>{"IHDR", "tEXt"}));
    Bytes huge = Signature();
    AppendPngChunk(huge, "IDAT", Bytes(16));
    huge[kPngSignatureBytes] = 0x80;  // a length of 2^31 + 16
    EXPECT_TRUE(TypesWalked(huge).empty());
    EXPECT_TRUE(TypesWalked(ByteView(png).first(5)).empty());

    png[8 + 8] ^= 1;  // a byte of IHDR's data
    PngChunkWalk walk(png);
    EXPECT_FALSE(walk.Next()->CrcMatches());
}

TEST(PngColourTypes, EveryStoredFormatComesBackFromItsColourType) {
    for (PixelFormat format : {PixelFormat::Indexed, PixelFormat::Gray8, PixelFormat::GrayAlpha8,
                               PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::Gray16,
                               PixelFormat::GrayAlpha16, PixelFormat::Rgb16, PixelFormat::Rgba16}) {
        const PngColourTypeInfo* info = FindPngColourType(PngColourTypeFor(format));
        ASSERT_NE(info, nullptr);
        const int depth = Is16Bit(format) ? 16 : 8;
        EXPECT_TRUE(PngDepthAllowed(*info, depth));
        EXPECT_EQ(PngFrameFormat(*info, depth, false), format);
    }
    EXPECT_EQ(FindPngColourType(1), nullptr);
    EXPECT_FALSE(PngDepthAllowed(*FindPngColourType(kPngIndexed), 16));
    EXPECT_FALSE(PngDepthAllowed(*FindPngColourType(kPngRgb), 4));
    EXPECT_EQ(PngFrameFormat(*FindPngColourType(kPngGray), 2, true), PixelFormat::GrayAlpha8);
}

}  // namespace
}  // namespace zandrel
