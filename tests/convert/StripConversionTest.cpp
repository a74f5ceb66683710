#include "StripConversion.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "CodecTable.h"
#include "ConvertImageFile.h"
#include "Errors.h"
#include "FixturePath.h"
#include "Frame.h"
#include "LargestAllocation.h"
#include "TempDir.h"
#include "Utf16.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

// The strip run lets go of the source's pages after each strip with madvise. This test program's
// own madvise shortens a file on a chosen call first: another program cutting the source short
// in the middle of a conversion, at a known point.
namespace {
int gCallsBeforeCut = 0;
const char* gFileToCut = nullptr;
off_t gCutTo = 0;
}  // namespace

extern "C" int madvise(void* address, size_t length, int advice) noexcept {
    static const auto system =
        reinterpret_cast<int (*)(void*, size_t, int)>(::dlsym(RTLD_NEXT, "madvise"));
    if (gFileToCut && --gCallsBeforeCut == 0) {
        if (::truncate(gFileToCut, gCutTo) != 0) std::abort();
        gFileToCut = nullptr;
    }
    return system(address, length, advice);
}
#endif

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// What a conversion left: the destination's bytes, or the error with its reason.
struct Outcome {
    Bytes bytes;
    std::string message;
    std::string reason;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    if (outcome.message.empty()) return out << outcome.bytes.size() << " bytes";
    return out << outcome.message << " (" << outcome.reason << ")";
}

template <typename Convert>
Outcome OutcomeOf(const Convert& convert) {
    try {
        return {convert(), "", ""};
    } catch (const EConversionError& error) {
        return {{}, error.what(), error.Reason()};
    }
}

// The whole-picture path: the file read and decoded whole, then encoded into memory.
Outcome WholePath(const std::string& source, const std::string& destination) {
    return OutcomeOf([&] {
        DecodeNotes notes;
        return ConvertedFile(FromUtf8(source), Destination(FromUtf8(destination)), notes)
            .TakeBytes();
    });
}

// The path in strips, into the destination; streamed says whether it took the file.
Outcome StripPath(const std::string& source, const std::string& destination, bool& streamed) {
    streamed = false;
    return OutcomeOf([&] {
        streamed = ConvertInStrips(FromUtf8(source), FromUtf8(destination));
        return streamed ? ReadFileBytes(destination) : Bytes();
    });
}

Frame Gradient(std::uint32_t width, std::uint32_t height) {
    Frame frame = MakeFrame(width, height, PixelFormat::Rgb8);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = frame.Row(y) + 3 * x;
            p[0] = std::uint8_t(x * 7 + y), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(x ^ y);
        }
    return frame;
}

void WriteEncoded(const std::string& path, TWICImageFormat format, const Frame& frame) {
    WriteFileBytes(path, EncoderFor(format)->encode(frame));
}

// A CMYK JPEG of varied ink as TurboJPEG writes one (YCCK, with Adobe's inverted values).
void WriteCmykJpeg(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> cmyk(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = std::uint8_t(i * 7 / 5 + i / 3200);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(encoder, cmyk.data(), int(width), 0, int(height), TJPF_CMYK,
                                   &jpeg, &size, TJSAMP_420, 85, 0);
    if (status == 0) WriteFileBytes(path, ByteView(jpeg, size));
    tjFree(jpeg);
    tjDestroy(encoder);
}

// An 8-bit BMP with 256 colours whose rows are run-length coded, runs of 100 pixels.
Bytes RunLengthBmp(std::uint32_t width, std::uint32_t height) {
    Frame header = MakeFrame(1, 1, PixelFormat::Rgb8);
    Bytes file = EncoderFor(wifBmp)->encode(header);
    file.resize(14 + 40);
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(value >> (8 * i));
    };
    put(18, width), put(22, height), put(46, 256);
    file[28] = 8, file[30] = 1;  // 8 bits, RLE8
    for (int c = 0; c < 256; ++c) file.insert(file.end(), {std::uint8_t(c), 0, 0, 0});
    put(10, std::uint32_t(file.size()));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; x += 100)
            file.insert(file.end(), {100, std::uint8_t(x + y)});
        file.insert(file.end(), {0, 0});
    }
    file.insert(file.end(), {0, 1});
    return file;
}

