// Every picture that cannot be read is refused with the one message users see, "Invalid
// image", and a reason that names the container and what in it was wrong, for a developer
// or a verbose run.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "Picture.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;

std::size_t Find(const Bytes& bytes, std::string_view text) {
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE(at, bytes.end()) << text;
    return std::size_t(at - bytes.begin());
}

// Just past the CRC of a chunk of this type.
std::size_t ChunkEnd(const Bytes& png, std::string_view type) {
    const std::size_t at = Find(png, type);
    const std::size_t length =
        png[at - 4] << 24 | png[at - 3] << 16 | png[at - 2] << 8 | png[at - 1];
    return at + 4 + length + 4;
}

std::size_t ColourTableBytes(std::uint8_t packed) {
    return packed & 0x80 ? 3 * (std::size_t(2) << (packed & 7)) : 0;
}

// Where a GIF's first image keeps its LZW code size: past the screen's colour table, the
// extensions and the image descriptor with its own table.
std::size_t GifLzwCodeSizeAt(const Bytes& gif) {
    std::size_t at = 13 + ColourTableBytes(gif.at(10));
    while (gif.at(at) == 0x21) {
        at += 2;
        while (gif.at(at) != 0) at += gif.at(at) + 1;
        ++at;
    }
    return at + 10 + ColourTableBytes(gif.at(at + 9));
}

struct RefusalCase {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> damage;
    const char* reason;
};

const RefusalCase kCases[] = {
    {"NoPicture", "png/rgb8.png", [](Bytes& b) { b.assign(100, 'x'); },
     "no container recognises the first bytes"},
    {"PngCrc", "png/rgb8.png", [](Bytes& b) { b[ChunkEnd(b, "IDAT") - 1] ^= 1; },
     "PNG: CRC mismatch in IDAT"},
    {"PngCutBeforeIend", "png/rgb8.png", [](Bytes& b) { b.resize(b.size() - 2); },
     "PNG: file ends before IEND"},
    {"PngTooLarge", "png/huge-dimensions.png", [](Bytes&) {},
     "picture size 100000 x 100000 outside the limits"},
    {"GifLzwCodeSize", "gif/gif89a-global.gif", [](Bytes& b) { b[GifLzwCodeSizeAt(b)] = 11; },
     "GIF: Failed to read from given file"},
    {"GifNoImage", "gif/gif89a-global.gif",
     [](Bytes& b) { b.resize(13 + ColourTableBytes(b[10])), b.push_back(0x3B); },
     "GIF: no image before record 4"},
    {"BmpCompression", "bmp/rgb24.bmp", [](Bytes& b) { b[30] = 7; },
     "BMP: compression 7 at 24 bits per pixel"},
    {"BmpCutRows", "bmp/rgb24.bmp", [](Bytes& b) { b.resize(b.size() / 2); },
     "BMP: file ends before the last row of pixels"},
    {"BmpRleCut", "bmp/rle8.bmp", [](Bytes& b) { b.resize(b.size() - 40); },
     "BMP RLE: cut short, 1 bytes wanted at"},
    {"JpegScanCut", "jpeg/baseline-420.jpg", [](Bytes& b) { b.resize(b.size() * 3 / 4); },
     "JPEG: Premature end of JPEG file"},
    {"JpegTooManyScans", "jpeg/progressive-129-scans.jpg", [](Bytes&) {}, "JPEG: 129 scans"},
    {"TiffOldStyleJpegCut", "tiff/ojpeg.tif", [](Bytes& b) { b.resize(b.size() * 3 / 4); },
     "TIFF: "},
    {"WebpRiffSize", "webp/lossy.webp", [](Bytes& b) { b[4] ^= 2; },
     "WebP: chunks do not fill the RIFF container"},
    {"IcoEntryPastTheEnd", "ico/pal1.ico", [](Bytes& b) { b[16] = 0xFF; },
     "ICO: first image reaches past the end of the file"},
    {"JpegXr", "png/rgb8.png", [](Bytes& b) { b = {'I', 'I', 0xBC, 0x01, 0, 0, 0, 0}; },
     "JPEG XR: not decoded by this converter"},
};

class RefusalReason : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalReason, NamesWhatWasWrongBehindTheUsersMessage) {
    Bytes bytes = ReadFileBytes(FixturePath(GetParam().fixture));
    GetParam().damage(bytes);
    try {
        Picture().LoadFromBytes(bytes);
        FAIL() << "decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(), "Invalid image");
        EXPECT_EQ(std::string(error.Reason()).rfind(GetParam().reason, 0), 0u)
            << "reason: " << error.Reason();
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, RefusalReason, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrel
