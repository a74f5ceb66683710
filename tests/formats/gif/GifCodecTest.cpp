#include "gif/GifCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "GifLayout.h"
#include "LargestAllocation.h"
#include "PatternFrames.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

Bytes Fixture(const std::string& name) {
    return ReadFileBytes(FixturePath("gif/" + name + ".gif"));
}

TEST(GifDecode, TransparentIndexComesFromTheGraphicControlExtension) {
    const Frame frame = kGifCodec.decode(Fixture("transparent"));
    int transparent = 0;
    for (const PaletteEntry& e : frame.palette) transparent += e.a == 0;
    EXPECT_EQ(transparent, 1);
    EXPECT_FALSE(kGifCodec.decode(Fixture("gif89a-global")).PaletteHasAlpha());
}

// The colour tables the hand-written fixtures carry (see make-gif.sh).
const std::vector<PaletteEntry> kEight = {
    {0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
    {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 255, 255}};

// The hand-written images hold index (x + 2y) mod n at their own (x, y).
int Pattern(int x, int y, int n) {
    return (x + 2 * y) % n;
}

struct Placement {
    int left, top, width, height, modulus;
};

// Checks every pixel: the pattern inside the placed image, `outside` elsewhere.
void ExpectPlacedImage(const Frame& frame, std::uint32_t width, std::uint32_t height,
                       const Placement& image, int outside) {
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            const bool inside = x >= image.left && x < image.left + image.width && y >= image.top &&
                                y < image.top + image.height;
            const int expected =
                inside ? Pattern(x - image.left, y - image.top, image.modulus) : outside;
            ASSERT_EQ(frame.Row(std::uint32_t(y))[x], expected) << "at " << x << "," << y;
        }
}

TEST(GifDecode, ImageIsPlacedOnTheScreenOverTheBackgroundIndex) {
    const Frame frame = kGifCodec.decode(Fixture("offset-background"));
    ExpectPlacedImage(frame, 20, 14, {5, 4, 10, 6, 8}, 6);
    EXPECT_EQ(frame.palette, kEight);
}

TEST(GifDecode, ImageIsPlacedOnTheScreenOverTheTransparentIndex) {
    const Frame frame = kGifCodec.decode(Fixture("offset-transparent"));
    ExpectPlacedImage(frame, 20, 14, {5, 4, 10, 6, 8}, 2);
    std::vector<PaletteEntry> expected = kEight;
    expected[2].a = 0;
    EXPECT_EQ(frame.palette, expected);
}

TEST(GifDecode, ScreenClipsTheImage) {
    ExpectPlacedImage(kGifCodec.decode(Fixture("clipped")), 20, 14, {14, 9, 12, 8, 8}, 0);
}

TEST(GifDecode, EmptyScreenTakesTheImageSize) {
    ExpectPlacedImage(kGifCodec.decode(Fixture("zero-screen")), 9, 7, {0, 0, 9, 7, 8}, 0);
}

TEST(GifDecode, MissingColourTableReadsAsBlackAndWhite) {
    const Frame frame = kGifCodec.decode(Fixture("no-table"));
    ExpectPlacedImage(frame, 8, 6, {0, 0, 8, 6, 2}, 0);
    EXPECT_EQ(frame.indexBits, 1);
    EXPECT_EQ(frame.palette, (std::vector<PaletteEntry>{{0, 0, 0, 255}, {255, 255, 255, 255}}));
}

TEST(GifDecode, IndexBeyondTheTableReadsAsOpaqueBlack) {
    const Frame frame = kGifCodec.decode(Fixture("index-beyond-table"));
    ExpectPlacedImage(frame, 8, 6, {0, 0, 8, 6, 8}, 0);
    std::vector<PaletteEntry> expected(kEight.begin() + 1, kEight.begin() + 5);
    expected.resize(8, {0, 0, 0, 255});
    EXPECT_EQ(frame.palette, expected);
    EXPECT_EQ(frame.indexBits, 4);
}

// --- Refused input ---------------------------------------------------------------------