// Every fixture of the containers read in strips, to every destination: where the strips take
// the file, the destination's bytes (or the error) are the whole-picture path's. Those that must
// stream do, and those that need the whole picture do not.
TEST(ConvertInStrips, WritesTheBytesOfTheWholePicturePath) {
    const std::set<std::string> mustStream = {
        "convert/photo.jpg .bmp",
        "convert/photo.jpg .jpg",
        "convert/photo.jpg .tif",
        "convert/bitmap.bmp .jpg",
        "jpeg/baseline-422.jpg .bmp",
        "jpeg/gray.jpg .bmp",
        "jpeg/icc-gray.jpg .bmp",
        "jpeg/icc-adobergb.jpg .jpg",
        "jpeg/odd-size-420.jpg .bmp",
        "bmp/v5-argb32.bmp .jpg",
        "bmp/info-rgb565.bmp .bmp",
        "bmp/topdown24.bmp .jpg",
        "bmp/icc-adobergb.bmp .jpg",
        "jpeg/icc-prophoto-split.jpg .bmp",
        "convert/photo.jpg .png",
        "jpeg/icc-gray.jpg .png",
        "bmp/v5-argb32.bmp .png",
        "bmp/info-rgb565.bmp .png",
        "jpeg/cmyk.jpg .bmp",
        "jpeg/ycck.jpg .png",
        "jpeg/icc-cmyk.jpg .jpg",
        "jpeg/icc-cmyk.jpg .bmp",
        "bmp/pal1.bmp .jpg",
        "bmp/pal4.bmp .jpg",
        "bmp/pal8.bmp .jpg",
        "bmp/core8.bmp .png",
        "bmp/rle4.bmp .jpg",
        "bmp/rle8.bmp .jpg",
        "bmp/rle8-delta.bmp .jpg",
        "bmp/rle8.bmp .png",
        "png/rgb8.png .jpg",
        "png/rgb16.png .png",
        "png/rgba16.png .bmp",
        "png/gray1.png .png",
        "png/gray4.png .bmp",
        "png/gray16-trns.png .png",
        "png/rgb8-trns.png .bmp",
        "png/grayalpha8.png .jpg",
        "png/palette2.png .png",
        "png/palette4-trns.png .bmp",
        "png/palette8.png .png",
        "png/index-beyond-plte.png .png",
        "png/icc-adobergb.png .jpg",
        "png/icc-gray.png .bmp",
        "png/icc-srgb.png .png",
        "png/editor-ancillary.png .bmp",
        "tiff/rgb-tiled.tif .png",
        "tiff/rgb-strips.tif .jpg",
        "tiff/rgb-lzw.tif .bmp",
        "tiff/rgb-jpeg.tif .png",
        "tiff/gray8-miniswhite.tif .png",
        "tiff/rgba-assoc.tif .png",
        "tiff/rgba16.tif .bmp",
        "tiff/gray12.tif .png",
        "tiff/icc-prophoto.tif .jpg",
        "tiff/gray-float.tif .png",
        "tiff/palette8.tif .png",
        "tiff/bilevel-g4.tif .jpg",
    };
    const std::set<std::string> mustNot = {
        "convert/sideways.jpg .bmp",
        "jpeg/progressive.jpg .bmp",
        "bmp/rle4.bmp .png",
        "convert/photo.jpg .gif",
        "png/rgb8-interlaced.png .bmp",
        "png/palette2-interlaced.png .png",
        "png/exif-orientation6.png .bmp",
        "png/idat-crc-mismatch.png .png",
        "tiff/rgb-planar.tif .png",
        "tiff/cmyk.tif .png",
        "tiff/orientation-6.tif .bmp",
    };
    TempDir dir;
    std::set<std::string> streamedCases;
    for (const std::string& fixture : test::AllFixtures()) {
        const std::string extension = std::filesystem::path(fixture).extension().string();
        if (extension != ".jpg" && extension != ".bmp" && extension != ".png" &&
            extension != ".tif")
            continue;
        for (const std::string target : {".bmp", ".jpg", ".png", ".gif", ".tif"}) {
            const std::string name = fixture + " " + target;
            const std::string destination = dir / ("out" + target);
            bool streamed = false;
            const Outcome strips = StripPath(FixturePath(fixture), destination, streamed);
            std::filesystem::remove(destination);
            if (!streamed) {
                EXPECT_FALSE(mustStream.contains(name)) << name;
                continue;
            }
            streamedCases.insert(name);
            EXPECT_FALSE(mustNot.contains(name)) << name;
            EXPECT_EQ(strips, WholePath(FixturePath(fixture), destination)) << name;
        }
    }
    for (const std::string& name : mustStream) EXPECT_TRUE(streamedCases.contains(name)) << name;
    EXPECT_TRUE(dir.Entries().empty());
}

