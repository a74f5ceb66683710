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

struct ReferenceCase {
    std::string name;
    PixelFormat format;
    int tolerance = 0;
    int indexBits = 0;  // Indexed only
};

void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

class TiffReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(TiffReferenceTest, DecodesLikeTheReference) {
    const ReferenceCase& c = GetParam();
    const Frame frame = DecodeFixture(c.name);
    EXPECT_EQ(frame.format, c.format);
    if (c.format == PixelFormat::Indexed) {
        EXPECT_EQ(frame.indexBits, c.indexBits);
        EXPECT_EQ(frame.palette.size(), std::size_t(1) << c.indexBits);
    }
    EXPECT_TRUE(FrameMatchesPam(frame, "tiff/" + c.name + ".pam", c.tolerance));
}

using PF = PixelFormat;

// Measured: every fixture matches ImageMagick exactly (JPEG strips too, decoded by the same
// libjpeg), except that dividing associated alpha out rounds differently by at most 1, and that
// ImageMagick's own palettes hold full 16-bit colour maps, which it scales by 255 / 65535 and we
// by the high byte (exact for 8-bit values stored times 257 or 256): at most 1 apart.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TiffReferenceTest,
    ::testing::Values(
        ReferenceCase{"rgb-none", PF::Rgb8}, ReferenceCase{"rgb-lzw", PF::Rgb8},
        ReferenceCase{"rgb-zip", PF::Rgb8}, ReferenceCase{"rgb-packbits", PF::Rgb8},
        ReferenceCase{"rgb-jpeg", PF::Rgb8}, ReferenceCase{"rgb-tiled", PF::Rgb8},
        ReferenceCase{"rgb-planar", PF::Rgb8}, ReferenceCase{"rgb-planar-tiled", PF::Rgb8},
        ReferenceCase{"rgb-strips", PF::Rgb8}, ReferenceCase{"rgb16", PF::Rgb16},
        ReferenceCase{"rgb16-msb", PF::Rgb16}, ReferenceCase{"rgba", PF::Rgba8},
        ReferenceCase{"rgba-assoc", PF::Rgba8, 1}, ReferenceCase{"rgba-planar", PF::Rgba8},
        ReferenceCase{"rgba16", PF::Rgba16}, ReferenceCase{"gray8", PF::Gray8},
        ReferenceCase{"gray16", PF::Gray16}, ReferenceCase{"gray4", PF::Gray8},
        ReferenceCase{"gray2", PF::Gray8}, ReferenceCase{"gray8-miniswhite", PF::Gray8},
        ReferenceCase{"gray-jpeg", PF::Gray8}, ReferenceCase{"graya", PF::GrayAlpha8},
        ReferenceCase{"graya16", PF::GrayAlpha16}, ReferenceCase{"bilevel", PF::Indexed, 0, 1},
        ReferenceCase{"bilevel-packbits", PF::Indexed, 0, 1},
        ReferenceCase{"bilevel-g4", PF::Indexed, 0, 1},
        ReferenceCase{"palette1", PF::Indexed, 0, 1}, ReferenceCase{"palette4", PF::Indexed, 1, 4},
        ReferenceCase{"palette8", PF::Indexed, 1, 8}, ReferenceCase{"cmyk", PF::Rgb8},
        ReferenceCase{"multipage", PF::Rgb8}, ReferenceCase{"orientation-6", PF::Rgb8},
        ReferenceCase{"ifd-first", PF::Rgb8},
        // Colour maps of 8-bit values times 256 and times 257 read the same 8-bit values.
        ReferenceCase{"palette-x256", PF::Indexed, 0, 4},
        ReferenceCase{"palette-x257", PF::Indexed, 0, 4},
        // Deep and floating-point grey, scaled to 16 bits; floats beyond 0..1 clamped.
        ReferenceCase{"gray32", PF::Gray16}, ReferenceCase{"gray12", PF::Gray16},
        ReferenceCase{"gray-float", PF::Gray16, 1}, ReferenceCase{"gray-float-wide", PF::Gray16, 1},
        // Unassociated alpha through libtiff's RGBA reader: colour as stored, not premultiplied.
        ReferenceCase{"rgba-signed-unassoc", PF::Rgba8},
        // Old-style JPEG, against libtiff's own tiff2rgba.
        ReferenceCase{"ojpeg", PF::Rgb8}),
    [](const auto& info) { return test::CaseName(info.param.name); });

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
    // The directory comes first here, so every cut below leaves it whole and shortens the strip.
    const Bytes whole = ReadFileBytes(FixturePath("tiff/ifd-first.tif"));
    ASSERT_NO_THROW(kTiffCodec.decode(whole));
    for (const std::size_t length : {std::size_t(300), whole.size() / 2, whole.size() - 1}) {
        const Bytes cut(whole.begin(), whole.begin() + length);
        EXPECT_THROW(kTiffCodec.decode(cut), EInvalidGraphic) << "cut at " << length;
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
