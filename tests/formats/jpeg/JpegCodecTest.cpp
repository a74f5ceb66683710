#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "PatternFrames.h"
#include "jpeg/JpegCodec.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::LargestDifference;
using test::ReadFileBytes;
using test::SmoothFrame;

Frame DecodeFixture(const std::string& name) {
    const Bytes bytes = ReadFileBytes(FixturePath("jpeg/" + name + ".jpg"));
    return kJpegCodec.decode(bytes);
}

TEST(JpegOrientationTest, ReadsTheFirstExifSegment) {
    EXPECT_EQ(DecodeFixture("baseline-420").orientation, 1);
    EXPECT_EQ(DecodeFixture("exif-orientation-6").orientation, 6);
    // An XMP APP1 comes first and a second EXIF segment (orientation 3) follows.
    EXPECT_EQ(DecodeFixture("exif-orientation-8-after-xmp").orientation, 8);
}

TEST(JpegErrorTest, TruncatedFilesAreInvalid) {
    for (const std::string name : {"baseline-420", "progressive", "ycck"}) {
        const Bytes whole = ReadFileBytes(FixturePath("jpeg/" + name + ".jpg"));
        for (const std::size_t length :
             {std::size_t(0), std::size_t(3), std::size_t(40), whole.size() / 3, whole.size() / 2,
              whole.size() - 40, whole.size() - 2}) {
            const Bytes cut(whole.begin(), whole.begin() + length);
            EXPECT_THROW(kJpegCodec.decode(cut), EInvalidGraphic) << name << " cut at " << length;
        }
    }
}

TEST(JpegErrorTest, OversizedHeaderIsRefusedBeforeDecoding) {
    const Bytes bytes = ReadFileBytes(FixturePath("jpeg/huge-dimensions.jpg"));
    EXPECT_THROW(kJpegCodec.decode(bytes), EInvalidGraphic);
}

// Each scan of a progressive file passes over every coefficient again; more than 100 scans
// are refused (TurboJPEG itself allows 500).
TEST(JpegErrorTest, ProgressiveScansAreLimitedTo100) {
    const Frame frame = DecodeFixture("progressive-100-scans");
    EXPECT_TRUE(FrameMatchesPam(frame, "jpeg/progressive-100-scans.pam", 2));
    EXPECT_THROW(DecodeFixture("progressive-129-scans"), EInvalidGraphic);
}

TEST(JpegErrorTest, FrameLimitsApply) {
    const Bytes bytes = ReadFileBytes(FixturePath("jpeg/baseline-420.jpg"));
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({39, saved.maxPixels});
    EXPECT_THROW(kJpegCodec.decode(bytes), EInvalidGraphic);
    SetFrameLimits(saved);
}

TEST(JpegErrorTest, GarbageAfterTheSignatureIsInvalid) {
    Bytes bytes = {0xFF, 0xD8, 0xFF};
    std::srand(7);
    for (int i = 0; i < 500; ++i) bytes.push_back(std::uint8_t(std::rand()));
    EXPECT_THROW(kJpegCodec.decode(bytes), EInvalidGraphic);
    // A valid header followed by a scan of noise.
    Bytes header = ReadFileBytes(FixturePath("jpeg/baseline-420.jpg"));
    for (std::size_t i = header.size() / 2; i < header.size(); ++i)
        header[i] = std::uint8_t(std::rand());
    EXPECT_THROW(kJpegCodec.decode(header), EInvalidGraphic);
}

struct JpegLayout {
    int subsampling = -1;
    int colorspace = -1;
    int width = 0;
    int height = 0;
};

JpegLayout ReadLayout(const Bytes& jpeg) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    JpegLayout layout;
    EXPECT_EQ(tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &layout.width,
                                  &layout.height, &layout.subsampling, &layout.colorspace),
              0);
    return layout;
}

// Markers in front of the first scan.
std::vector<int> MarkersBeforeScan(const Bytes& jpeg) {
    std::vector<int> markers;
    for (std::size_t pos = 2; pos + 4 <= jpeg.size();) {
        const int marker = jpeg[pos + 1];
        markers.push_back(marker);
        if (marker == 0xDA) break;
        pos += 2 + (jpeg[pos + 2] << 8 | jpeg[pos + 3]);
    }
    return markers;
}

TEST(JpegEncoderTest, ColourRoundTripIs420Baseline) {
    const Frame source = SmoothFrame(PixelFormat::Rgb8);
    const Bytes jpeg = kJpegCodec.encode(source);

    const JpegLayout layout = ReadLayout(jpeg);
    EXPECT_EQ(layout.subsampling, TJSAMP_420);
    EXPECT_EQ(layout.colorspace, TJCS_YCbCr);
    EXPECT_EQ(layout.width, 48);
    EXPECT_EQ(layout.height, 32);
    // JFIF APP0, then tables and a baseline frame; no other application segment.
    const std::vector<int> markers = MarkersBeforeScan(jpeg);
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers.front(), 0xE0);
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
    EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end());
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_FALSE(markers[i] >= 0xE0 && markers[i] <= 0xEF) << std::hex << markers[i];

    const Frame ours = kJpegCodec.decode(jpeg);
    ASSERT_EQ(ours.format, PixelFormat::Rgb8);
    ASSERT_EQ(ours.pixels.size(), source.pixels.size());
    EXPECT_LE(LargestDifference(ours.pixels.data(), source.pixels.data(), source.pixels.size()), 6);
}

TEST(JpegEncoderTest, GreyStaysOneComponent) {
    const Frame source = SmoothFrame(PixelFormat::Gray8);
    const Bytes jpeg = kJpegCodec.encode(source);

    const JpegLayout layout = ReadLayout(jpeg);
    EXPECT_EQ(layout.subsampling, TJSAMP_GRAY);
    EXPECT_EQ(layout.colorspace, TJCS_GRAY);

    const Frame ours = kJpegCodec.decode(jpeg);
    ASSERT_EQ(ours.format, PixelFormat::Gray8);
    ASSERT_EQ(ours.pixels.size(), source.pixels.size());
    EXPECT_LE(LargestDifference(ours.pixels.data(), source.pixels.data(), source.pixels.size()), 3);
}

TEST(JpegEncoderTest, FixtureSurvivesReencoding) {
    const Frame source = DecodeFixture("baseline-444");
    const Frame again = kJpegCodec.decode(kJpegCodec.encode(source));
    ASSERT_EQ(again.pixels.size(), source.pixels.size());
    long total = 0;
    for (std::size_t i = 0; i < source.pixels.size(); ++i)
        total += std::abs(again.pixels[i] - source.pixels[i]);
    // Sharp colour edges lose detail to 4:2:0: ImageMagick's own quality 90, 4:2:0 re-encoding
    // of this fixture differs by 9.8 per sample on average.
    EXPECT_LT(double(total) / double(source.pixels.size()), 11.0);
}

TEST(JpegEncoderTest, MalformedFrameIsAWriteError) {
    Frame frame = SmoothFrame(PixelFormat::Rgb8);
    frame.pixels.resize(frame.pixels.size() - 1);
    EXPECT_THROW(kJpegCodec.encode(frame), EWriteError);
    EXPECT_THROW(kJpegCodec.encode(Frame{}), EWriteError);
}

}  // namespace
}  // namespace zandrel