TEST(GifDecode, TruncatedImageIsRefused) {
    for (const char* name : {"gif89a-global", "interlaced", "animation", "offset-transparent"}) {
        const Bytes whole = Fixture(name);
        const std::size_t end = test::GifFirstImageEnd(whole);
        // Only the first image is read: what follows it (further frames, the trailer) may be
        // missing, but every cut before its end is refused.
        EXPECT_NO_THROW(kGifCodec.decode(Bytes(whole.begin(), whole.begin() + end))) << name;
        for (std::size_t size = 0; size < end; ++size)
            EXPECT_THROW(kGifCodec.decode(Bytes(whole.begin(), whole.begin() + size)),
                         EInvalidGraphic)
                << name << " cut to " << size << " bytes";
    }
}

Bytes ScreenHeader(std::uint16_t width, std::uint16_t height) {
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            std::uint8_t(width),
            std::uint8_t(width >> 8),
            std::uint8_t(height),
            std::uint8_t(height >> 8),
            0x80,  // a global table of two entries
            0,
            0,
            0,
            0,
            0,
            255,
            255,
            255};
}

Bytes Append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 1x1 image at (0,0): LZW minimum code size 2, codes Clear, 0, End in one sub-block.
const Bytes kTinyImage = {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b};

TEST(GifDecode, FileWithoutImageIsRefused) {
    EXPECT_NO_THROW(kGifCodec.decode(Append(ScreenHeader(1, 1), kTinyImage)));
    EXPECT_THROW(kGifCodec.decode(Append(ScreenHeader(1, 1), {0x3b})), EInvalidGraphic);
    const Bytes comment = {0x21, 0xfe, 3, 'a', 'b', 'c', 0, 0x3b};
    EXPECT_THROW(kGifCodec.decode(Append(ScreenHeader(1, 1), comment)), EInvalidGraphic);
}

// The screen's pixels keep the background index where the image lies outside the screen, yet
// the image's data is still read in full: a cut in it is refused.
TEST(GifDecode, ImageOutsideTheScreenLeavesTheBackground) {
    Bytes header = ScreenHeader(2, 2);
    header[11] = 1;  // background index
    auto placed = [&](std::uint8_t left, std::uint8_t top) {
        Bytes image = kTinyImage;
        image[1] = left, image[3] = top;
        return Append(header, image);
    };
    EXPECT_EQ(kGifCodec.decode(placed(1, 1)).pixels, (PixelBytes{1, 1, 1, 0}));
    for (const auto& [left, top] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{200, 200}}) {
        const Bytes gif = placed(std::uint8_t(left), std::uint8_t(top));
        const Frame frame = kGifCodec.decode(gif);
        EXPECT_EQ(frame.width, 2u);
        EXPECT_EQ(frame.pixels, (PixelBytes{1, 1, 1, 1})) << left << "," << top;
        EXPECT_THROW(kGifCodec.decode(Bytes(gif.begin(), gif.end() - 4)), EInvalidGraphic);
    }
}

Bytes ControlExtension(bool transparent, std::uint8_t index) {
    return {0x21, 0xf9, 4, std::uint8_t(transparent ? 1 : 0), 0, 0, index, 0};
}

TEST(GifDecode, LastControlExtensionBeforeTheImageApplies) {
    const Bytes header = ScreenHeader(1, 1);
    const Frame cleared = kGifCodec.decode(Append(
        Append(Append(header, ControlExtension(true, 0)), ControlExtension(false, 0)), kTinyImage));
    EXPECT_FALSE(cleared.PaletteHasAlpha());
    const Frame set = kGifCodec.decode(Append(
        Append(Append(header, ControlExtension(false, 0)), ControlExtension(true, 1)), kTinyImage));
    EXPECT_EQ(set.palette, (std::vector<PaletteEntry>{{0, 0, 0, 255}, {255, 255, 255, 0}}));
}

TEST(GifDecode, ScreenBeyondTheLimitsIsRefused) {
    EXPECT_THROW(kGifCodec.decode(Append(ScreenHeader(65535, 65535), kTinyImage)), EInvalidGraphic);
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({23, saved.maxPixels});
    EXPECT_THROW(kGifCodec.decode(Fixture("gif89a-global")), EInvalidGraphic);
    SetFrameLimits(saved);
}