// A damaged file read in strips fails with the whole path's message and reason, and leaves the
// destination as it was and nothing beside it.
TEST(ConvertInStrips, FailsOnDamageAsTheWholePathDoesAndLeavesTheDestination) {
    TempDir dir;
    const Bytes photo = ReadFileBytes(FixturePath("convert/photo.jpg"));
    struct Damage {
        std::string name;
        Bytes bytes;
    };
    std::vector<Damage> damages;
    for (const std::size_t cut : {std::size_t(2), std::size_t(40), photo.size() / 3})
        damages.push_back({"cut " + std::to_string(cut), Bytes(photo.begin(), photo.end() - cut)});
    Bytes marker = photo;
    // A restart marker in the middle of the scan data, which it does not use.
    marker[photo.size() / 2] = 0xFF, marker[photo.size() / 2 + 1] = 0xD3;
    damages.push_back({"stray marker", marker});

    int failedInStrips = 0;
    for (const Damage& damage : damages) {
        for (const std::string target : {".bmp", ".jpg"}) {
            const std::string source = dir / "damaged.jpg";
            const std::string destination = dir / ("old" + target);
            WriteFileBytes(source, damage.bytes);
            WriteFileBytes(destination, Bytes{'o', 'l', 'd'});
            const Outcome whole = WholePath(source, destination);
            ASSERT_FALSE(whole.message.empty()) << damage.name;
            bool streamed = false;
            const Outcome strips = StripPath(source, destination, streamed);
            if (!strips.message.empty()) failedInStrips += 1;
            if (strips.message.empty() && !streamed) {
                // Declined: ConvertImageFile takes the whole path, with its error.
                EXPECT_EQ(OutcomeOf([&] {
                              ConvertImageFile(FromUtf8(source), FromUtf8(destination));
                              return Bytes();
                          }),
                          whole)
                    << damage.name;
            } else {
                EXPECT_EQ(strips, whole) << damage.name << " to " << target;
            }
            EXPECT_EQ(ReadFileBytes(destination), (Bytes{'o', 'l', 'd'})) << damage.name;
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"damaged.jpg", "old" + target}));
            std::filesystem::remove(destination);
        }
    }
    // The cuts that leave the scan data whole enough for the survey fail while strips are read.
    EXPECT_GE(failedInStrips, 4);
}

// A PNG of RGB rows, each after its filter type byte, with the zlib stream given: in two IDAT
// chunks, each with its CRC.
Bytes PngWithImageData(std::uint32_t width, std::uint32_t height, const Bytes& stream) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(std::uint8_t(data.size() >> shift));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const uLong crc = crc32(0, png.data() + start, uInt(png.size() - start));
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(std::uint8_t(crc >> shift));
    };
    Bytes header(13, 0);
    for (int i = 0; i < 4; ++i) {
        header[i] = std::uint8_t(width >> (24 - 8 * i));
        header[4 + i] = std::uint8_t(height >> (24 - 8 * i));
    }
    header[8] = 8, header[9] = 2;
    chunk("IHDR", header);
    chunk("IDAT", Bytes(stream.begin(), stream.begin() + stream.size() / 3));
    chunk("IDAT", Bytes(stream.begin() + stream.size() / 3, stream.end()));
    chunk("IEND", {});
    return png;
}

Bytes Deflated(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes stream(size);
    EXPECT_EQ(compress2(stream.data(), &size, data.data(), uLong(data.size()), 6), Z_OK);
    stream.resize(size);
    return stream;
}

