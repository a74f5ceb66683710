#include "png/PngFastDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DecodeNotes.h"
#include "Errors.h"
#include "FixturePath.h"
#include "png/PngChunkIndex.h"
#include "png/PngCodec.h"
#include "png/PngLibspngReader.h"

namespace zandrel {
namespace {

using test::AllFixtures;
using test::FixturePath;
using test::ReadFileBytes;

// Each reader on its own, over the file's index as the codec makes it.
std::optional<Frame> DecodeFast(const Bytes& png) {
    std::variant<Frame, PngHandOver> fast = DecodePngFast(png, PngChunkIndex(png));
    if (Frame* frame = std::get_if<Frame>(&fast)) return std::move(*frame);
    return std::nullopt;
}

Frame DecodeLibspng(const Bytes& png) {
    return DecodePngWithLibspng(png, PngChunkIndex(png));
}

std::optional<Frame> DecodeWithLibspng(const Bytes& png) {
    try {
        return DecodeLibspng(png);
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

void ExpectSameFrame(const Frame& fast, const Frame& general, const std::string& what) {
    EXPECT_EQ(fast.width, general.width) << what;
    EXPECT_EQ(fast.height, general.height) << what;
    EXPECT_EQ(fast.format, general.format) << what;
    EXPECT_EQ(fast.indexBits, general.indexBits) << what;
    EXPECT_EQ(fast.palette, general.palette) << what;
    EXPECT_EQ(fast.orientation, general.orientation) << what;
    EXPECT_EQ(fast.iccProfile, general.iccProfile) << what;
    EXPECT_TRUE(fast.pixels == general.pixels) << what << ": pixels differ";
}

// Every PNG under the fixtures (damaged ones included): what the fast path takes, it decodes
// exactly as libspng does, and it takes every plain non-interlaced fixture of png/.
TEST(PngFastDecoder, EqualsLibspngOnEveryPngFixture) {
    int compared = 0;
    for (const std::string& name : AllFixtures()) {
        if (!name.ends_with(".png")) continue;
        const Bytes png = ReadFileBytes(FixturePath(name));
        std::optional<Frame> fast;
        try {
            fast = DecodeFast(png);
        } catch (const EInvalidGraphic&) {
            EXPECT_FALSE(DecodeWithLibspng(png)) << name << ": refused only by the fast path";
            continue;
        }
        const bool plain = name.starts_with("png/") && name.find("interlaced") == name.npos &&
                           name != "png/huge-dimensions.png" && name != "png/idat-crc-mismatch.png";
        EXPECT_TRUE(fast || !plain) << name << " was not taken by the fast path";
        if (!fast) continue;
        const std::optional<Frame> general = DecodeWithLibspng(png);
        ASSERT_TRUE(general) << name << ": libspng refuses what the fast path took";
        ExpectSameFrame(*fast, *general, name);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// Our encoder's output in every layout it writes, palettes of every depth with translucent
// entries among them: the fast path takes each and decodes it as libspng does.
TEST(PngFastDecoder, EqualsLibspngOnEveryEncodedLayout) {
    std::vector<Frame> frames;
    for (PixelFormat format :
         {PixelFormat::Gray8, PixelFormat::GrayAlpha8, PixelFormat::Rgb8, PixelFormat::Rgba8,
          PixelFormat::Gray16, PixelFormat::GrayAlpha16, PixelFormat::Rgb16, PixelFormat::Rgba16}) {
        Frame frame = MakeFrame(23, 9, format);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = std::uint8_t(i * 37 + i / 23);
        frames.push_back(frame);
    }
    for (int bits : {1, 2, 4, 8}) {
        Frame frame = MakeFrame(23, 9, PixelFormat::Indexed);
        frame.indexBits = bits;
        const std::size_t entries = std::size_t(1) << bits;
        for (std::size_t i = 0; i < entries; ++i)
            frame.palette.push_back({std::uint8_t(i * 3), std::uint8_t(i * 5), std::uint8_t(i),
                                     std::uint8_t(i == entries - 1 ? 255 : i * 7)});
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = std::uint8_t((i * 5 + i / 23) % entries);
        frames.push_back(frame);
    }
    for (const Frame& frame : frames) {
        const std::string what = "format " + std::to_string(int(frame.format)) + ", " +
                                 std::to_string(frame.indexBits) + " bits";
        const Bytes png = kPngCodec.encode(frame);
        const std::optional<Frame> fast = DecodeFast(png);
        ASSERT_TRUE(fast) << what;
        ExpectSameFrame(*fast, DecodeLibspng(png), what);
        EXPECT_TRUE(fast->pixels == frame.pixels) << what;
    }
}

// --- Hand-assembled files ------------------------------------------------------------

struct Chunk {
    std::string type;
    Bytes data;
};

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

std::vector<Chunk> SplitChunks(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                                   std::size_t(png[at + 2]) << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

Bytes JoinChunks(const std::vector<Chunk>& chunks) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk& chunk : chunks) {
        PutBigEndian32(png, std::uint32_t(chunk.data.size()));
        const std::size_t start = png.size();
        png.insert(png.end(), chunk.type.begin(), chunk.type.end());
        png.insert(png.end(), chunk.data.begin(), chunk.data.end());
        PutBigEndian32(png, Crc32(&png[start], png.size() - start, 0));
    }
    return png;
}

// The zlib stream of all IDAT chunks together.
Bytes ImageData(const std::vector<Chunk>& chunks) {
    Bytes stream;
    for (const Chunk& chunk : chunks)
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    return stream;
}

// The chunks with the image data replaced by `stream` cut into IDAT chunks of `piece` bytes.
std::vector<Chunk> WithImageData(const std::vector<Chunk>& chunks, const Bytes& stream,
                                 std::size_t piece) {
    std::vector<Chunk> out;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") continue;
        if (chunk.type == "IEND")
            for (std::size_t at = 0; at < stream.size(); at += piece)
                out.push_back(
                    {"IDAT", Bytes(stream.begin() + at,
                                   stream.begin() + std::min(stream.size(), at + piece))});
        out.push_back(chunk);
    }
    return out;
}

// A picture of varied content that the encoder filters with every filter type.
Bytes EncodedPicture(PixelFormat format, std::uint32_t width, std::uint32_t height) {
    Frame frame = MakeFrame(width, height, format);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint8_t(i % 7 == 0 ? i * 131 : (i / 3) % 97 + (i / 400) * 5);
    return kPngCodec.encode(frame);
}

TEST(PngFastDecoder, ImageDataSplitOverManyChunks) {
    const Bytes whole = EncodedPicture(PixelFormat::Rgb8, 61, 40);
    const std::vector<Chunk> chunks = SplitChunks(whole);
    const Frame expected = DecodeLibspng(whole);
    for (std::size_t piece : {1u, 7u, 300u}) {
        const Bytes split = JoinChunks(WithImageData(chunks, ImageData(chunks), piece));
        const std::optional<Frame> fast = DecodeFast(split);
        ASSERT_TRUE(fast) << "IDAT chunks of " << piece << " bytes";
        ExpectSameFrame(*fast, expected, "IDAT chunks of " + std::to_string(piece) + " bytes");
    }
}

// The fast path declines each of these; the file as a whole is refused.
void ExpectDeclinedAndRefused(const Bytes& png, const std::string& what) {
    EXPECT_FALSE(DecodeFast(png)) << what;
    EXPECT_THROW(kPngCodec.decode(png), EInvalidGraphic) << what;
}

TEST(PngFastDecoder, ImageDataOfTheWrongLengthIsRefused) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    const Bytes shorter = ImageData(SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 19)));
    const Bytes longer = ImageData(SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 21)));
    ExpectDeclinedAndRefused(JoinChunks(WithImageData(picture, shorter, 1000)), "one row short");
    // libspng reads the rows it needs and ignores the rest; the fast path leaves it to do so.
    const Bytes tooLong = JoinChunks(WithImageData(picture, longer, 1000));
    EXPECT_FALSE(DecodeFast(tooLong)) << "one row too many";
    const Frame decoded = kPngCodec.decode(tooLong);
    const Frame taller = kPngCodec.decode(EncodedPicture(PixelFormat::Rgb8, 30, 21));
    ASSERT_EQ(decoded.height, 20u);
    EXPECT_TRUE(decoded.pixels ==
                PixelBytes(taller.pixels.begin(), taller.pixels.begin() + 30 * 20 * 3));
}

