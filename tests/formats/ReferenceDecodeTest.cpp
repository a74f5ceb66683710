// Every container's decoder against ImageMagick's rendering of the same fixture
// (`name.pam` beside `name.ext`, see render-reference.sh): one table of cases, each naming the
// fixture and what its frame must be. Adding a case is adding a fixture, its reference and a
// row.

#include <gtest/gtest.h>

#include <string>

#include "CodecTable.h"
#include "FixturePath.h"
#include "FrameCompare.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

struct ReferenceCase {
    const char* fixture;  // as FixturePath names it: "<container>/<file>"
    Container container;
    PixelFormat format;
    // How far a sample may lie from the reference's, where the two decoders round differently.
    int tolerance = 0;
    // Indexed frames: the depth reported, the exact palette size where the file fixes it (0:
    // at least one entry and at most 1 << indexBits), and whether any entry is translucent.
    int indexBits = 0;
    std::size_t paletteSize = 0;
    bool paletteAlpha = false;
    int orientation = 1;  // from EXIF; the pixels stay as stored
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.fixture;
}

class ReferenceDecode : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceDecode, DecodesLikeTheReference) {
    const ReferenceCase& c = GetParam();
    const Bytes bytes = ReadFileBytes(FixturePath(c.fixture));
    const Codec& codec = CodecFor(c.container);
    ASSERT_EQ(FindCodecByContent(bytes), &codec) << "not recognised as its container";
    const Frame frame = codec.decode(bytes);
    EXPECT_EQ(frame.format, c.format);
    EXPECT_EQ(frame.orientation, c.orientation);
    if (c.format == PixelFormat::Indexed) {
        EXPECT_EQ(frame.indexBits, c.indexBits);
        if (c.paletteSize != 0) {
            EXPECT_EQ(frame.palette.size(), c.paletteSize);
        } else {
            EXPECT_FALSE(frame.palette.empty());
            EXPECT_LE(frame.palette.size(), std::size_t(1) << c.indexBits);
        }
        EXPECT_EQ(frame.PaletteHasAlpha(), c.paletteAlpha);
    } else {
        EXPECT_TRUE(frame.palette.empty());
    }
    const std::string fixture = c.fixture;
    const std::string reference = fixture.substr(0, fixture.rfind('.')) + ".pam";
    EXPECT_TRUE(FrameMatchesPam(frame, reference, c.tolerance));
}

using PF = PixelFormat;
constexpr Container kBmp = Container::Bmp, kPng = Container::Png, kJpeg = Container::Jpeg,
                    kGif = Container::Gif, kTiff = Container::Tiff, kIco = Container::Ico,
                    kWebp = Container::Webp;

// Measured tolerances: ImageMagick truncates where the BMP decoder rounds when it widens
// channels of 5 and 10 bits.
const ReferenceCase kBmpCases[] = {
    {"bmp/pal1.bmp", kBmp, PF::Indexed, 0, 1},
    {"bmp/pal4.bmp", kBmp, PF::Indexed, 0, 4},
    {"bmp/pal8.bmp", kBmp, PF::Indexed, 0, 8},
    {"bmp/rle8.bmp", kBmp, PF::Indexed, 0, 8},
    {"bmp/rle8-delta.bmp", kBmp, PF::Indexed, 0, 8},
    {"bmp/rle4.bmp", kBmp, PF::Indexed, 0, 4},
    {"bmp/core8.bmp", kBmp, PF::Indexed, 0, 8},
    {"bmp/os2v2-pal8.bmp", kBmp, PF::Indexed, 0, 8},
    {"bmp/core24.bmp", kBmp, PF::Rgb8},
    {"bmp/os2v2-short24.bmp", kBmp, PF::Rgb8},
    {"bmp/rgb24.bmp", kBmp, PF::Rgb8},
    {"bmp/topdown24.bmp", kBmp, PF::Rgb8},
    {"bmp/rgbx32.bmp", kBmp, PF::Rgb8},
    {"bmp/rgb555.bmp", kBmp, PF::Rgb8, 1},
    {"bmp/info-rgb565.bmp", kBmp, PF::Rgb8, 1},
    {"bmp/v5-rgb555.bmp", kBmp, PF::Rgb8, 1},
    {"bmp/v5-rgb565.bmp", kBmp, PF::Rgb8, 1},
    {"bmp/info-rgb101010.bmp", kBmp, PF::Rgb8, 1},
    {"bmp/v5-argb1555.bmp", kBmp, PF::Rgba8},
    {"bmp/v5-argb4444.bmp", kBmp, PF::Rgba8},
    {"bmp/v5-argb32.bmp", kBmp, PF::Rgba8},
    {"bmp/v4-argb32.bmp", kBmp, PF::Rgba8},
    {"bmp/info-alphabitfields.bmp", kBmp, PF::Rgba8},
};