// Damaged PNG image data read in strips fails with the whole path's message and reason, found
// as the rows come; image data that holds more than the rows, which the whole path reads,
// converts.
TEST(ConvertInStrips, FailsOnDamagedPngImageDataAsTheWholePathDoes) {
    constexpr std::uint32_t kWidth = 64, kHeight = 40;
    Bytes rows;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        rows.push_back(std::uint8_t(y % 5));
        for (std::uint32_t x = 0; x < 3 * kWidth; ++x) rows.push_back(std::uint8_t(x * y + 7));
    }
    const std::size_t rowBytes = 3 * kWidth + 1;
    const Bytes sound = Deflated(rows);
    Bytes badFilter = rows;
    badFilter[25 * rowBytes] = 7;
    Bytes badChecksum = sound;
    badChecksum.back() ^= 0x55;
    Bytes corrupt = sound;
    for (std::size_t i = sound.size() / 2; i < sound.size() / 2 + 8; ++i) corrupt[i] ^= 0xA7;
    Bytes trailing = sound;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    Bytes longer = rows;
    longer.insert(longer.end(), rows.begin(), rows.begin() + 3 * rowBytes);
    const std::vector<std::pair<std::string, Bytes>> streams = {
        {"bad filter type", Deflated(badFilter)},
        {"stream of fewer rows", Deflated(Bytes(rows.begin(), rows.begin() + 30 * rowBytes))},
        {"checksum", badChecksum},
        {"stream cut", Bytes(sound.begin(), sound.begin() + sound.size() * 2 / 3)},
        {"corrupt stream", corrupt},
        {"bytes after the stream", trailing},
        {"stream of more rows", Deflated(longer)},
    };
    TempDir dir;
    int failed = 0;
    for (const auto& [name, stream] : streams) {
        const std::string source = dir / "damaged.png";
        WriteFileBytes(source, PngWithImageData(kWidth, kHeight, stream));
        for (const std::string target : {".bmp", ".png"}) {
            const std::string destination = dir / ("old" + target);
            WriteFileBytes(destination, Bytes{'o', 'l', 'd'});
            const Outcome whole = WholePath(source, destination);
            bool streamed = false;
            const Outcome strips = StripPath(source, destination, streamed);
            EXPECT_TRUE(streamed || !strips.message.empty()) << name;
            EXPECT_EQ(strips, whole) << name << " to " << target;
            if (!whole.message.empty()) {
                failed += 1;
                EXPECT_EQ(ReadFileBytes(destination), (Bytes{'o', 'l', 'd'})) << name;
            }
            std::filesystem::remove(destination);
        }
    }
    EXPECT_EQ(failed, 2 * 5);
}

// A damaged source is reported before a destination that cannot be written, as the whole
// path decodes before it writes; with a sound source the destination's error comes.
TEST(ConvertInStrips, ReportsADamagedSourceBeforeAnUnwritableDestination) {
    TempDir dir;
    const Bytes photo = ReadFileBytes(FixturePath("convert/photo.jpg"));
    const std::string damaged = dir / "damaged.jpg";
    WriteFileBytes(damaged, Bytes(photo.begin(), photo.end() - 2));
    const std::string unwritable = dir / "missing/out.bmp";
    bool streamed = false;
    const Outcome strips = StripPath(damaged, unwritable, streamed);
    EXPECT_EQ(strips.message, "Invalid image");
    EXPECT_EQ(strips.reason, WholePath(damaged, unwritable).reason);
    const Outcome sound = StripPath(FixturePath("convert/photo.jpg"), unwritable, streamed);
    EXPECT_TRUE(sound.message.starts_with("Cannot create file")) << sound;
}

// The frame as an RGB TIFF in LZW-compressed tiles (or strips) of 64 x 64.
void WriteTiff(const std::string& path, const Frame& frame, bool tiled) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, frame.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, frame.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    constexpr std::uint32_t kSide = 64;
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kSide);
        std::vector<std::uint8_t> tile(kSide * kSide * 3);
        for (std::uint32_t y = 0; y < frame.height; y += kSide)
            for (std::uint32_t x = 0; x < frame.width; x += kSide) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t r = 0; r < kSide && y + r < frame.height; ++r)
                    std::copy_n(frame.Row(y + r) + 3 * x, 3 * std::min(kSide, frame.width - x),
                                tile.data() + r * kSide * 3);
                TIFFWriteTile(tiff, tile.data(), x, y, 0, 0);
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
        for (std::uint32_t y = 0; y < frame.height; ++y)
            TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(frame.Row(y)), y, 0);
    }
    TIFFClose(tiff);
}

