// What conversion does with embedded ICC profiles: read from every container that carries one,
// kept with the pixels unchanged where the target stores one, applied (to sRGB) where it cannot,
// and ignored, never an error, when it cannot be used.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CodecTable.h"
#include "ConvertImageFile.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "Pam.h"
#include "Picture.h"
#include "PixelConvert.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatches;
using test::FrameMatchesPam;
using test::FrameResembles;
using test::ReadFileBytes;
using test::ReadPam;
using test::TempDir;

Bytes Profile(const std::string& name) {
    return ReadFileBytes(FixturePath("convert/profiles/" + name + ".icc"));
}

Frame Decode(const std::string& path) {
    Picture picture;
    picture.LoadFromFile(FromUtf8(path));
    return picture.DecodedFrame();
}

// The source converted into the temporary folder as out<extension>; its path.
std::string Converted(const TempDir& dir, const std::string& fixture,
                      const std::string& extension) {
    const std::string out = dir / ("out" + extension);
    ConvertImageFile(FromUtf8(FixturePath(fixture)), FromUtf8(out));
    return out;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

// The profile a BMP's V5 header embeds, read by the layout the format documents.
Bytes ProfileOfBmp(const std::string& path) {
    const Bytes bmp = ReadFileBytes(path);
    constexpr std::size_t kInfo = 14;
    if (Le32(bmp, kInfo) < 124 || Le32(bmp, kInfo + 56) != 0x4D424544) return {};  // 'MBED'
    const std::size_t at = kInfo + Le32(bmp, kInfo + 112);
    return Bytes(bmp.begin() + std::ptrdiff_t(at),
                 bmp.begin() + std::ptrdiff_t(at + Le32(bmp, kInfo + 116)));
}

// The name an iCCP chunk gives its profile, or "" when the PNG has no iCCP chunk.
std::string IccpName(const std::string& path) {
    const Bytes png = ReadFileBytes(path);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length =
            std::uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "iCCP", 4) == 0)
            return std::string(reinterpret_cast<const char*>(&png[at + 8]));
        at += 12 + length;
    }
    return "";
}

struct ReadCase {
    const char* fixture;
    const char* profile;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.fixture;
}

class ReadsEmbeddedProfile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsEmbeddedProfile, AsTheFileHoldsIt) {
    EXPECT_EQ(Decode(FixturePath(GetParam().fixture)).iccProfile, Profile(GetParam().profile));
}

INSTANTIATE_TEST_SUITE_P(
    EveryContainer, ReadsEmbeddedProfile,
    ::testing::Values(ReadCase{"png/icc-adobergb.png", "AdobeRGB1998"},
                      ReadCase{"png/icc-adobergb-interlaced.png", "AdobeRGB1998"},
                      ReadCase{"png/icc-gray.png", "Gray"},
                      ReadCase{"png/icc-swapped-palette.png", "SwappedRedAndGreen"},
                      ReadCase{"jpeg/icc-adobergb.jpg", "AdobeRGB1998"},
                      ReadCase{"jpeg/icc-prophoto-split.jpg", "ProPhotoRGB"},
                      ReadCase{"jpeg/icc-gray.jpg", "Gray"},
                      ReadCase{"tiff/icc-prophoto.tif", "ProPhotoRGB"},
                      ReadCase{"webp/icc-prophoto.webp", "ProPhotoRGB"},
                      ReadCase{"bmp/icc-adobergb.bmp", "AdobeRGB1998"},
                      ReadCase{"ico/icc-adobergb-png.ico", "AdobeRGB1998"}));

struct UnusableCase {
    const char* fixture;
    const char* reference;  // the pixels as the file stores them
};

void PrintTo(const UnusableCase& c, std::ostream* os) {
    *os << c.fixture;
}

class IgnoresUnusableProfile : public ::testing::TestWithParam<UnusableCase> {};

// A damaged profile, one beyond the size limit and one whose JPEG parts stand out of order:
// the picture converts as if it had none, numbers unchanged and no profile written.
TEST_P(IgnoresUnusableProfile, ConvertsAsWithout) {
    const UnusableCase& c = GetParam();
    EXPECT_TRUE(Decode(FixturePath(c.fixture)).iccProfile.empty());
    const TempDir dir;
    const std::string bmp = Converted(dir, c.fixture, ".bmp");
    EXPECT_TRUE(ProfileOfBmp(bmp).empty());
    const Frame frame = Decode(bmp);
    EXPECT_TRUE(frame.iccProfile.empty());
    EXPECT_TRUE(FrameMatchesPam(frame, c.reference, 1));
}

INSTANTIATE_TEST_SUITE_P(
    DamagedOversizedOrOutOfOrder, IgnoresUnusableProfile,
    ::testing::Values(UnusableCase{"png/icc-damaged.png", "png/icc-damaged.pam"},
                      UnusableCase{"png/icc-oversized.png", "png/icc-oversized.pam"},
                      UnusableCase{"jpeg/icc-damaged.jpg", "jpeg/icc-damaged.pam"},
                      UnusableCase{"jpeg/icc-prophoto-out-of-order.jpg",
                                   "jpeg/icc-prophoto-split.pam"}));

Frame WrittenWithoutProfile(Frame frame, const Codec& codec) {
    frame.iccProfile.clear();
    return codec.decode(codec.encode(ToStoredFormat(std::move(frame), codec.Storage())));
}