TEST(PngFastDecoder, DamagedZlibStreamIsRefused) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgba8, 30, 20));
    Bytes badAdler = ImageData(picture);
    badAdler.back() ^= 0x01;
    ExpectDeclinedAndRefused(JoinChunks(WithImageData(picture, badAdler, 1000)), "bad adler32");
    Bytes trailing = ImageData(picture);
    trailing.push_back(0);
    const Bytes withTrailing = JoinChunks(WithImageData(picture, trailing, 1000));
    EXPECT_FALSE(DecodeFast(withTrailing)) << "a byte after the zlib stream";
    EXPECT_NO_THROW(kPngCodec.decode(withTrailing)) << "libspng ignores bytes after the stream";
}

TEST(PngFastDecoder, ChunksOutOfPlaceAreDeclined) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    ASSERT_TRUE(DecodeFast(JoinChunks(picture)));
    const Bytes stream = ImageData(picture);
    std::vector<Chunk> unknownCritical = picture;
    unknownCritical.insert(unknownCritical.begin() + 1, Chunk{"ABCD", Bytes{1, 2, 3}});
    ExpectDeclinedAndRefused(JoinChunks(unknownCritical), "unknown critical chunk");

    std::vector<Chunk> gap = WithImageData(picture, stream, stream.size() / 2 + 1);
    ASSERT_EQ(gap[gap.size() - 2].type, "IDAT");
    gap.insert(gap.end() - 2, Chunk{"tEXt", Bytes{'a', 0, 'b'}});
    EXPECT_FALSE(DecodeFast(JoinChunks(gap))) << "a chunk between two IDAT chunks";

    std::vector<Chunk> noEnd(picture.begin(), picture.end() - 1);
    ExpectDeclinedAndRefused(JoinChunks(noEnd), "no IEND");
}

