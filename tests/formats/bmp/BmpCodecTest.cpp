#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "LargestAllocation.h"
#include "PatternFrames.h"
#include "bmp/BmpCodec.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

Bytes Fixture(const std::string& name) {
    return ReadFileBytes(FixturePath("bmp/" + name));
}

Frame Decode(const Bytes& bytes) {
    return kBmpCodec.decode(bytes);
}

// ---- Hand-built files ------------------------------------------------------------------

void PutU16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, v & 0xFFFF), PutU16(b, at + 2, v >> 16);
}

// A file with a 40-byte info header, the given colour table (BGR0 entries) and pixel data.
Bytes BuildBmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
               const std::vector<PaletteEntry>& palette, const Bytes& data) {
    const std::uint32_t offset = 14 + 40 + 4 * std::uint32_t(palette.size());
    Bytes b(offset, 0);
    b[0] = 'B', b[1] = 'M';
    PutU32(b, 2, offset + std::uint32_t(data.size()));
    PutU32(b, 10, offset);
    PutU32(b, 14, 40);
    PutU32(b, 18, std::uint32_t(width));
    PutU32(b, 22, std::uint32_t(height));
    PutU16(b, 26, 1);
    PutU16(b, 28, std::uint32_t(bits));
    PutU32(b, 30, compression);
    PutU32(b, 46, std::uint32_t(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        b[54 + 4 * i] = palette[i].b, b[55 + 4 * i] = palette[i].g, b[56 + 4 * i] = palette[i].r;
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

const std::vector<PaletteEntry> kTwoColours = {{10, 20, 30, 255}, {200, 100, 50, 255}};

TEST(BmpDecodeTest, RleRunsPastTheRowOrTheTopAreClipped) {
    // 4x2, RLE8. Bottom row: a run of 6, clipped to 4; end of line. Top row: a delta to
    // x = 2, a literal run of 3 (one beyond the edge, plus its pad byte), then a delta
    // above the picture and no end-of-bitmap marker: decoding stops there.
    const Bytes stream = {6, 1, 0, 0, 0, 2, 2, 0, 0, 3, 1, 0, 1, 0xEE, 0, 2, 0, 5};
    const Frame frame = Decode(BuildBmp(4, 2, 8, 1, kTwoColours, stream));
    ASSERT_EQ(frame.format, PixelFormat::Indexed);
    // Top row first: x 0..1 skipped by the delta read as index 0.
    EXPECT_EQ(frame.pixels, (PixelBytes{0, 0, 1, 0, 1, 1, 1, 1}));
}

TEST(BmpDecodeTest, Rle4RunsAlternateNibblesAndLiteralsPadToWords) {
    // 8x1, RLE4: a run of 3 alternating 1, 0; a literal of 5 in 3 bytes plus a pad byte.
    const Bytes stream = {3, 0x10, 0, 5, 0x10, 0x11, 0x00, 0xEE, 0, 1};
    const Frame frame = Decode(BuildBmp(8, 1, 4, 2, kTwoColours, stream));
    EXPECT_EQ(frame.pixels, (PixelBytes{1, 0, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(frame.indexBits, 4);
}

TEST(BmpDecodeTest, IndicesBeyondThePaletteReadAsOpaqueBlack) {
    const Bytes row = {0, 5, 1, 0};  // 3 pixels, padded
    const Frame frame = Decode(BuildBmp(3, 1, 8, 0, kTwoColours, row));
    ASSERT_EQ(frame.palette.size(), 6u);
    EXPECT_EQ(frame.palette[0], kTwoColours[0]);
    EXPECT_EQ(frame.palette[1], kTwoColours[1]);
    EXPECT_EQ(frame.palette[5], (PaletteEntry{0, 0, 0, 255}));
    EXPECT_EQ(frame.pixels, (PixelBytes{0, 5, 1}));
}

TEST(BmpDecodeTest, MaskChannelsScaleByRounding) {
    // 16-bit bit fields: red 3 bits (max 7), green 6 bits, blue 1 bit, alpha 6 bits.
    Bytes b = BuildBmp(1, 1, 16, 6, {}, {});
    const std::uint32_t masks[] = {0x0007, 0x01F8, 0x0200, 0xFC00};
    Bytes extra(16);
    for (int i = 0; i < 4; ++i) PutU32(extra, 4 * i, masks[i]);
    b.insert(b.end(), extra.begin(), extra.end());
    PutU32(b, 10, 14 + 40 + 16);
    const std::uint16_t pixel = 3 | 20 << 3 | 1 << 9 | 33 << 10;
    b.push_back(std::uint8_t(pixel)), b.push_back(std::uint8_t(pixel >> 8)), b.push_back(0),
        b.push_back(0);
    const Frame frame = Decode(b);
    ASSERT_EQ(frame.format, PixelFormat::Rgba8);
    EXPECT_EQ(frame.pixels,
              (PixelBytes{(3 * 255 + 3) / 7, (20 * 255 + 31) / 63, 255, (33 * 255 + 31) / 63}));
}

// ---- Malformed files -------------------------------------------------------------------

struct Damage {
    const char* what;
    const char* fixture;
    std::function<void(Bytes&)> apply;
};

std::function<void(Bytes&)> TruncateTo(std::size_t size) {
    return [size](Bytes& b) { b.resize(size); };
}

std::function<void(Bytes&)> TruncateBy(std::size_t count) {
    return [count](Bytes& b) { b.resize(b.size() - count); };
}

std::function<void(Bytes&)> SetU32(std::size_t at, std::uint32_t v) {
    return [at, v](Bytes& b) { PutU32(b, at, v); };
}

std::function<void(Bytes&)> SetU16(std::size_t at, std::uint16_t v) {
    return [at, v](Bytes& b) { PutU16(b, at, v); };
}

TEST(BmpDecodeTest, MalformedFilesAreInvalid) {
    const Damage cases[] = {
        {"cut in the file header", "rgb24", TruncateTo(12)},
        {"cut in the info header", "rgb24", TruncateTo(30)},
        {"cut in the core header", "core8", TruncateTo(20)},
        {"cut in the palette", "pal8", TruncateTo(300)},
        {"cut in the masks", "info-rgb565", TruncateTo(60)},
        {"cut in the first row", "rgb24", TruncateTo(80)},
        {"last row short", "rgb24", TruncateBy(10)},
        {"16-bit last row short", "rgb555", TruncateBy(60)},
        {"1-bit last row short", "pal1", TruncateBy(5)},
        {"RLE8 stream cut", "rle8", TruncateBy(40)},
        {"RLE4 stream cut", "rle4", TruncateBy(3)},
        {"RLE4 delta cut", "rle4", TruncateTo(118 + 70)},
        {"pixel offset zero", "rgb24", SetU32(10, 0)},
        {"pixel offset inside the header", "rgb24", SetU32(10, 30)},
        {"pixel offset inside the masks", "info-rgb565", SetU32(10, 60)},
        {"pixel offset beyond the file", "rgb24", SetU32(10, 5000)},
        {"pixel offset far beyond the file", "rgb24", SetU32(10, 0xFFFFFFF0)},
        {"header size too small", "rgb24", SetU32(14, 8)},
        {"header size between the known ones", "rgb24", SetU32(14, 100)},
        {"header size huge", "rgb24", SetU32(14, 0xFFFFFFFF)},
        {"zero width", "rgb24", SetU32(18, 0)},
        {"negative width", "rgb24", SetU32(18, std::uint32_t(-29))},
        {"zero height", "rgb24", SetU32(22, 0)},
        {"core zero width", "core24", SetU16(18, 0)},
        {"width beyond the side limit", "rgb24", SetU32(18, 70000)},
        {"height beyond the side limit", "rgb24", SetU32(22, std::uint32_t(-70000))},
        {"too many pixels", "rgb24", [](Bytes& b) { PutU32(b, 18, 40000), PutU32(b, 22, 40000); }},
        {"rows beyond the file", "rgb24", SetU32(22, 1000)},
        {"top-down RLE", "rle8", SetU32(22, std::uint32_t(-19))},
        {"embedded JPEG", "rgb24", SetU32(30, 4)},
        {"embedded PNG", "rgb24", SetU32(30, 5)},
        {"unknown compression", "rgb24", SetU32(30, 11)},
        {"RLE8 on 4 bits", "rle4", SetU32(30, 1)},
        {"RLE4 on 8 bits", "rle8", SetU32(30, 2)},
        {"bit fields on 24 bits", "rgb24", SetU32(30, 3)},
        {"2 bits per pixel", "pal1", SetU16(28, 2)},
        {"0 bits per pixel", "rgb24", SetU16(28, 0)},
        {"OS/2 Huffman 1D", "os2v2-pal8", SetU32(30, 3)},
        {"OS/2 RLE24", "os2v2-pal8", [](Bytes& b) { PutU16(b, 28, 24), PutU32(b, 30, 4); }},
        {"not BM", "rgb24", [](Bytes& b) { b[1] = 'A'; }},
    };
    for (const Damage& c : cases) {
        Bytes bytes = Fixture(std::string(c.fixture) + ".bmp");
        ASSERT_NO_THROW(Decode(bytes)) << c.fixture;
        c.apply(bytes);
        EXPECT_THROW(Decode(bytes), EInvalidGraphic) << c.what;
    }
}

// An RLE file that declares 30000x30000 pixels and is cut in its stream: refused without asking
// for the 900 MB its frame would take.
TEST(BmpDecodeTest, CutRleStreamIsRefusedBeforeItsFrameIsAllocated) {
    Bytes bytes = Fixture("rle8.bmp");
    PutU32(bytes, 18, 30000), PutU32(bytes, 22, 30000);
    bytes.resize(bytes.size() - 40);
    test::LargestAllocation largest;
    EXPECT_THROW(Decode(bytes), EInvalidGraphic);
    EXPECT_LT(largest.Bytes(), std::size_t(1) << 16);
}

TEST(BmpDecodeTest, EveryPrefixOfAFileIsInvalid) {
    for (const char* name : {"rgb24.bmp", "pal4.bmp", "rle8.bmp", "rle4.bmp", "v5-argb32.bmp"}) {
        const Bytes whole = Fixture(name);
        // The last two bytes are row padding or an end-of-bitmap marker after the last
        // end of line; a file can do without either.
        for (std::size_t size = 0; size + 2 < whole.size(); ++size) {
            const Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            EXPECT_THROW(Decode(prefix), EInvalidGraphic) << name << " cut to " << size;
        }
    }
}

// ---- Encoding --------------------------------------------------------------------------

struct IndexedCase {
    int indexBits;
    std::size_t paletteSize;
    int storedBits;
};

TEST(BmpEncodeTest, IndexedRoundTrips) {
    const IndexedCase cases[] = {
        {1, 2, 1},   {2, 4, 4},  {4, 16, 4}, {4, 5, 4},
        {8, 256, 8}, {8, 90, 8}, {1, 3, 4},  // more colours than 1 bit holds
        {4, 17, 8},                          // more colours than 4 bits hold
    };
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "indexBits " << c.indexBits << ", " << c.paletteSize << " colours");
        const Frame frame = test::IndexedGrid(c.indexBits, c.paletteSize, 13, 7);
        const Bytes bytes = kBmpCodec.encode(frame);
        const Frame decoded = Decode(bytes);
        EXPECT_EQ(decoded.format, PixelFormat::Indexed);
        EXPECT_EQ(decoded.indexBits, c.storedBits);
        EXPECT_EQ(decoded.palette, frame.palette);
        EXPECT_EQ(decoded.pixels, frame.pixels);
    }
}

TEST(BmpEncodeTest, TrueColourRoundTrips) {
    for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Rgba8}) {
        for (const std::uint32_t width : {1u, 2u, 3u, 17u}) {
            SCOPED_TRACE(::testing::Message()
                         << "channels " << ChannelCount(format) << ", width " << width);
            const Frame frame = test::Gradient(format, width, 9);
            const Bytes bytes = kBmpCodec.encode(frame);
            const Frame decoded = Decode(bytes);
            EXPECT_EQ(decoded.format, format);
            EXPECT_EQ(decoded.pixels, frame.pixels);
        }
    }
}

TEST(BmpEncodeTest, RefusesWhatItDoesNotStore) {
    EXPECT_THROW(kBmpCodec.encode(test::Gradient(PixelFormat::GrayAlpha8, 4, 4)), EWriteError);
    Frame tooManyColours = test::IndexedGrid(8, 256, 4, 4);
    tooManyColours.palette.resize(300);
    EXPECT_THROW(kBmpCodec.encode(tooManyColours), EWriteError);
    Frame broken = test::Gradient(PixelFormat::Rgb8, 4, 4);
    broken.pixels.pop_back();
    EXPECT_THROW(kBmpCodec.encode(broken), EWriteError);
}

}  // namespace
}  // namespace zandrel
