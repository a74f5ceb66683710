#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "CodecTable.h"
#include "ConvertImageFile.h"
#include "DecodeNotes.h"
#include "Errors.h"
#include "FixturePath.h"
#include "Frame.h"
#include "LargestAllocation.h"
#include "StripConversion.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The frame a file's strip reader gives, read rows strips of rows at a time.
Frame ReadInStrips(ByteView bytes, std::uint32_t rows) {
    const Codec* codec = FindCodecByContent(bytes.first(std::min(bytes.size(), kProbeBytes)));
    if (!codec || !codec->readStrips) return {};
    const std::unique_ptr<StripReader> reader = codec->readStrips(bytes);
    if (!reader) return {};
    Frame frame = reader->Shape();
    frame.pixels.clear();
    for (std::uint32_t y = 0; y < frame.height; y += rows) {
        Frame strip = reader->Shape();
        strip.height = std::min(rows, frame.height - y);
        strip.pixels.assign(strip.RowBytes() * strip.height, 0xAB);
        reader->ReadRows(strip);
        frame.pixels.insert(frame.pixels.end(), strip.pixels.begin(), strip.pixels.end());
    }
    reader->Finish();
    return frame;
}

// The strips make the whole-frame decoder's frame: the same pixels, and its palette, which may
// run past the reader's with opaque black for indices beyond the file's colour table.
void ExpectWholeFrame(const Frame& strips, const Frame& whole, const std::string& name) {
    ASSERT_EQ(strips.width, whole.width) << name;
    ASSERT_EQ(strips.height, whole.height) << name;
    EXPECT_EQ(strips.format, whole.format) << name;
    EXPECT_EQ(strips.iccProfile, whole.iccProfile) << name;
    EXPECT_TRUE(strips.pixels == whole.pixels) << name;
    if (whole.format != PixelFormat::Indexed) return;
    EXPECT_EQ(strips.indexBits, whole.indexBits) << name;
    ASSERT_LE(strips.palette.size(), whole.palette.size()) << name;
    EXPECT_TRUE(std::equal(strips.palette.begin(), strips.palette.end(), whole.palette.begin()))
        << name;
    EXPECT_TRUE(std::all_of(whole.palette.begin() + strips.palette.size(), whole.palette.end(),
                            [](const PaletteEntry& e) { return e == PaletteEntry{}; }))
        << name;
}

// An RLE8 BMP of width x height pixels with the given number of colours and stream.
Bytes Rle8Bmp(std::uint32_t width, std::uint32_t height, const Bytes& stream, int colours = 8) {
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    for (const std::uint32_t v : {offset, 40u, width, height})
        for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(v >> (8 * i)));
    file.insert(file.end(), {1, 0, 8, 0, 1, 0, 0, 0});  // planes, 8 bits, RLE8
    file.resize(14 + 40 - 8, 0);
    for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(colours >> (8 * i)));
    file.insert(file.end(), {0, 0, 0, 0});  // all colours important
    for (int c = 0; c < colours; ++c) file.insert(file.end(), {std::uint8_t(c * 30), 0, 0, 0});
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// An RLE8 BMP of 5 x 6 pixels whose stream jumps over rows, leaves them part-written, clips a
// run at the right edge and ends the bitmap before its top row.
Bytes JumpingRle8() {
    return Rle8Bmp(5, 6,
                   {
                       3, 1,              // bottom row: three pixels of 1
                       0, 2, 1, 2,        // delta: one right, two up, to row 2 at x 4
                       9, 2,              // a run of 2 clipped to the one pixel left
                       0, 0,              // end of line: row 3
                       0, 3, 4, 5, 6, 0,  // literal 4, 5, 6 (padded to 16 bits)
                       0, 2, 0, 1,        // delta: row 4, x 3
                       2, 7,              //
                       0, 1,              // end of bitmap: row 5 and the rest of row 4 left at 0
                   });
}

