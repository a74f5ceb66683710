#include "jpeg/JpegIccProfile.h"

#include <gtest/gtest.h>

#include "FixturePath.h"
#include "jpeg/JpegMarkers.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;

// A profile too large for one segment is written in parts of 65519 bytes, numbered in order,
// right after the JFIF segment, and reads back whole.
TEST(JpegIccProfile, LargeProfileSplitAfterJfifAndReadBack) {
    const Bytes plain = ReadFileBytes(FixturePath("jpeg/baseline-420.jpg"));
    Bytes profile(2 * 65519 + 1000);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = std::uint8_t(i * 7);
    const Bytes jpeg = WithJpegIccProfile(plain, profile);

    const std::vector<JpegSegment> segments = SegmentsBeforeFirstScan(jpeg);
    ASSERT_GE(segments.size(), 4u);
    EXPECT_EQ(segments[0].marker, 0xE0);  // JFIF stays first
    const std::size_t sizes[] = {65519, 65519, 1000};
    for (int part = 0; part < 3; ++part) {
        const JpegSegment& segment = segments[1 + part];
        EXPECT_EQ(segment.marker, 0xE2);
        EXPECT_EQ(segment.payload.size(), 14 + sizes[part]);
        EXPECT_EQ(segment.payload[12], part + 1);
        EXPECT_EQ(segment.payload[13], 3);
    }
    EXPECT_EQ(ReadJpegIccProfile(jpeg), profile);
    EXPECT_TRUE(ReadJpegIccProfile(plain).empty());
}

}  // namespace
}  // namespace zandrel
