#include "png/PngCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "PatternFrames.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::PatternFrame;
using test::ReadFileBytes;

Bytes Fixture(const std::string& name) {
    return ReadFileBytes(FixturePath("png/" + name + ".png"));
}

TEST(PngDecode, PaletteCarriesTrnsAlpha) {
    const Frame frame = kPngCodec.decode(Fixture("palette4-trns"));
    ASSERT_GE(frame.palette.size(), 5u);
    EXPECT_EQ(frame.palette[0].a, 0);
    EXPECT_EQ(frame.palette[1].a, 64);
    EXPECT_EQ(frame.palette[2].a, 128);
    EXPECT_EQ(frame.palette[3].a, 200);
    EXPECT_EQ(frame.palette[4].a, 255);
}

TEST(PngDecode, IndexBeyondThePaletteReadsAsOpaqueBlack) {
    const Frame frame = kPngCodec.decode(Fixture("index-beyond-plte"));
    EXPECT_EQ(frame.pixels, (PixelBytes{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(frame.palette,
              (std::vector<PaletteEntry>{
                  {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}));
}

TEST(PngDecode, OrientationComesFromExifChunk) {
    const Frame frame = kPngCodec.decode(Fixture("exif-orientation6"));
    EXPECT_EQ(frame.orientation, 6);
    EXPECT_TRUE(FrameMatchesPam(frame, "png/exif-orientation6.pam", 0));
}

// --- Refused input ---------------------------------------------------------------------

void ExpectInvalid(const Bytes& bytes, const std::string& what) {
    EXPECT_THROW(kPngCodec.decode(bytes), EInvalidGraphic) << what;
}

TEST(PngDecode, EveryTruncationIsRefused) {
    for (const char* name : {"rgb8", "palette2-interlaced", "gray16"}) {
        const Bytes whole = Fixture(name);
        ASSERT_NO_THROW(kPngCodec.decode(whole));
        for (std::size_t size = 0; size < whole.size(); ++size)
            ExpectInvalid(Bytes(whole.begin(), whole.begin() + size),
                          std::string(name) + " cut to " + std::to_string(size) + " bytes");
    }
}

// Offset of the first chunk of the given type (its length field).
std::size_t ChunkOffset(const Bytes& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size();) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                                   std::size_t(png[at + 2]) << 8 | png[at + 3];
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

TEST(PngDecode, DamagedCriticalChunkIsRefused) {
    const Bytes whole = Fixture("rgb8");
    const std::size_t ihdr = ChunkOffset(whole, "IHDR");
    const std::size_t idat = ChunkOffset(whole, "IDAT");
    const std::size_t idatLength = std::size_t(whole[idat + 2]) << 8 | whole[idat + 3];
    for (std::size_t at : {ihdr + 8 + 13, ihdr + 8 + 4, idat + 8 + idatLength, idat + 8 + 10}) {
        Bytes damaged = whole;
        damaged[at] ^= 0x40;
        ExpectInvalid(damaged, "byte " + std::to_string(at) + " flipped");
    }
}

TEST(PngDecode, DeclaredSizeBeyondTheLimitsIsRefused) {
    ExpectInvalid(Fixture("huge-dimensions"), "100000 x 100000");

    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({23, saved.maxPixels});
    EXPECT_THROW(kPngCodec.decode(Fixture("rgb8")), EInvalidGraphic) << "24 wide, limit 23";
    SetFrameLimits({65535, 24 * 16 - 1});
    EXPECT_THROW(kPngCodec.decode(Fixture("rgb8")), EInvalidGraphic) << "384 pixels";
    SetFrameLimits(saved);
}

TEST(PngDecode, NonPngBytesAreRefused) {
    ExpectInvalid(Bytes{}, "empty");
    ExpectInvalid(Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "a GIF header");
}

// --- Encoding --------------------------------------------------------------------------

void ExpectRoundTrip(const Frame& original) {
    const Bytes png = kPngCodec.encode(original);
    ASSERT_TRUE(kPngCodec.probe(png));

    const Frame decoded = kPngCodec.decode(png);
    EXPECT_EQ(decoded.format, original.format);
    EXPECT_EQ(decoded.width, original.width);
    EXPECT_EQ(decoded.height, original.height);
    EXPECT_TRUE(decoded.pixels == original.pixels) << "pixels differ after our decoder";
    if (original.format == PixelFormat::Indexed) {
        EXPECT_EQ(decoded.indexBits, original.indexBits);
        EXPECT_EQ(decoded.palette, original.palette);
    }
}

TEST(PngEncode, StoresEveryFormatItDeclares) {
    const auto stored = kPngCodec.storedFormats;
    EXPECT_EQ(stored.size(), 9u);
    EXPECT_TRUE(kPngCodec.storesPaletteAlpha);
    for (PixelFormat format : stored) {
        if (format == PixelFormat::Indexed) continue;
        SCOPED_TRACE(int(format));
        ExpectRoundTrip(PatternFrame(format, 23, 13));
    }
}

TEST(PngEncode, IndexedKeepsItsDepthAndPalette) {
    for (int bits : {1, 2, 4, 8}) {
        for (bool translucent : {false, true}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + (translucent ? " translucent" : ""));
            ExpectRoundTrip(test::IndexedPatternFrame(bits, std::size_t(1) << bits, translucent));
        }
    }
    ExpectRoundTrip(test::IndexedPatternFrame(8, 3, true));
}

std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + (std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                    std::size_t(png[at + 2]) << 8 | png[at + 3]);
    }
    return types;
}

TEST(PngEncode, WritesNoChunkBeyondTheImage) {
    const std::vector<std::string> plain =
        ChunkTypes(kPngCodec.encode(PatternFrame(PixelFormat::Rgba8, 8, 8)));
    EXPECT_EQ(plain, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    const Bytes opaque = kPngCodec.encode(test::IndexedPatternFrame(4, 16, false));
    EXPECT_EQ(ChunkTypes(opaque), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));

    // tRNS ends after the last entry that is not opaque.
    Frame frame = test::IndexedPatternFrame(4, 16, false);
    frame.palette[5].a = 0;
    const Bytes translucent = kPngCodec.encode(frame);
    EXPECT_EQ(ChunkTypes(translucent),
              (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    const std::size_t trns = ChunkOffset(translucent, "tRNS");
    EXPECT_EQ(translucent[trns + 3], 6);
}

TEST(PngEncode, IndexedDepthGrowsToHoldEveryIndex) {
    // Two declared bits, but a palette of 9 entries: stored at 4 bits, read back as such.
    Frame frame = test::IndexedPatternFrame(2, 9, false);
    const Frame decoded = kPngCodec.decode(kPngCodec.encode(frame));
    EXPECT_EQ(decoded.indexBits, 4);
    EXPECT_EQ(decoded.pixels, frame.pixels);
    EXPECT_EQ(decoded.palette, frame.palette);

    // An index beyond the palette is stored with an opaque black entry of its own.
    frame.pixels[3] = 12;
    const Frame padded = kPngCodec.decode(kPngCodec.encode(frame));
    ASSERT_EQ(padded.palette.size(), 13u);
    EXPECT_EQ(padded.palette[12], (PaletteEntry{0, 0, 0, 255}));
    EXPECT_EQ(padded.pixels, frame.pixels);
}

// Large enough to be compressed in several parts and stored in more than one IDAT chunk,
// which together must form one zlib stream.
TEST(PngEncode, LargePictureRoundTrips) {
    for (PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Rgba16}) {
        SCOPED_TRACE(int(format));
        Frame frame = PatternFrame(format, 1100, 700);
        // Noise in the low bits keeps the compressed data beyond one chunk.
        std::mt19937 noise(7);
        for (std::size_t i = 0; i < frame.pixels.size(); i += 2) frame.pixels[i] ^= noise() & 7;
        ExpectRoundTrip(frame);
        const std::vector<std::string> types = ChunkTypes(kPngCodec.encode(frame));
        EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1);
    }
}

// A conversion's last save lets the encoder use the frame's buffer; the file must not change.
TEST(PngEncode, ReusingTheFrameWritesTheSameFile) {
    std::vector<Frame> frames;
    for (PixelFormat format : kPngCodec.storedFormats)
        if (format != PixelFormat::Indexed) frames.push_back(PatternFrame(format, 23, 13));
    frames.push_back(test::IndexedPatternFrame(4, 16, true));
    frames.push_back(PatternFrame(PixelFormat::Rgb8, 1100, 700));  // several parts
    for (const Frame& frame : frames) {
        SCOPED_TRACE(std::to_string(int(frame.format)) + " " + std::to_string(frame.width));
        Frame reused = MakeFrame(frame.width, frame.height, frame.format);
        reused.indexBits = frame.indexBits;
        reused.palette = frame.palette;
        std::copy(frame.pixels.begin(), frame.pixels.end(), reused.pixels.begin());
        EXPECT_TRUE(kPngCodec.encodeReusingFrame(std::move(reused)) == kPngCodec.encode(frame));
    }
    Frame shortPixels = PatternFrame(PixelFormat::Rgb8, 4, 4);
    shortPixels.pixels.pop_back();
    EXPECT_THROW(kPngCodec.encodeReusingFrame(std::move(shortPixels)), EWriteError);
}

TEST(PngEncode, InconsistentFrameIsAWriteError) {
    Frame shortPixels = PatternFrame(PixelFormat::Rgb8, 4, 4);
    shortPixels.pixels.pop_back();
    EXPECT_THROW(kPngCodec.encode(shortPixels), EWriteError);

    Frame bigPalette = test::IndexedPatternFrame(8, 256, false);
    bigPalette.palette.resize(300);
    EXPECT_THROW(kPngCodec.encode(bigPalette), EWriteError);
}

}  // namespace
}  // namespace zandrel