// Read in strips of one row, of a few rows and of a JPEG's MCU row, each fixture gives the frame
// the whole-frame decoder gives: CMYK and YCCK turned to RGB with and without a profile, BMP
// indices of 1, 4 and 8 bits, and run-length coded rows, whose strips start where a first walk
// over the stream found each row.
TEST(ReadInStrips, GivesTheWholeFrameDecodersFrame) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string name :
         {"jpeg/cmyk.jpg", "jpeg/ycck.jpg", "jpeg/icc-cmyk.jpg", "bmp/pal1.bmp", "bmp/pal4.bmp",
          "bmp/pal8.bmp", "bmp/core8.bmp", "bmp/os2v2-pal8.bmp", "bmp/rle4.bmp", "bmp/rle8.bmp",
          "bmp/rle8-delta.bmp"})
        files.push_back({name, ReadFileBytes(FixturePath(name))});
    files.push_back({"jumping RLE8", JumpingRle8()});
    for (const auto& [name, bytes] : files) {
        const Frame whole = FindCodecByContent(bytes)->decode(bytes);
        for (const std::uint32_t rows : {1u, 2u, 3u, 16u}) {
            const Frame strips = ReadInStrips(bytes, rows);
            ASSERT_FALSE(strips.width == 0) << name << " was not read in strips";
            ExpectWholeFrame(strips, whole, name + " in strips of " + std::to_string(rows));
        }
    }
}

// The jumping stream's rows, as the format defines them: what the strips give is checked against
// the stream itself, not only against the whole-frame decoder.
TEST(ReadInStrips, ExpandsRunLengthRowsFromTheirMarks) {
    const Frame frame = ReadInStrips(JumpingRle8(), 2);
    const PixelBytes expected = {
        0, 0, 0, 0, 0,  // row 5 (top): after the end of the bitmap
        0, 0, 0, 7, 7,  // row 4
        4, 5, 6, 0, 0,  // row 3
        0, 0, 0, 0, 2,  // row 2
        0, 0, 0, 0, 0,  // row 1: jumped over
        1, 1, 1, 0, 0,  // row 0 (bottom)
    };
    EXPECT_EQ(frame.pixels, expected);
    EXPECT_EQ(frame.palette.size(), 8u);
}

// A stream taller than 65536 rows is marked every few rows, so that a header declaring 2^31 - 1
// rows costs the first walk little; strips that start between two marks walk up from the mark
// below them and give the whole-frame decoder's rows.
TEST(ReadInStrips, MarksEveryFewRowsOfAVeryTallStream) {
    constexpr std::uint32_t kHeight = 140000;
    Bytes stream;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        if (y % 5 == 0) stream.insert(stream.end(), {0, 2, 1, 0});  // delta: skip a pixel
        stream.insert(stream.end(), {2, std::uint8_t(y % 7), 0, 0});
    }
    const Bytes tall = Rle8Bmp(3, kHeight, stream);
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({.maxSide = kHeight, .maxPixels = saved.maxPixels});
    const Frame whole = FindCodecByContent(tall)->decode(tall);
    SetFrameLimits(saved);
    ExpectWholeFrame(ReadInStrips(tall, 7), whole, "140000 rows in strips of 7");

    const Bytes hostile = Rle8Bmp(1, 0x7FFFFFFF, {0, 1});
    test::LargestAllocation largest;
    EXPECT_NE(FindCodecByContent(hostile)->readStrips(hostile), nullptr);
    EXPECT_LE(largest.Bytes(), std::size_t(2) << 20);
}

// A damaged run-length stream is refused with the whole-frame decoder's reason: the strip reader
// declines it, and the conversion reports what the decoder reports.
TEST(ReadInStrips, LeavesADamagedRunLengthStreamToTheDecoder) {
    Bytes cut = JumpingRle8();
    cut.resize(cut.size() - 6);
    EXPECT_EQ(FindCodecByContent(cut)->readStrips(cut), nullptr);
    EXPECT_THROW(FindCodecByContent(cut)->decode(cut), EInvalidGraphic);
}

// Counts what an encoder writes.
class CountingSink final : public ByteSink {
public:
    void Append(ByteView bytes) override { written += bytes.size(); }
    void WriteAt(std::uint64_t, ByteView bytes) override { written += bytes.size(); }
    std::uint64_t written = 0;
};