// A tall picture converted in strips allocates no more than a strip at a time, where the whole
// path allocates the picture; the bytes are the same. The sources: RGB and CMYK JPEG, BMP of true
// colour, of palette indices and of run-length coded indices, PNG, and TIFF in tiles and strips.
TEST(ConvertInStrips, AllocatesAStripNotThePicture) {
    TempDir dir;
    constexpr std::uint32_t kWidth = 800, kHeight = 3000;
    const Frame frame = Gradient(kWidth, kHeight);
    // The smallest decoded picture among the sources: a byte a pixel.
    const std::size_t pictureBytes = std::size_t(kWidth) * kHeight;
    // A strip of about a mebibyte, with a few rows' room for the encoder's own rows.
    const std::size_t stripBound = (std::size_t(1) << 20) + 16 * 4 * kWidth;
    WriteEncoded(dir / "tall.jpg", wifJpeg, frame);
    WriteEncoded(dir / "tall.bmp", wifBmp, frame);
    WriteEncoded(dir / "tall.png", wifPng, frame);
    WriteTiff(dir / "tiled.tif", frame, true);
    WriteTiff(dir / "strips.tif", frame, false);
    WriteCmykJpeg(dir / "tall-cmyk.jpg", kWidth, kHeight);
    Frame indexed = MakeFrame(kWidth, kHeight, PixelFormat::Indexed);
    indexed.palette.resize(256);
    for (int i = 0; i < 256; ++i) indexed.palette[i] = {std::uint8_t(i), 0, std::uint8_t(255 - i)};
    for (std::size_t i = 0; i < indexed.pixels.size(); ++i)
        indexed.pixels[i] = std::uint8_t(i / 9 + i / kWidth);
    WriteEncoded(dir / "tall-pal8.bmp", wifBmp, indexed);
    WriteFileBytes(dir / "tall-rle8.bmp", RunLengthBmp(kWidth, kHeight));

    for (const auto& [source, target] : {std::pair{"tall.jpg", "out.bmp"},
                                         {"tall.png", "out.png"},
                                         {"tall.png", "out.jpg"},
                                         {"tall.png", "out.bmp"},
                                         {"tiled.tif", "out.png"},
                                         {"tiled.tif", "out.jpg"},
                                         {"strips.tif", "out.bmp"},
                                         {"tall.jpg", "out.jpg"},
                                         {"tall.jpg", "out.png"},
                                         {"tall.bmp", "out.png"},
                                         {"tall.bmp", "out.jpg"},
                                         {"tall.bmp", "copy.tif"},
                                         {"tall-cmyk.jpg", "out.png"},
                                         {"tall-cmyk.jpg", "out.bmp"},
                                         {"tall-pal8.bmp", "out.jpg"},
                                         {"tall-pal8.bmp", "out.png"},
                                         {"tall-rle8.bmp", "out.jpg"},
                                         {"tall-rle8.bmp", "out.png"}}) {
        std::size_t largest = 0;
        {
            test::LargestAllocation allocation;
            ASSERT_TRUE(ConvertInStrips(FromUtf8(dir / source), FromUtf8(dir / target)));
            largest = allocation.Bytes();
        }
        EXPECT_LE(largest, stripBound) << source << " to " << target;
        std::size_t wholeLargest = 0;
        Outcome whole;
        {
            test::LargestAllocation allocation;
            whole = WholePath(dir / source, dir / target);
            wholeLargest = allocation.Bytes();
        }
        EXPECT_GE(wholeLargest, pictureBytes) << source << " to " << target;
        EXPECT_EQ(ReadFileBytes(dir / target), whole.bytes) << source << " to " << target;
    }
}

