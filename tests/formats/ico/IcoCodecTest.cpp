#include "ico/IcoCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "common/LittleEndianReader.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

Bytes Fixture(const std::string& name) {
    return ReadFileBytes(FixturePath("ico/" + name));
}

// The hole in the fixtures' picture (6x5 at 12,9) is transparent, everything else opaque.
TEST(IcoDecode, AndMaskBecomesAlpha) {
    for (const char* name : {"pal4-mask.ico", "rgb24-mask.ico", "rgba32.ico"}) {
        SCOPED_TRACE(name);
        const Frame frame = kIcoCodec.decode(Fixture(name));
        ASSERT_EQ(frame.format, PixelFormat::Rgba8);
        for (std::uint32_t y = 0; y < frame.height; ++y)
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                const bool hole = x >= 12 && x < 18 && y >= 9 && y < 14;
                ASSERT_EQ(frame.Row(y)[4 * x + 3], hole ? 0 : 255) << "at " << x << "," << y;
            }
    }
}

TEST(IcoProbe, NeedsAnIconOrCursorDirectoryWithASaneFirstEntry) {
    const Bytes icon = Fixture("pal1.ico");
    const struct {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"reserved field set", 0, 1},
        {"type 0", 2, 0},
        {"type 3", 2, 3},
        {"no entries", 4, 0},
        {"empty first entry", 14, 0},
        {"first entry inside the directory", 18, 8},
    };
    for (const auto& c : cases) {
        Bytes bytes = icon;
        if (c.at == 14) bytes[14] = bytes[15] = bytes[16] = bytes[17] = 0;
        bytes[c.at] = c.value;
        EXPECT_FALSE(kIcoCodec.probe(bytes)) << c.what;
    }
    EXPECT_FALSE(kIcoCodec.probe(Bytes(icon.begin(), icon.begin() + 21)));
    EXPECT_FALSE(kIcoCodec.probe(Bytes{}));
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(IcoDecode, MalformedFilesAreInvalid) {
    const struct {
        const char* what;
        const char* file;
        std::size_t at;  // a 32-bit field
        std::uint32_t value;
    } cases[] = {
        {"entry beyond the end of the file", "pal1.ico", 18, 5000},
        {"entry offset near 2^32", "pal1.ico", 18, 0xFFFFFFF0},
        {"entry size beyond the file", "rgba32.ico", 14, 1700},
        {"entry size near 2^32", "rgba32.ico", 14, 0xFFFFFFFF},
        {"DIB header size zero", "rgba32.ico", 22, 0},
        {"DIB header size beyond the entry", "rgba32.ico", 22, 0x10000},
        {"DIB height zero", "rgba32.ico", 22 + 8, 0},
        {"DIB height negative", "rgba32.ico", 22 + 8, std::uint32_t(-32)},
        {"DIB width beyond the limits", "rgba32.ico", 22 + 4, 70000},
        {"DIB run-length coded", "pal8-mask.ico", 22 + 16, 1},
        {"DIB embedded JPEG", "rgba32.ico", 22 + 16, 4},
        {"PNG entry cut", "png-entry.ico", 14, 200},
    };
    for (const auto& c : cases) {
        Bytes bytes = Fixture(c.file);
        ASSERT_NO_THROW(kIcoCodec.decode(bytes)) << c.file;
        PutU32(bytes, c.at, c.value);
        EXPECT_THROW(kIcoCodec.decode(bytes), EInvalidGraphic) << c.what;
    }
}

// The AND mask is the last part of a bitmap entry; a file cut anywhere before its end is
// refused, not read with the missing rows opaque.
TEST(IcoDecode, EveryCutBeforeTheEndOfTheFirstEntryIsRefused) {
    for (const char* name :
         {"pal1.ico", "pal8-mask.ico", "rgba32.ico", "png-entry.ico", "sizes.ico"}) {
        const Bytes whole = Fixture(name);
        LittleEndianReader entry("ICO", whole, 14);
        const std::size_t size = entry.U32();
        const std::size_t end = entry.U32() + size;
        for (std::size_t cut = 0; cut < end; ++cut) {
            Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            // The directory still promises the whole entry; so does a directory mended to the cut.
            EXPECT_THROW(kIcoCodec.decode(bytes), EInvalidGraphic) << name << " cut to " << cut;
            if (cut > 22) {
                PutU32(bytes, 14, std::uint32_t(cut - (end - size)));
                EXPECT_THROW(kIcoCodec.decode(bytes), EInvalidGraphic)
                    << name << " cut to " << cut << ", entry size mended";
            }
        }
    }
}

TEST(IcoDecode, FrameLimitsApplyToTheEntry) {
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({23, saved.maxPixels});
    EXPECT_THROW(kIcoCodec.decode(Fixture("rgba32.ico")), EInvalidGraphic);
    EXPECT_THROW(kIcoCodec.decode(Fixture("png-entry.ico")), EInvalidGraphic);
    SetFrameLimits(saved);
}

}  // namespace
}  // namespace zandrel