// `raw` as one zlib stream, by zlib at its best compression.
Bytes Zlib(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes stream(size);
    EXPECT_EQ(compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    stream.resize(size);
    return stream;
}

// A chunk's data: `head`, then `raw` as a zlib stream.
Bytes Compressed(const std::string& head, const Bytes& raw) {
    Bytes data(head.begin(), head.end());
    const Bytes stream = Zlib(raw);
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

// Ancillary chunks as editors write them, well-formed and not, before and after the image
// data: the fast path takes the files libspng takes, and the codec's verdict on each is
// libspng's, so no file is refused or taken differently than before.
TEST(PngFastDecoder, AncillaryChunksAreTakenExactlyWhereLibspngTakesThem) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    const Frame expected = DecodeLibspng(JoinChunks(picture));
    const Bytes gama{0, 0, 0xb1, 0x8f}, phys{0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1};
    const Bytes chrm{0, 0, 0x7a, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xfa, 0,    0, 0, 0x80, 0xe8,
                     0, 0, 0x75, 0x30, 0, 0, 0xea, 0x60, 0, 0, 0x3a, 0x98, 0, 0, 0x17, 0x70};
    const Bytes time{0x07, 0xea, 12, 15, 14, 30, 0}, badMonth{0x07, 0xea, 13, 15, 14, 30, 0};
    const Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    // Text of 300 KB, well past what is counted at its bound; of 6 MiB, past what is measured but
    // within what libspng takes; of 17 MiB, past what libspng inflates of one chunk.
    Bytes hex(300'000);
    for (std::size_t i = 0; i < hex.size(); ++i) hex[i] = "0123456789abcdef"[(i * 7919) >> 3 & 15];
    const Bytes rawExif = Compressed(std::string("Raw profile type exif\0\0", 23), hex);
    const Bytes xmp = Compressed(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22), hex);
    const Bytes sixMiB = Compressed(std::string("k\0\0", 3), Bytes(std::size_t(6) << 20, 'a'));
    const Bytes bomb = Compressed(std::string("k\0\0", 3), Bytes(std::size_t(17) << 20, 'a'));
    const struct {
        const char* what;
        std::vector<Chunk> before, after;
        bool wellFormed;
    } cases[] = {
        {"ImageMagick's set",
         {{"gAMA", gama},
          {"cHRM", chrm},
          {"bKGD", {0, 255, 0, 255, 0, 255}},
          {"pHYs", phys},
          {"tIME", time}},
         {{"tEXt", text}, {"tEXt", text}},
         true},
        {"sRGB and text",
         {{"sRGB", {0}}, {"iTXt", {'k', 0, 0, 0, 0, 0, 'v'}}},
         {{"zTXt", {}}},
         false},  // an empty zTXt
        {"a private chunk", {{"prVt", {1, 2, 3}}}, {{"prVt", {}}}, true},
        {"tIME after the image data", {}, {{"tIME", time}}, true},
        {"a month 13", {{"tIME", badMonth}}, {}, false},
        {"text without a keyword", {}, {{"tEXt", {0, 'h', 'i'}}}, false},
        {"two gAMA", {{"gAMA", gama}, {"gAMA", gama}}, {}, false},
        {"gAMA after the image data", {}, {{"gAMA", gama}}, false},
        {"a rendering intent of 9", {{"sRGB", {9}}}, {}, false},
        {"a private chunk named with a digit", {{"pr1t", {}}}, {}, false},
        {"sBIT of 9 bits", {{"sBIT", {9, 9, 9}}}, {}, false},
        {"bKGD of the wrong length", {{"bKGD", {1}}}, {}, false},
        {"a damaged zTXt", {}, {{"zTXt", {'k', 0, 0, 1, 2, 3}}}, false},
        {"hIST without a palette", {{"hIST", {0, 1}}}, {}, false},
        {"an empty sPLT", {{"sPLT", {}}}, {}, false},
        // More than libspng keeps: it refuses the file, so the fast path must not take it.
        {"1100 text chunks", std::vector<Chunk>(1100, Chunk{"tEXt", text}), {}, false},
        {"oFFs of unit 7", {{"oFFs", {0, 0, 0, 1, 0, 0, 0, 1, 7}}}, {}, false},
        {"compressed text as editors write it", {{"iTXt", xmp}}, {{"zTXt", rawExif}}, true},
        {"a zTXt of 6 MiB", {}, {{"zTXt", sixMiB}}, false},
        {"a zTXt of 17 MiB", {}, {{"zTXt", bomb}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = picture;
        chunks.insert(chunks.begin() + 1, c.before.begin(), c.before.end());
        chunks.insert(chunks.end() - 1, c.after.begin(), c.after.end());
        const Bytes png = JoinChunks(chunks);
        const std::optional<Frame> general = DecodeWithLibspng(png);
        const std::optional<Frame> fast = DecodeFast(png);
        EXPECT_TRUE(fast || !c.wellFormed) << "not taken by the fast path";
        if (fast) {
            ASSERT_TRUE(general) << "libspng refuses what the fast path took";
            ExpectSameFrame(*fast, expected, c.what);
        }
        if (general)
            ExpectSameFrame(kPngCodec.decode(png), *general, c.what);
        else
            EXPECT_THROW(kPngCodec.decode(png), EInvalidGraphic);
    }
}

// An ancillary chunk whose CRC does not match is left to libspng, which drops the chunk.
TEST(PngFastDecoder, AnAncillaryChunkWithABadCrcIsLeftToLibspng) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    std::vector<Chunk> chunks = picture;
    chunks.insert(chunks.begin() + 1, Chunk{"tEXt", {'a', 0, 'b'}});
    Bytes png = JoinChunks(chunks);
    ASSERT_TRUE(DecodeFast(png));
    png[33 + 8 + 3] ^= 1;  // the CRC of the chunk after the 25-byte IHDR
    EXPECT_FALSE(DecodeFast(png));
    const std::optional<Frame> general = DecodeWithLibspng(png);
    if (general)
        ExpectSameFrame(kPngCodec.decode(png), *general, "bad CRC");
    else
        EXPECT_THROW(kPngCodec.decode(png), EInvalidGraphic);
}

// Each file handed to libspng leaves a note saying why, for a debug build or a verbose run; a
// file the fast path takes leaves none.
TEST(PngFastDecoder, EveryHandOverToLibspngIsNoted) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    std::vector<Chunk> badCrc = picture;
    badCrc.insert(badCrc.begin() + 1, Chunk{"tEXt", {'a', 0, 'b'}});
    Bytes badCrcPng = JoinChunks(badCrc);
    badCrcPng[33 + 8 + 3] ^= 1;
    std::vector<Chunk> unknownCritical = picture;
    unknownCritical.insert(unknownCritical.begin() + 1, Chunk{"ABCD", Bytes{1, 2, 3}});
    Bytes badAdler = ImageData(picture);
    badAdler.back() ^= 0x01;
    const std::string handedOver = "PNG: fast reader handed the file to libspng: ";
    const struct {
        Bytes png;
        std::vector<std::string> notes;
    } cases[] = {
        {JoinChunks(picture), {}},
        {badCrcPng, {handedOver + "CRC mismatch in tEXt"}},
        {JoinChunks(unknownCritical), {handedOver + "chunk ABCD of a kind or place not taken"}},
        {JoinChunks(WithImageData(picture, badAdler, 1000)),
         {handedOver + "image data is not a whole zlib stream with a matching checksum"}},
        {ReadFileBytes(FixturePath("png/rgb8-interlaced.png")),
         {handedOver + "interlaced, or a header not taken"}},
    };
    for (const auto& [png, notes] : cases) {
        DecodeNotes made;
        const DecodeNotesScope scope(&made);
        try {
            kPngCodec.decode(png);
        } catch (const EInvalidGraphic&) {
        }
        EXPECT_EQ(made.Take(), notes);
    }
}

// A file refused for damage the fast path found gives that damage as the reason, where libspng
// would name only the stream it could not read; the message stays the one every refusal has.
TEST(PngFastDecoder, RefusalNamesTheDamageTheFastPathFound) {
    const std::vector<Chunk> picture = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    Bytes badAdler = ImageData(picture);
    badAdler.back() ^= 0x01;
    std::vector<Chunk> shortRows = picture;
    shortRows[0].data[7] = 21;  // a header of 21 rows over the image data of 20
    Bytes truncated = JoinChunks(picture);
    truncated.resize(truncated.size() - 6);
    const struct {
        const char* what;
        Bytes png;
        std::string reason;
    } cases[] = {
        {"the fixture with a damaged IDAT CRC",
         ReadFileBytes(FixturePath("png/idat-crc-mismatch.png")), "PNG: CRC mismatch in IDAT"},
        {"a bad checksum", JoinChunks(WithImageData(picture, badAdler, 1000)),
         "PNG: image data is not a whole zlib stream with a matching checksum"},
        {"a row short", JoinChunks(shortRows),
         "PNG: image data inflates to 1820 of the 1911 bytes of rows"},
        {"a file cut in IEND", truncated, "PNG: file ends before IEND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            kPngCodec.decode(c.png);
            ADD_FAILURE() << "decoded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_STREQ(error.what(), "Invalid image");
            EXPECT_EQ(error.Reason(), c.reason);
        }
    }
    // Damage libspng reads past is not a reason: it drops an ancillary chunk with a bad CRC,
    // and here refuses the file for its missing IEND.
    std::vector<Chunk> badText = picture;
    badText.insert(badText.begin() + 1, Chunk{"tEXt", {'a', 0, 'b'}});
    badText.pop_back();
    Bytes badTextPng = JoinChunks(badText);
    badTextPng[33 + 8 + 3] ^= 1;  // the CRC of the chunk after the 25-byte IHDR
    try {
        kPngCodec.decode(badTextPng);
        ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.Reason(), "PNG: end of stream");
    }
}