struct KeepCase {
    const char* fixture;
    const char* extension;
    const char* profile;
    bool lossy;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << c.fixture << " to " << c.extension;
}

class KeepsProfile : public ::testing::TestWithParam<KeepCase> {};

// Every target that stores a profile gets the source's own bytes, and the pixels as they were.
TEST_P(KeepsProfile, WithThePixelsUnchanged) {
    const KeepCase& c = GetParam();
    const TempDir dir;
    const std::string out = Converted(dir, c.fixture, c.extension);
    const Frame source = Decode(FixturePath(c.fixture));
    const Frame written = Decode(out);
    EXPECT_EQ(written.iccProfile, Profile(c.profile));
    // A lossy target is compared with the same picture written without its profile.
    const Frame expected =
        c.lossy ? WrittenWithoutProfile(source, CodecFor(Container::Jpeg)) : source;
    EXPECT_TRUE(FrameMatches(
        written, {expected.width, expected.height, 65535, test::ExpandToRgba16(expected)}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryTargetThatStoresOne, KeepsProfile,
    ::testing::Values(KeepCase{"png/icc-adobergb.png", ".jpg", "AdobeRGB1998", true},
                      KeepCase{"png/icc-adobergb.png", ".bmp", "AdobeRGB1998", false},
                      KeepCase{"png/icc-swapped-palette.png", ".bmp", "SwappedRedAndGreen", false},
                      KeepCase{"jpeg/icc-prophoto-split.jpg", ".png", "ProPhotoRGB", false},
                      KeepCase{"tiff/icc-prophoto.tif", ".png", "ProPhotoRGB", false},
                      KeepCase{"webp/icc-prophoto.webp", ".jpg", "ProPhotoRGB", true},
                      KeepCase{"bmp/icc-adobergb.bmp", ".png", "AdobeRGB1998", false},
                      KeepCase{"png/icc-gray.png", ".jpg", "Gray", true},
                      KeepCase{"jpeg/icc-gray.jpg", ".png", "Gray", false}));

// The files written above, read by the layouts the formats document: the PNG profile's name,
// and the profile a BMP's V5 header embeds (Qt's readers check the PNG and JPEG profiles in a
// program of their own).
TEST(KeepsProfile, AsTheFormatsLayItOut) {
    const TempDir dir;
    const Bytes adobe = Profile("AdobeRGB1998");
    EXPECT_EQ(IccpName(Converted(dir, "bmp/icc-adobergb.bmp", ".png")),
              "Compatible with Adobe RGB (1998)");
    EXPECT_EQ(ProfileOfBmp(Converted(dir, "png/icc-adobergb.png", ".bmp")), adobe);
}

struct ApplyCase {
    const char* fixture;
    const char* extension;
    const char* reference;  // ImageMagick's conversion to sRGB through Little CMS
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.fixture << " to " << c.extension;
}

class AppliesProfile : public ::testing::TestWithParam<ApplyCase> {};

// Where the target cannot hold the profile (any GIF; a grey one on a BMP, which stores colour),
// the pixels are converted to sRGB and no profile is written; an sRGB profile changes nothing.
TEST_P(AppliesProfile, WhereTheTargetCannotHoldIt) {
    const ApplyCase& c = GetParam();
    const TempDir dir;
    const std::string out = Converted(dir, c.fixture, c.extension);
    const Frame written = Decode(out);
    EXPECT_TRUE(written.iccProfile.empty());
    EXPECT_TRUE(FrameMatchesPam(written, c.reference, 2));
}

INSTANTIATE_TEST_SUITE_P(
    GifAndGreyBmp, AppliesProfile,
    ::testing::Values(ApplyCase{"png/icc-swapped.png", ".gif", "png/icc-swapped-srgb.pam"},
                      ApplyCase{"png/icc-swapped-palette.png", ".gif",
                                "png/icc-swapped-palette-srgb.pam"},
                      ApplyCase{"png/icc-srgb.png", ".gif", "png/icc-srgb.pam"},
                      ApplyCase{"png/icc-gray.png", ".bmp", "png/icc-gray-srgb.pam"}));

TEST(AppliesProfile, SwapsRedAndGreenOfTheSwappingProfile) {
    const TempDir dir;
    const Frame source = Decode(FixturePath("png/icc-swapped.png"));
    const Frame gif = Decode(Converted(dir, "png/icc-swapped.png", ".gif"));
    ASSERT_EQ(source.format, PixelFormat::Rgb8);
    ASSERT_EQ(gif.format, PixelFormat::Indexed);
    const std::uint8_t* numbers = source.Row(0);  // #c83020
    const PaletteEntry shown = gif.palette.at(gif.Row(0)[0]);
    EXPECT_NEAR(shown.r, numbers[1], 2);
    EXPECT_NEAR(shown.g, numbers[0], 2);
    EXPECT_NEAR(shown.b, numbers[2], 2);
}

// A CMYK JPEG with a profile goes through it: its cyan block comes out the deeper blue the
// profile gives it, not the naive (1 - C)(1 - K) colour; the frame then is sRGB.
TEST(ConvertsCmykThroughItsProfile, AsLittleCmsDoes) {
    const Frame frame = Decode(FixturePath("jpeg/icc-cmyk.jpg"));
    EXPECT_TRUE(frame.iccProfile.empty());
    EXPECT_TRUE(FrameResembles(frame, ReadPam(FixturePath("jpeg/icc-cmyk-srgb.pam")), 1.0, 4));
}

}  // namespace
}  // namespace zandrel
