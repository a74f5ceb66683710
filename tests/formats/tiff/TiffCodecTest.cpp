#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "tiff/TiffCodec.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

Frame DecodeFixture(const std::string& name) {
    return kTiffCodec.decode(ReadFileBytes(FixturePath("tiff/" + name + ".tif")));
}

TEST(TiffDecoderTest, BilevelIsAOneBitBlackAndWhitePalette) {
    const PaletteEntry black{0, 0, 0, 255}, white{255, 255, 255, 255};
    const Frame minIsBlack = DecodeFixture("bilevel");
    EXPECT_EQ(minIsBlack.palette, (std::vector{black, white}));
    const Frame minIsWhite = DecodeFixture("bilevel-g4");
    EXPECT_EQ(minIsWhite.palette, (std::vector{white, black}));
}

TEST(TiffDecoderTest, ReadsOrientationButKeepsTheStoredPixelOrder) {
    EXPECT_EQ(DecodeFixture("rgb-none").orientation, 1);
    const Frame rotated = DecodeFixture("orientation-6");
    EXPECT_EQ(rotated.orientation, 6);
    EXPECT_EQ(rotated.width, 40u);
    EXPECT_EQ(rotated.pixels, DecodeFixture("rgb-none").pixels);
}

// Signed 32-bit grey spans black to white over the type's whole range: 0 is mid-grey.
TEST(TiffDecoderTest, SignedThirtyTwoBitGreyIsScaledOverItsWholeRange) {
    const Frame frame = DecodeFixture("gray32-signed");
    ASSERT_EQ(frame.format, PixelFormat::Gray16);
    ASSERT_EQ(frame.width, 6u);
    const auto* samples = reinterpret_cast<const std::uint16_t*>(frame.pixels.data());
    // -2^31, -2^30, -1, 0, 2^30, 2^31 - 1; then the same reversed.
    EXPECT_EQ(std::vector<std::uint16_t>(samples, samples + 12),
              (std::vector<std::uint16_t>{0, 16384, 32767, 32768, 49151, 65535, 65535, 49151, 32768,
                                          32767, 16384, 0}));
}

TEST(TiffErrorTest, TruncatedFilesAreInvalid) {
    for (const std::string name : {"rgb-none", "rgb-lzw", "rgb-tiled", "rgb-jpeg", "palette4"}) {
        const Bytes whole = ReadFileBytes(FixturePath("tiff/" + name + ".tif"));
        for (const std::size_t length : {std::size_t(0), std::size_t(4), std::size_t(8),
                                         std::size_t(200), whole.size() / 2, whole.size() - 600}) {
            const Bytes cut(whole.begin(), whole.begin() + length);
            EXPECT_THROW(kTiffCodec.decode(cut), EInvalidGraphic) << name << " cut at " << length;
        }
    }
}

TEST(TiffErrorTest, OversizedHeaderIsRefusedBeforeDecoding) {
    EXPECT_THROW(DecodeFixture("huge-dimensions"), EInvalidGraphic);
}

TEST(TiffErrorTest, CutStripIsInvalid) {
    // The directory comes first in these, so every cut below leaves it whole and shortens the
    // strip. Old-style JPEG strips are cut inside the scan: a stream that lacks only its end
    // marker still holds every pixel.
    const std::pair<std::string, std::size_t> cases[] = {
        {"ifd-first", 1}, {"ojpeg", 20}, {"ojpeg-no-rowsperstrip", 20}};
    for (const auto& [name, lastCut] : cases) {
        const Bytes whole = ReadFileBytes(FixturePath("tiff/" + name + ".tif"));
        ASSERT_NO_THROW(kTiffCodec.decode(whole)) << name;
        for (const std::size_t length :
             {std::size_t(300), whole.size() / 2, whole.size() - lastCut}) {
            const Bytes cut(whole.begin(), whole.begin() + length);
            EXPECT_THROW(kTiffCodec.decode(cut), EInvalidGraphic) << name << " cut at " << length;
        }
    }
}

TEST(TiffErrorTest, FrameLimitsApply) {
    const Bytes bytes = ReadFileBytes(FixturePath("tiff/rgb-lzw.tif"));
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({saved.maxSide, 40 * 30 - 1});
    EXPECT_THROW(kTiffCodec.decode(bytes), EInvalidGraphic);
    SetFrameLimits(saved);
}

TEST(TiffErrorTest, GarbageAfterTheSignatureIsInvalid) {
    for (const char* signature : {"II*\0", "MM\0*"}) {
        Bytes bytes(signature, signature + 4);
        std::srand(11);
        for (int i = 0; i < 400; ++i) bytes.push_back(std::uint8_t(std::rand()));
        EXPECT_THROW(kTiffCodec.decode(bytes), EInvalidGraphic) << signature;
    }
    // A valid directory whose LZW strip is noise.
    Bytes lzw = ReadFileBytes(FixturePath("tiff/rgb-lzw.tif"));
    for (std::size_t i = 8; i < 600; ++i) lzw[i] = std::uint8_t(std::rand());
    EXPECT_THROW(kTiffCodec.decode(lzw), EInvalidGraphic);
    // A JPEG strip with noise in its entropy-coded data, which libjpeg only warns about.
    Bytes jpeg = ReadFileBytes(FixturePath("tiff/rgb-jpeg.tif"));
    for (std::size_t i = 900; i < 1000; ++i) jpeg[i] = std::uint8_t(std::rand());
    EXPECT_THROW(kTiffCodec.decode(jpeg), EInvalidGraphic);
}

}  // namespace
}  // namespace zandrel
