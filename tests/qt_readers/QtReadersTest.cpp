// What our encoders write, read back by Qt's image readers: readers of other people, which
// find what a user's other programs would find in the files.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <string>
#include <vector>

#include "ConvertImageFile.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "PatternFrames.h"
#include "QtImageDecode.h"
#include "TempDir.h"
#include "Utf16.h"
#include "bmp/BmpCodec.h"
#include "gif/GifCodec.h"
#include "jpeg/JpegCodec.h"
#include "png/PngCodec.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;

// Qt reads the bytes as the frame they were encoded from, exactly.
void ExpectQtReadsExactly(const Bytes& bytes, const char* format, const Frame& expected) {
    const test::Rgba16Image qt = test::DecodeWithQt(bytes, format);
    ASSERT_EQ(qt.width, expected.width) << "Qt could not read the " << format;
    EXPECT_TRUE(test::FrameMatches(expected, qt, 0));
}

TEST(QtReadsPng, EveryStoredFormat) {
    for (PixelFormat format : kPngCodec.storedFormats) {
        if (format == PixelFormat::Indexed) continue;
        SCOPED_TRACE(int(format));
        const Frame frame = test::PatternFrame(format, 23, 13);
        ExpectQtReadsExactly(kPngCodec.encode(frame), "PNG", frame);
    }
    for (int bits : {1, 2, 4, 8})
        for (bool translucent : {false, true}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + (translucent ? " translucent" : ""));
            const Frame frame =
                test::IndexedPatternFrame(bits, std::size_t(1) << bits, translucent);
            ExpectQtReadsExactly(kPngCodec.encode(frame), "PNG", frame);
        }
    // Compressed in several parts, over several IDAT chunks.
    const Frame large = test::PatternFrame(PixelFormat::Rgba16, 1100, 700);
    ExpectQtReadsExactly(kPngCodec.encode(large), "PNG", large);
}

TEST(QtReadsGif, PalettesOfEverySize) {
    for (std::size_t size : {1, 2, 3, 16, 17, 200, 256}) {
        SCOPED_TRACE("palette of " + std::to_string(size));
        const Frame frame = test::FrameWithPalette(test::OpaquePalette(size));
        ExpectQtReadsExactly(kGifCodec.encode(frame), "GIF", frame);
    }
    // The one transparent index: entries under half opacity become it.
    Frame translucent = test::FrameWithPalette(test::OpaquePalette(2));
    translucent.palette[1].a = 0;
    ExpectQtReadsExactly(kGifCodec.encode(translucent), "GIF", translucent);
}

TEST(QtReadsBmp, IndexedAndTrueColour) {
    std::vector<Frame> frames;
    for (const auto& [bits, colours] :
         {std::pair{1, 2}, {4, 16}, {4, 5}, {8, 256}, {1, 3}, {4, 17}})
        frames.push_back(test::IndexedGrid(bits, std::size_t(colours), 13, 7));
    for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Rgba8})
        for (const std::uint32_t width : {1u, 2u, 3u, 17u})
            frames.push_back(test::Gradient(format, width, 9));
    for (const Frame& frame : frames) {
        SCOPED_TRACE(::testing::Message()
                     << "format " << int(frame.format) << ", width " << frame.width << ", "
                     << frame.palette.size() << " colours");
        const Bytes bytes = kBmpCodec.encode(frame);
        const QImage image = QImage::fromData(bytes.data(), int(bytes.size()), "BMP");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.hasAlphaChannel(), frame.format == PixelFormat::Rgba8);
        EXPECT_EQ(image.dotsPerMeterX(), 3780);
        EXPECT_EQ(image.dotsPerMeterY(), 3780);
        ExpectQtReadsExactly(bytes, "BMP", frame);
    }
}

// Lossy: Qt's decoder finds every sample within a few steps of the source.
TEST(QtReadsJpeg, ColourAndGreyCloseToTheSource) {
    const struct {
        PixelFormat format;
        QImage::Format qtFormat;
        int tolerance;
    } cases[] = {{PixelFormat::Rgb8, QImage::Format_RGB888, 6},
                 {PixelFormat::Gray8, QImage::Format_Grayscale8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        const Frame source = test::SmoothFrame(c.format);
        const Bytes jpeg = kJpegCodec.encode(source);
        const QImage qt = QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
        ASSERT_EQ(qt.width(), int(source.width));
        ASSERT_EQ(qt.height(), int(source.height));
        if (c.format == PixelFormat::Gray8) {
            EXPECT_EQ(qt.format(), QImage::Format_Grayscale8);
        }
        const QImage same = qt.convertToFormat(c.qtFormat);
        for (std::uint32_t y = 0; y < source.height; ++y)
            EXPECT_LE(test::LargestDifference(same.constScanLine(int(y)), source.Row(y),
                                              source.RowBytes()),
                      c.tolerance)
                << "row " << y;
    }
}

// The profile as Qt finds it in a PNG or JPEG file.
Bytes ProfileReadByQt(const std::string& path) {
    const Bytes file = ReadFileBytes(path);
    const QImage image = QImage::fromData(file.data(), int(file.size()));
    const QByteArray icc = image.colorSpace().iccProfile();
    return Bytes(icc.begin(), icc.end());
}

TEST(QtReadsProfiles, KeptByConversion) {
    const TempDir dir;
    const Bytes adobe = ReadFileBytes(FixturePath("convert/profiles/AdobeRGB1998.icc"));
    for (const auto& [fixture, extension] :
         {std::pair{"bmp/icc-adobergb.bmp", ".png"}, {"png/icc-adobergb.png", ".jpg"}}) {
        SCOPED_TRACE(std::string(fixture) + " to " + extension);
        const std::string out = dir / (std::string("out") + extension);
        ConvertImageFile(FromUtf8(FixturePath(fixture)), FromUtf8(out));
        EXPECT_EQ(ProfileReadByQt(out), adobe);
    }
}

}  // namespace
}  // namespace zandrel