// The pixel limit guards the whole-picture path; a conversion in strips keeps only the limit
// per side. A small picture goes the whole way, unless it is beyond the pixel limit; a picture
// that needs turning still needs the whole picture, and is refused.
TEST(ConvertInStrips, ConvertsPicturesBeyondThePixelLimit) {
    TempDir dir;
    const std::string photo = FixturePath("convert/photo.jpg");
    const FrameLimits saved = CurrentFrameLimits();
    for (const std::string source :
         {photo, FixturePath("png/rgb8.png"), FixturePath("tiff/rgb-tiled.tif")}) {
        SCOPED_TRACE(source);
        SetFrameLimits(saved);
        const Outcome expected = WholePath(source, dir / "out.bmp");
        ASSERT_TRUE(expected.message.empty()) << source;
        EXPECT_FALSE(StripConversionBytes(FromUtf8(source), FromUtf8(dir / "out.bmp")));
        SetFrameLimits({.maxSide = saved.maxSide, .maxPixels = 300});
        EXPECT_EQ(WholePath(source, dir / "out.bmp").message, "Invalid image") << source;
        const std::optional<std::uint64_t> cost =
            StripConversionBytes(FromUtf8(source), FromUtf8(dir / "out.bmp"));
        ASSERT_TRUE(cost) << source;
        EXPECT_LT(*cost, std::uint64_t(64) << 20);
        ConvertImageFile(FromUtf8(source), FromUtf8(dir / "out.bmp"));
        EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), expected.bytes) << source;
    }
    const Outcome sideways = OutcomeOf([&] {
        ConvertImageFile(FromUtf8(FixturePath("convert/sideways.jpg")), FromUtf8(dir / "s.bmp"));
        return Bytes();
    });
    EXPECT_EQ(sideways.message, "Invalid image");
    SetFrameLimits({.maxSide = 40, .maxPixels = saved.maxPixels});
    bool streamed = true;
    EXPECT_EQ(StripPath(photo, dir / "side.bmp", streamed).message, "");
    EXPECT_FALSE(streamed);
    SetFrameLimits(saved);
}

// A TIFF cut short in its tiles or strips fails in strips with the whole path's message and
// reason, and leaves the destination.
TEST(ConvertInStrips, FailsOnACutTiffAsTheWholePathDoes) {
    TempDir dir;
    const Frame frame = Gradient(200, 300);
    for (const bool tiled : {true, false}) {
        const std::string source = dir / "cut.tif";
        WriteTiff(source, frame, tiled);
        const Bytes whole = ReadFileBytes(source);
        // The directory is written after the data: the cut zeroes the data's second half.
        Bytes cut = whole;
        std::fill(cut.begin() + 8 + (cut.size() - 8) / 2, cut.end() - 600, 0);
        WriteFileBytes(source, cut);
        const std::string destination = dir / "old.png";
        WriteFileBytes(destination, Bytes{'o', 'l', 'd'});
        const Outcome expected = WholePath(source, destination);
        EXPECT_EQ(expected.message, "Invalid image") << tiled;
        bool streamed = false;
        EXPECT_EQ(StripPath(source, destination, streamed), expected) << tiled;
        EXPECT_EQ(ReadFileBytes(destination), (Bytes{'o', 'l', 'd'}));
    }
}

#ifndef _WIN32
// A source shortened by another program while it is read in strips: the pages past its new end
// read as zeros instead of ending the process, and the file fails as one that could not be read,
// its destination left as it was and nothing beside it.
TEST(ConvertInStrips, FailsAsUnreadableWhenTheSourceIsCutShortOnTheWay) {
    TempDir dir;
    const std::string source = dir / "tall.bmp";
    WriteEncoded(source, wifBmp, Gradient(1000, 3000));
    const off_t size = off_t(std::filesystem::file_size(source));
    for (const std::string target : {"old.png", "old.jpg", "old.bmp"}) {
        WriteEncoded(source, wifBmp, Gradient(1000, 3000));
        WriteFileBytes(dir / target, Bytes{'o', 'l', 'd'});
        // The first call lets go of the headers' pages, the second follows the first strip.
        gCallsBeforeCut = 2;
        gCutTo = size / 2;
        gFileToCut = source.c_str();
        bool streamed = false;
        const Outcome outcome = StripPath(source, dir / target, streamed);
        EXPECT_EQ(gFileToCut, nullptr) << "the source was not cut during the conversion";
        EXPECT_EQ(outcome.message, "Stream read error") << target;
        EXPECT_EQ(ReadFileBytes(dir / target), (Bytes{'o', 'l', 'd'})) << target;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{target, "tall.bmp"}));
        std::filesystem::remove(dir / target);
    }
}
#endif

}  // namespace
}  // namespace zandrel