const ReferenceCase kPngCases[] = {
    {"png/rgb8.png", kPng, PF::Rgb8},
    {"png/editor-ancillary.png", kPng, PF::Rgb8},
    {"png/rgb8-interlaced.png", kPng, PF::Rgb8},
    {"png/rgb8-trns.png", kPng, PF::Rgba8},
    {"png/rgba8.png", kPng, PF::Rgba8},
    {"png/rgb16.png", kPng, PF::Rgb16},
    {"png/rgb16-trns.png", kPng, PF::Rgba16},
    {"png/rgba16.png", kPng, PF::Rgba16},
    {"png/rgba16-interlaced.png", kPng, PF::Rgba16},
    {"png/gray1.png", kPng, PF::Gray8},
    {"png/gray2.png", kPng, PF::Gray8},
    {"png/gray2-interlaced.png", kPng, PF::Gray8},
    {"png/gray4.png", kPng, PF::Gray8},
    {"png/gray8.png", kPng, PF::Gray8},
    {"png/gray8-trns.png", kPng, PF::GrayAlpha8},
    {"png/gray16.png", kPng, PF::Gray16},
    {"png/gray16-interlaced.png", kPng, PF::Gray16},
    {"png/gray16-trns.png", kPng, PF::GrayAlpha16},
    {"png/grayalpha8.png", kPng, PF::GrayAlpha8},
    {"png/grayalpha16.png", kPng, PF::GrayAlpha16},
    {"png/palette1.png", kPng, PF::Indexed, 0, 1},
    {"png/palette2.png", kPng, PF::Indexed, 0, 2},
    {"png/palette2-interlaced.png", kPng, PF::Indexed, 0, 2},
    {"png/palette4.png", kPng, PF::Indexed, 0, 4},
    {"png/palette4-trns.png", kPng, PF::Indexed, 0, 4, 0, true},
    {"png/palette8.png", kPng, PF::Indexed, 0, 8},
    {"png/palette8-png8.png", kPng, PF::Indexed, 0, 8},
    {"png/palette8-trns.png", kPng, PF::Indexed, 0, 8, 0, true},
};

// Measured: the pixels match ImageMagick's exactly (it decodes with the same library and the
// same default IDCT); CMYK differs by at most 1 from the rounding of the ink-to-RGB step.
const ReferenceCase kJpegCases[] = {
    {"jpeg/baseline-420.jpg", kJpeg, PF::Rgb8},
    {"jpeg/baseline-422.jpg", kJpeg, PF::Rgb8},
    {"jpeg/baseline-444.jpg", kJpeg, PF::Rgb8},
    {"jpeg/odd-size-420.jpg", kJpeg, PF::Rgb8},
    {"jpeg/progressive.jpg", kJpeg, PF::Rgb8},
    {"jpeg/gray.jpg", kJpeg, PF::Gray8},
    {"jpeg/gray-progressive.jpg", kJpeg, PF::Gray8},
    {"jpeg/cmyk.jpg", kJpeg, PF::Rgb8, 1},
    {"jpeg/ycck.jpg", kJpeg, PF::Rgb8, 1},
    {"jpeg/exif-orientation-6.jpg", kJpeg, PF::Rgb8, 0, 0, 0, false, 6},
};

const ReferenceCase kGifCases[] = {
    {"gif/gif87a-global.gif", kGif, PF::Indexed, 0, 8, 256},
    {"gif/gif89a-global.gif", kGif, PF::Indexed, 0, 8, 32},
    {"gif/interlaced.gif", kGif, PF::Indexed, 0, 8, 32},
    {"gif/transparent.gif", kGif, PF::Indexed, 0, 4, 16, true},
    {"gif/two-colours.gif", kGif, PF::Indexed, 0, 1, 2},
    {"gif/local-table.gif", kGif, PF::Indexed, 0, 4, 8},
    {"gif/animation.gif", kGif, PF::Indexed, 0, 8, 32},  // the first of three frames
};