// A profile that inflates past what libspng inflates of one chunk makes it refuse the file; the
// fast path must not take it either, however plain the rest of the file is.
TEST(PngFastDecoder, AProfileBeyondLibspngsLimitIsLeftToLibspng) {
    std::vector<Chunk> chunks = SplitChunks(EncodedPicture(PixelFormat::Rgb8, 30, 20));
    const Bytes profile(std::size_t(17) << 20, 0);
    Bytes iccp{'b', 'i', 'g', 0, 0};
    uLongf size = compressBound(uLong(profile.size()));
    Bytes stream(size);
    ASSERT_EQ(compress2(stream.data(), &size, profile.data(), uLong(profile.size()), 9), Z_OK);
    iccp.insert(iccp.end(), stream.begin(), stream.begin() + std::ptrdiff_t(size));
    chunks.insert(chunks.begin() + 1, Chunk{"iCCP", iccp});
    const Bytes png = JoinChunks(chunks);
    EXPECT_FALSE(DecodeWithLibspng(png));
    EXPECT_FALSE(DecodeFast(png));
    EXPECT_THROW(kPngCodec.decode(png), EInvalidGraphic);
}

// A zlib stream holding `raw` in one stored block.
Bytes StoredZlib(const Bytes& raw) {
    Bytes stream{0x78,
                 0x01,
                 0x01,
                 std::uint8_t(raw.size()),
                 std::uint8_t(raw.size() >> 8),
                 std::uint8_t(~raw.size()),
                 std::uint8_t(~raw.size() >> 8)};
    stream.insert(stream.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    PutBigEndian32(stream, b << 16 | a);
    return stream;
}

// A 4 x 3 grey picture from its scanlines, each a filter type byte and four samples.
Bytes GrayPicture(const Bytes& scanlines) {
    const Bytes header{0, 0, 0, 4, 0, 0, 0, 3, 8, 0, 0, 0, 0};
    return JoinChunks({{"IHDR", header}, {"IDAT", StoredZlib(scanlines)}, {"IEND", {}}});
}

TEST(PngFastDecoder, HandMadeScanlinesAreUnfiltered) {
    // None, then Sub (10 20 30 40 from steps of 10), then Paeth from the row above.
    const Bytes scanlines{0, 1, 2, 3, 4, 1, 10, 10, 10, 10, 4, 1, 1, 1, 1};
    const std::optional<Frame> frame = DecodeFast(GrayPicture(scanlines));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, PixelFormat::Gray8);
    EXPECT_EQ(frame->pixels, (PixelBytes{1, 2, 3, 4, 10, 20, 30, 40, 11, 21, 31, 41}));
    ExpectSameFrame(*frame, DecodeLibspng(GrayPicture(scanlines)), "hand-made");

    Bytes unknownFilter = scanlines;
    unknownFilter[5] = 5;
    ExpectDeclinedAndRefused(GrayPicture(unknownFilter), "filter type 5");
}

}  // namespace
}  // namespace zandrel
