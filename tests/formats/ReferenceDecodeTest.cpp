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
    {.fixture = "bmp/pal1.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 1},
    {.fixture = "bmp/pal4.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 4},
    {.fixture = "bmp/pal8.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "bmp/rle8.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "bmp/rle8-delta.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "bmp/rle4.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 4},
    {.fixture = "bmp/core8.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "bmp/os2v2-pal8.bmp", .container = kBmp, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "bmp/core24.bmp", .container = kBmp, .format = PF::Rgb8},
    {.fixture = "bmp/os2v2-short24.bmp", .container = kBmp, .format = PF::Rgb8},
    {.fixture = "bmp/rgb24.bmp", .container = kBmp, .format = PF::Rgb8},
    {.fixture = "bmp/topdown24.bmp", .container = kBmp, .format = PF::Rgb8},
    {.fixture = "bmp/rgbx32.bmp", .container = kBmp, .format = PF::Rgb8},
    {.fixture = "bmp/rgb555.bmp", .container = kBmp, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "bmp/info-rgb565.bmp", .container = kBmp, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "bmp/v5-rgb555.bmp", .container = kBmp, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "bmp/v5-rgb565.bmp", .container = kBmp, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "bmp/info-rgb101010.bmp", .container = kBmp, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "bmp/v5-argb1555.bmp", .container = kBmp, .format = PF::Rgba8},
    {.fixture = "bmp/v5-argb4444.bmp", .container = kBmp, .format = PF::Rgba8},
    {.fixture = "bmp/v5-argb32.bmp", .container = kBmp, .format = PF::Rgba8},
    {.fixture = "bmp/v4-argb32.bmp", .container = kBmp, .format = PF::Rgba8},
    {.fixture = "bmp/info-alphabitfields.bmp", .container = kBmp, .format = PF::Rgba8},
};

const ReferenceCase kPngCases[] = {
    {.fixture = "png/rgb8.png", .container = kPng, .format = PF::Rgb8},
    {.fixture = "png/editor-ancillary.png", .container = kPng, .format = PF::Rgb8},
    {.fixture = "png/rgb8-interlaced.png", .container = kPng, .format = PF::Rgb8},
    {.fixture = "png/rgb8-trns.png", .container = kPng, .format = PF::Rgba8},
    {.fixture = "png/rgba8.png", .container = kPng, .format = PF::Rgba8},
    {.fixture = "png/rgb16.png", .container = kPng, .format = PF::Rgb16},
    {.fixture = "png/rgb16-trns.png", .container = kPng, .format = PF::Rgba16},
    {.fixture = "png/rgba16.png", .container = kPng, .format = PF::Rgba16},
    {.fixture = "png/rgba16-interlaced.png", .container = kPng, .format = PF::Rgba16},
    {.fixture = "png/gray1.png", .container = kPng, .format = PF::Gray8},
    {.fixture = "png/gray2.png", .container = kPng, .format = PF::Gray8},
    {.fixture = "png/gray2-interlaced.png", .container = kPng, .format = PF::Gray8},
    {.fixture = "png/gray4.png", .container = kPng, .format = PF::Gray8},
    {.fixture = "png/gray8.png", .container = kPng, .format = PF::Gray8},
    {.fixture = "png/gray8-trns.png", .container = kPng, .format = PF::GrayAlpha8},
    {.fixture = "png/gray16.png", .container = kPng, .format = PF::Gray16},
    {.fixture = "png/gray16-interlaced.png", .container = kPng, .format = PF::Gray16},
    {.fixture = "png/gray16-trns.png", .container = kPng, .format = PF::GrayAlpha16},
    {.fixture = "png/grayalpha8.png", .container = kPng, .format = PF::GrayAlpha8},
    {.fixture = "png/grayalpha16.png", .container = kPng, .format = PF::GrayAlpha16},
    {.fixture = "png/palette1.png", .container = kPng, .format = PF::Indexed, .indexBits = 1},
    {.fixture = "png/palette2.png", .container = kPng, .format = PF::Indexed, .indexBits = 2},
    {.fixture = "png/palette2-interlaced.png",
     .container = kPng,
     .format = PF::Indexed,
     .indexBits = 2},
    {.fixture = "png/palette4.png", .container = kPng, .format = PF::Indexed, .indexBits = 4},
    {.fixture = "png/palette4-trns.png",
     .container = kPng,
     .format = PF::Indexed,
     .indexBits = 4,
     .paletteAlpha = true},
    {.fixture = "png/palette8.png", .container = kPng, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "png/palette8-png8.png", .container = kPng, .format = PF::Indexed, .indexBits = 8},
    {.fixture = "png/palette8-trns.png",
     .container = kPng,
     .format = PF::Indexed,
     .indexBits = 8,
     .paletteAlpha = true},
};

// Measured: the pixels match ImageMagick's exactly (it decodes with the same library and the
// same default IDCT); CMYK differs by at most 1 from the rounding of the ink-to-RGB step.
const ReferenceCase kJpegCases[] = {
    {.fixture = "jpeg/baseline-420.jpg", .container = kJpeg, .format = PF::Rgb8},
    {.fixture = "jpeg/baseline-422.jpg", .container = kJpeg, .format = PF::Rgb8},
    {.fixture = "jpeg/baseline-444.jpg", .container = kJpeg, .format = PF::Rgb8},
    {.fixture = "jpeg/odd-size-420.jpg", .container = kJpeg, .format = PF::Rgb8},
    {.fixture = "jpeg/progressive.jpg", .container = kJpeg, .format = PF::Rgb8},
    {.fixture = "jpeg/gray.jpg", .container = kJpeg, .format = PF::Gray8},
    {.fixture = "jpeg/gray-progressive.jpg", .container = kJpeg, .format = PF::Gray8},
    {.fixture = "jpeg/cmyk.jpg", .container = kJpeg, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "jpeg/ycck.jpg", .container = kJpeg, .format = PF::Rgb8, .tolerance = 1},
    {.fixture = "jpeg/exif-orientation-6.jpg",
     .container = kJpeg,
     .format = PF::Rgb8,
     .orientation = 6},
};

const ReferenceCase kGifCases[] = {
    {.fixture = "gif/gif87a-global.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 8,
     .paletteSize = 256},
    {.fixture = "gif/gif89a-global.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 8,
     .paletteSize = 32},
    {.fixture = "gif/interlaced.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 8,
     .paletteSize = 32},
    {.fixture = "gif/transparent.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 4,
     .paletteSize = 16,
     .paletteAlpha = true},
    {.fixture = "gif/two-colours.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 1,
     .paletteSize = 2},
    {.fixture = "gif/local-table.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 4,
     .paletteSize = 8},
    {.fixture = "gif/animation.gif",
     .container = kGif,
     .format = PF::Indexed,
     .indexBits = 8,
     .paletteSize = 32},  // the first of three frames
};

// Measured: every fixture matches ImageMagick exactly (JPEG strips too, decoded by the same
// libjpeg), except that dividing associated alpha out rounds differently by at most 1, and that
// ImageMagick's own palettes hold full 16-bit colour maps, which it scales by 255 / 65535 and we
// by the high byte (exact for 8-bit values stored times 257 or 256): at most 1 apart.
const ReferenceCase kTiffCases[] = {
    {.fixture = "tiff/rgb-none.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-lzw.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-zip.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-packbits.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-jpeg.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-tiled.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-planar.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-planar-tiled.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb-strips.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/rgb16.tif", .container = kTiff, .format = PF::Rgb16},
    {.fixture = "tiff/rgb16-msb.tif", .container = kTiff, .format = PF::Rgb16},
    {.fixture = "tiff/rgba.tif", .container = kTiff, .format = PF::Rgba8},
    {.fixture = "tiff/rgba-assoc.tif", .container = kTiff, .format = PF::Rgba8, .tolerance = 1},
    {.fixture = "tiff/rgba-planar.tif", .container = kTiff, .format = PF::Rgba8},
    {.fixture = "tiff/rgba16.tif", .container = kTiff, .format = PF::Rgba16},
    {.fixture = "tiff/gray8.tif", .container = kTiff, .format = PF::Gray8},
    {.fixture = "tiff/gray16.tif", .container = kTiff, .format = PF::Gray16},
    {.fixture = "tiff/gray4.tif", .container = kTiff, .format = PF::Gray8},
    {.fixture = "tiff/gray2.tif", .container = kTiff, .format = PF::Gray8},
    {.fixture = "tiff/gray8-miniswhite.tif", .container = kTiff, .format = PF::Gray8},
    {.fixture = "tiff/gray-jpeg.tif", .container = kTiff, .format = PF::Gray8},
    {.fixture = "tiff/graya.tif", .container = kTiff, .format = PF::GrayAlpha8},
    {.fixture = "tiff/graya16.tif", .container = kTiff, .format = PF::GrayAlpha16},
    {.fixture = "tiff/bilevel.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 1,
     .paletteSize = 2},
    {.fixture = "tiff/bilevel-packbits.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 1,
     .paletteSize = 2},
    {.fixture = "tiff/bilevel-g4.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 1,
     .paletteSize = 2},
    {.fixture = "tiff/palette1.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 1,
     .paletteSize = 2},
    {.fixture = "tiff/palette4.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .tolerance = 1,
     .indexBits = 4,
     .paletteSize = 16},
    {.fixture = "tiff/palette8.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .tolerance = 1,
     .indexBits = 8,
     .paletteSize = 256},
    {.fixture = "tiff/cmyk.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/cmyk-alpha.tif", .container = kTiff, .format = PF::Rgba8},
    {.fixture = "tiff/multipage.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/orientation-6.tif", .container = kTiff, .format = PF::Rgb8, .orientation = 6},
    {.fixture = "tiff/ifd-first.tif", .container = kTiff, .format = PF::Rgb8},
    // Colour maps of 8-bit values times 256 and times 257 read the same 8-bit values.
    {.fixture = "tiff/palette-x256.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 4,
     .paletteSize = 16},
    {.fixture = "tiff/palette-x257.tif",
     .container = kTiff,
     .format = PF::Indexed,
     .indexBits = 4,
     .paletteSize = 16},
    // Deep and floating-point grey, scaled to 16 bits; floats beyond 0..1 clamped.
    {.fixture = "tiff/gray32.tif", .container = kTiff, .format = PF::Gray16},
    {.fixture = "tiff/gray12.tif", .container = kTiff, .format = PF::Gray16},
    {.fixture = "tiff/gray-float.tif", .container = kTiff, .format = PF::Gray16, .tolerance = 1},
    {.fixture = "tiff/gray-float-wide.tif",
     .container = kTiff,
     .format = PF::Gray16,
     .tolerance = 1},
    // Unassociated alpha through libtiff's RGBA reader: colour as stored, not premultiplied.
    {.fixture = "tiff/rgba-signed-unassoc.tif", .container = kTiff, .format = PF::Rgba8},
    // Old-style JPEG, against libtiff's own tiff2rgba.
    {.fixture = "tiff/ojpeg.tif", .container = kTiff, .format = PF::Rgb8},
    {.fixture = "tiff/ojpeg-no-rowsperstrip.tif", .container = kTiff, .format = PF::Rgb8},
};

// The first image of the directory, its AND mask as alpha.
const ReferenceCase kIcoCases[] = {
    {.fixture = "ico/pal1.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/pal4-mask.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/pal8-mask.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/rgb24-mask.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/rgba32.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/png-entry.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/sizes.ico", .container = kIco, .format = PF::Rgba8},
    {.fixture = "ico/cursor.cur", .container = kIco, .format = PF::Rgba8},
};

// libwebp decodes both the fixtures and their references, so even lossy files match exactly.
const ReferenceCase kWebpCases[] = {
    {.fixture = "webp/lossy.webp", .container = kWebp, .format = PF::Rgb8},
    {.fixture = "webp/lossy-alpha.webp", .container = kWebp, .format = PF::Rgba8},
    {.fixture = "webp/lossless.webp", .container = kWebp, .format = PF::Rgb8},
    {.fixture = "webp/lossless-alpha.webp", .container = kWebp, .format = PF::Rgba8},
    {.fixture = "webp/animation.webp",
     .container = kWebp,
     .format = PF::Rgba8},  // the first of three frames
    {.fixture = "webp/exif-orientation6.webp",
     .container = kWebp,
     .format = PF::Rgb8,
     .orientation = 6},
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