// Measured: every fixture matches ImageMagick exactly (JPEG strips too, decoded by the same
// libjpeg), except that dividing associated alpha out rounds differently by at most 1, and that
// ImageMagick's own palettes hold full 16-bit colour maps, which it scales by 255 / 65535 and we
// by the high byte (exact for 8-bit values stored times 257 or 256): at most 1 apart.
const ReferenceCase kTiffCases[] = {
    {"tiff/rgb-none.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-lzw.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-zip.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-packbits.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-jpeg.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-tiled.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-planar.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-planar-tiled.tif", kTiff, PF::Rgb8},
    {"tiff/rgb-strips.tif", kTiff, PF::Rgb8},
    {"tiff/rgb16.tif", kTiff, PF::Rgb16},
    {"tiff/rgb16-msb.tif", kTiff, PF::Rgb16},
    {"tiff/rgba.tif", kTiff, PF::Rgba8},
    {"tiff/rgba-assoc.tif", kTiff, PF::Rgba8, 1},
    {"tiff/rgba-planar.tif", kTiff, PF::Rgba8},
    {"tiff/rgba16.tif", kTiff, PF::Rgba16},
    {"tiff/gray8.tif", kTiff, PF::Gray8},
    {"tiff/gray16.tif", kTiff, PF::Gray16},
    {"tiff/gray4.tif", kTiff, PF::Gray8},
    {"tiff/gray2.tif", kTiff, PF::Gray8},
    {"tiff/gray8-miniswhite.tif", kTiff, PF::Gray8},
    {"tiff/gray-jpeg.tif", kTiff, PF::Gray8},
    {"tiff/graya.tif", kTiff, PF::GrayAlpha8},
    {"tiff/graya16.tif", kTiff, PF::GrayAlpha16},
    {"tiff/bilevel.tif", kTiff, PF::Indexed, 0, 1, 2},
    {"tiff/bilevel-packbits.tif", kTiff, PF::Indexed, 0, 1, 2},
    {"tiff/bilevel-g4.tif", kTiff, PF::Indexed, 0, 1, 2},
    {"tiff/palette1.tif", kTiff, PF::Indexed, 0, 1, 2},
    {"tiff/palette4.tif", kTiff, PF::Indexed, 1, 4, 16},
    {"tiff/palette8.tif", kTiff, PF::Indexed, 1, 8, 256},
    {"tiff/cmyk.tif", kTiff, PF::Rgb8},
    {"tiff/cmyk-alpha.tif", kTiff, PF::Rgba8},
    {"tiff/multipage.tif", kTiff, PF::Rgb8},
    {"tiff/orientation-6.tif", kTiff, PF::Rgb8, 0, 0, 0, false, 6},
    {"tiff/ifd-first.tif", kTiff, PF::Rgb8},
    // Colour maps of 8-bit values times 256 and times 257 read the same 8-bit values.
    {"tiff/palette-x256.tif", kTiff, PF::Indexed, 0, 4, 16},
    {"tiff/palette-x257.tif", kTiff, PF::Indexed, 0, 4, 16},
    // Deep and floating-point grey, scaled to 16 bits; floats beyond 0..1 clamped.
    {"tiff/gray32.tif", kTiff, PF::Gray16},
    {"tiff/gray12.tif", kTiff, PF::Gray16},
    {"tiff/gray-float.tif", kTiff, PF::Gray16, 1},
    {"tiff/gray-float-wide.tif", kTiff, PF::Gray16, 1},
    // Unassociated alpha through libtiff's RGBA reader: colour as stored, not premultiplied.
    {"tiff/rgba-signed-unassoc.tif", kTiff, PF::Rgba8},
    // Old-style JPEG, against libtiff's own tiff2rgba.
    {"tiff/ojpeg.tif", kTiff, PF::Rgb8},
    {"tiff/ojpeg-no-rowsperstrip.tif", kTiff, PF::Rgb8},
};

// The first image of the directory, its AND mask as alpha.
const ReferenceCase kIcoCases[] = {
    {"ico/pal1.ico", kIco, PF::Rgba8},      {"ico/pal4-mask.ico", kIco, PF::Rgba8},
    {"ico/pal8-mask.ico", kIco, PF::Rgba8}, {"ico/rgb24-mask.ico", kIco, PF::Rgba8},
    {"ico/rgba32.ico", kIco, PF::Rgba8},    {"ico/png-entry.ico", kIco, PF::Rgba8},
    {"ico/sizes.ico", kIco, PF::Rgba8},     {"ico/cursor.cur", kIco, PF::Rgba8},
};

// libwebp decodes both the fixtures and their references, so even lossy files match exactly.
const ReferenceCase kWebpCases[] = {
    {"webp/lossy.webp", kWebp, PF::Rgb8},
    {"webp/lossy-alpha.webp", kWebp, PF::Rgba8},
    {"webp/lossless.webp", kWebp, PF::Rgb8},
    {"webp/lossless-alpha.webp", kWebp, PF::Rgba8},
    {"webp/animation.webp", kWebp, PF::Rgba8},  // the first of three frames
    {"webp/exif-orientation6.webp", kWebp, PF::Rgb8, 0, 0, 0, false, 6},
};

std::string CaseName(const ::testing::TestParamInfo<ReferenceCase>& info) {
    return test::CaseName(info.param.fixture);
}

INSTANTIATE_TEST_SUITE_P(Bmp, ReferenceDecode, ::testing::ValuesIn(kBmpCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Png, ReferenceDecode, ::testing::ValuesIn(kPngCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Jpeg, ReferenceDecode, ::testing::ValuesIn(kJpegCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Gif, ReferenceDecode, ::testing::ValuesIn(kGifCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Tiff, ReferenceDecode, ::testing::ValuesIn(kTiffCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Ico, ReferenceDecode, ::testing::ValuesIn(kIcoCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Webp, ReferenceDecode, ::testing::ValuesIn(kWebpCases), CaseName);

}  // namespace
}  // namespace zandrel