Frame ShapeOf(std::uint32_t width, std::uint32_t height, PixelFormat format) {
    Frame shape;
    shape.width = width, shape.height = height, shape.format = format;
    if (format == PixelFormat::Indexed) shape.palette.resize(256);
    return shape;
}

// The encoders in strips take what their containers store and refuse, before writing a byte,
// what they cannot: JPEG 65500 per side (libjpeg's limit), BMP a file within its 32-bit size
// fields; PNG takes sides beyond the whole-frame limits, which do not bind them.
TEST(ConvertInStrips, EncodersRefuseWhatTheirContainersCannotStore) {
    struct Case {
        TWICImageFormat format;
        std::uint32_t width, height;
        PixelFormat pixels;
        bool stored;
    };
    const Case cases[] = {
        {wifJpeg, 65500, 16, PixelFormat::Rgb8, true},  // libjpeg's own limit
        {wifJpeg, 65501, 16, PixelFormat::Rgb8, false},
        {wifJpeg, 16, 65536, PixelFormat::Gray8, false},
        // 65536 bytes a row (65535 padded), 65535 rows and 1078 of headers: 4294902838 bytes.
        {wifBmp, 65535, 65535, PixelFormat::Indexed, true},
        {wifBmp, 30000, 30000, PixelFormat::Rgb8, true},
        {wifBmp, 40000, 40000, PixelFormat::Rgb8, false},
        {wifBmp, 32768, 32768, PixelFormat::Rgba8, false},
        {wifPng, 100000, 16, PixelFormat::Rgb8, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 " to " + std::to_string(int(c.format));
        CountingSink sink;
        const Codec* codec = EncoderFor(c.format);
        if (c.stored) {
            EXPECT_NO_THROW(
                EXPECT_NE(codec->writeStrips(ShapeOf(c.width, c.height, c.pixels), sink), nullptr))
                << name;
        } else {
            EXPECT_THROW(codec->writeStrips(ShapeOf(c.width, c.height, c.pixels), sink),
                         EWriteError)
                << name;
            EXPECT_EQ(sink.written, 0u) << name;
        }
    }
}

// A BMP beyond the whole-frame limits (70000 pixels wide; the picture a run-length stream that
// ends at once, so the file is a header) converts where its destination can store it, PNG or a
// copy, and is refused with the write error, leaving nothing, where it cannot (JPEG); the whole
// path refuses it as an invalid image.
TEST(ConvertInStrips, ConvertsBeyondTheFrameLimitsWhereTheDestinationStoresIt) {
    TempDir dir;
    const std::string source = dir / "wide.bmp";
    // Every palette entry: a PNG takes the indices in strips only with all 256.
    WriteFileBytes(source, Rle8Bmp(70000, 20, {0, 1}, 256));
    const auto convert = [&](const std::string& target) {
        ConvertImageFile(FromUtf8(source), FromUtf8(dir / target));
    };
    EXPECT_THROW(
        {
            DecodeNotes notes;
            ConvertedFile(FromUtf8(source), Destination(FromUtf8(dir / "out.png")), notes);
        },
        EInvalidGraphic);

    try {
        convert("out.jpg");
        ADD_FAILURE() << "a 70000-pixel-wide JPEG was written";
    } catch (const EWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"wide.bmp"});

    convert("copy.bmp");
    EXPECT_EQ(ReadFileBytes(dir / "copy.bmp"), ReadFileBytes(source));
    convert("out.png");
    const Bytes png = ReadFileBytes(dir / "out.png");
    ASSERT_GT(png.size(), 24u);
    // IHDR's width and height, big-endian.
    EXPECT_EQ((Bytes(png.begin() + 16, png.begin() + 24)), (Bytes{0, 1, 0x11, 0x70, 0, 0, 0, 20}));

    // Within the limits again, the same picture's bytes come the whole way.
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({.maxSide = 70000, .maxPixels = saved.maxPixels});
    DecodeNotes notes;
    const Bytes whole =
        ConvertedFile(FromUtf8(source), Destination(FromUtf8(dir / "out.png")), notes).TakeBytes();
    SetFrameLimits(saved);
    EXPECT_TRUE(whole == png);
}

}  // namespace
}  // namespace zandrel