// A 34-byte file declaring a 38176x17952 screen whose 16x16 image is cut: refused for the cut,
// without asking for the 685 MB screen.
TEST(GifDecode, DamagedImageOnAHugeScreenIsRefusedBeforeTheScreenIsAllocated) {
    const Bytes gif = Fixture("huge-screen-cut");
    test::LargestAllocation largest;
    try {
        kGifCodec.decode(gif);
        ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(std::string(error.Reason()), "GIF: Failed to read from given file");
    }
    EXPECT_LT(largest.Bytes(), std::size_t(1) << 16);
}

// --- Encoding --------------------------------------------------------------------------

// Decodes with our decoder and checks the indices and palette against the expected picture.
void ExpectDecodesTo(const Bytes& gif, const Frame& expected) {
    const Frame decoded = kGifCodec.decode(gif);
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    EXPECT_TRUE(decoded.pixels == expected.pixels) << "indices differ after our decoder";
    ASSERT_GE(decoded.palette.size(), expected.palette.size());
    for (std::size_t i = 0; i < expected.palette.size(); ++i)
        EXPECT_EQ(decoded.palette[i], expected.palette[i]) << "entry " << i;
}

TEST(GifEncode, StoresIndexedFramesOnly) {
    EXPECT_EQ(kGifCodec.storedFormats.size(), 1u);
    EXPECT_EQ(kGifCodec.storedFormats[0], PixelFormat::Indexed);
    EXPECT_TRUE(kGifCodec.storesPaletteAlpha);
    EXPECT_THROW(kGifCodec.encode(MakeFrame(4, 4, PixelFormat::Rgb8)), EWriteError);
}

TEST(GifEncode, OpaquePaletteRoundTrips) {
    for (std::size_t size : {1, 2, 3, 16, 17, 200, 256}) {
        SCOPED_TRACE("palette of " + std::to_string(size));
        const Frame frame = test::FrameWithPalette(test::OpaquePalette(size));
        const Bytes gif = kGifCodec.encode(frame);
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
        ExpectDecodesTo(gif, frame);
        // The table is padded to a power of two, at least 2 entries.
        const Frame decoded = kGifCodec.decode(gif);
        std::size_t table = 2;
        while (table < size) table *= 2;
        EXPECT_EQ(decoded.palette.size(), table);
    }
}

TEST(GifEncode, EntriesUnderHalfOpacityShareOneTransparentIndex) {
    Frame frame = test::FrameWithPalette(test::OpaquePalette(6));
    const std::uint8_t alphas[] = {255, 10, 200, 0, 127, 128};
    for (std::size_t i = 0; i < 6; ++i) frame.palette[i].a = alphas[i];
    const Bytes gif = kGifCodec.encode(frame);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");

    // Entry 1 becomes the transparent index; 3 and 4 are written with it; 2 and 5 turn opaque.
    Frame expected = frame;
    for (std::uint8_t& index : expected.pixels)
        if (index == 3 || index == 4) index = 1;
    for (std::size_t i = 0; i < 6; ++i) expected.palette[i].a = i == 1 ? 0 : 255;
    expected.palette[3].a = expected.palette[4].a = 255;
    ExpectDecodesTo(gif, expected);
}

TEST(GifEncode, IndexBeyondThePaletteIsWrittenAsOpaqueBlack) {
    Frame frame = test::FrameWithPalette(test::OpaquePalette(4));
    frame.pixels[5] = 6;
    Frame expected = frame;
    expected.palette.resize(7, {0, 0, 0, 255});
    ExpectDecodesTo(kGifCodec.encode(frame), expected);
}

TEST(GifEncode, InconsistentFrameIsAWriteError) {
    Frame shortPixels = test::FrameWithPalette(test::OpaquePalette(4));
    shortPixels.pixels.pop_back();
    EXPECT_THROW(kGifCodec.encode(shortPixels), EWriteError);
    EXPECT_THROW(kGifCodec.encode(test::FrameWithPalette(test::OpaquePalette(257))), EWriteError);
}

}  // namespace
}  // namespace zandrel
