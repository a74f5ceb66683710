#include "webp/WebpCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "Errors.h"
#include "FixturePath.h"
#include "FrameCompare.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::FrameMatchesPam;
using test::ReadFileBytes;

Bytes Fixture(const std::string& name) {
    return ReadFileBytes(FixturePath("webp/" + name + ".webp"));
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Offset of the size field of the first chunk with the given four-character name.
std::size_t ChunkSizeField(const Bytes& webp, const char* name) {
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        const std::uint32_t size = webp[at + 4] | webp[at + 5] << 8 | webp[at + 6] << 16 |
                                   std::uint32_t(webp[at + 7]) << 24;
        if (std::equal(name, name + 4, webp.begin() + std::ptrdiff_t(at))) return at + 4;
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no chunk " << name;
    return 0;
}

TEST(WebpDecode, WrongChunkSizesAreRefused) {
    const struct {
        const char* fixture;
        const char* chunk;
        std::uint32_t size;
    } cases[] = {
        {"lossy", "VP8 ", 5000},       {"lossy", "VP8 ", 10},
        {"lossy", "VP8 ", 0xFFFFFFF0}, {"lossless", "VP8L", 0x7FFFFFFF},
        {"lossless", "VP8L", 3},       {"lossy-alpha", "ALPH", 0xFFFF},
        {"lossy-alpha", "VP8X", 2},    {"animation", "ANMF", 0x10000},
        {"animation", "ANMF", 8},
    };
    for (const auto& c : cases) {
        Bytes bytes = Fixture(c.fixture);
        PutU32(bytes, ChunkSizeField(bytes, c.chunk), c.size);
        EXPECT_THROW(kWebpCodec.decode(bytes), EInvalidGraphic)
            << c.fixture << ": " << c.chunk << " of " << c.size << " bytes";
    }
    Bytes riff = Fixture("lossy");
    PutU32(riff, 4, std::uint32_t(riff.size()));  // 8 bytes more than the file holds
    EXPECT_THROW(kWebpCodec.decode(riff), EInvalidGraphic);
}

TEST(WebpDecode, EveryTruncationIsRefused) {
    for (const char* name : {"lossy", "lossy-alpha", "lossless", "animation"}) {
        const Bytes whole = Fixture(name);
        for (std::size_t size = 0; size < whole.size(); ++size)
            EXPECT_THROW(
                kWebpCodec.decode(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size))),
                EInvalidGraphic)
                << name << " cut to " << size;
    }
}

TEST(WebpDecode, FrameLimitsApply) {
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({23, saved.maxPixels});
    EXPECT_THROW(kWebpCodec.decode(Fixture("lossy")), EInvalidGraphic);
    EXPECT_THROW(kWebpCodec.decode(Fixture("animation")), EInvalidGraphic);
    SetFrameLimits(saved);
}

// Under limits that the 16383x16383 canvas exceeds, the damaged first frame is what refuses the
// file: it is decoded on its own before the canvas is checked and allocated.
TEST(WebpDecode, DamagedFirstFrameIsRefusedBeforeTheCanvas) {
    const Bytes damaged = Fixture("animation-huge-canvas-damaged");
    const FrameLimits saved = CurrentFrameLimits();
    SetFrameLimits({saved.maxSide, 24 * 16});
    try {
        kWebpCodec.decode(damaged);
        ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(std::string(error.Reason()), "WebP: first animation frame cannot be decoded");
    }
    SetFrameLimits(saved);
}

}  // namespace
}  // namespace zandrel
