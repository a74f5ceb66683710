#include "common/ZlibPieces.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/DeflateBlocks.h"

namespace zandrel {
namespace {

// Inflated by zlib, an inflater independent of the compressor; nothing when zlib refuses.
std::optional<Bytes> Inflate(const std::uint8_t* stream, std::size_t size, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, stream, size) != Z_OK) return std::nullopt;
    out.resize(outSize);
    return out;
}

Bytes Noise(std::size_t size) {
    std::mt19937 random(7);
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) b = std::uint8_t(random());
    return bytes;
}

// Rows of a smooth picture with a little noise, like filtered photographs.
Bytes PhotoLike(std::size_t size) {
    std::mt19937 random(11);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i % 3001) / 40 + (random() % 5 == 0 ? random() % 9 : 0));
    return bytes;
}

// The data cut into parts of `partBytes` (the last shorter), each compressed on its own, and
// joined into one zlib stream.
Bytes CompressInParts(const Bytes& data, std::size_t partBytes) {
    Bytes stream(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(partBytes, data.size() - at);
        const std::size_t start = stream.size();
        stream.resize(start + DeflatePartBound(size));
        stream.resize(start + CompressDeflatePart(ByteView(data).subspan(at, size),
                                                  at + size == data.size(), stream.data() + start));
        at += size;
    } while (at < data.size());
    const uLong adler = adler32(1, data.data(), uInt(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
    return stream;
}

// Every kind of block the compressor writes (stored for noise, fixed codes for a few bytes,
// dynamic ones otherwise), cut into parts at many places: zlib inflates the joined stream to
// the data, and large parts cost next to nothing in size.
TEST(CompressDeflatePart, PartsJoinIntoOneStreamZlibInflates) {
    const struct {
        const char* what;
        Bytes data;
    } inputs[] = {
        {"noise", Noise(300000)},
        {"zeros", Bytes(2000000, 0)},
        {"photo-like", PhotoLike(3000000)},
        {"a few bytes", Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'd'}},
        {"nothing", Bytes()},
    };
    for (const auto& input : inputs) {
        const std::size_t size = input.data.size();
        const std::size_t whole =
            CompressInParts(input.data, std::max<std::size_t>(1, size)).size();
        for (unsigned pieces : {1u, 2u, 3u, 7u, 64u}) {
            SCOPED_TRACE(std::string(input.what) + " in " + std::to_string(pieces) + " parts");
            const std::size_t partBytes = std::max<std::size_t>(1, (size + pieces - 1) / pieces);
            const Bytes stream = CompressInParts(input.data, partBytes);
            const std::optional<Bytes> inflated = Inflate(stream.data(), stream.size(), size);
            ASSERT_TRUE(inflated);
            EXPECT_TRUE(*inflated == input.data);
            // Parts of the size the PNG writer makes lose next to nothing.
            if (size / pieces >= std::size_t(1) << 20) {
                EXPECT_LE(stream.size(), whole + whole / 500 + 32 * pieces);
            }
        }
    }
}

// A raw deflate stream written by zlib with each strategy, so with each kind of block.
Bytes ZlibRawDeflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(FindLastDeflateBlock, FindsTheFinalBlockOfEveryKindAndRefusesACutStream) {
    const Bytes data = PhotoLike(400000);
    const struct {
        const char* what;
        int level, strategy;
    } kinds[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY},
        {"fixed codes", 6, Z_FIXED},
        {"dynamic codes", 6, Z_DEFAULT_STRATEGY},
        {"Huffman only", 6, Z_HUFFMAN_ONLY},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const Bytes stream = ZlibRawDeflate(data, kind.level, kind.strategy);
        const std::optional<LastDeflateBlock> last = FindLastDeflateBlock(stream);
        ASSERT_TRUE(last);
        EXPECT_EQ((last->endBit + 7) / 8, stream.size());
        EXPECT_LT(last->startBit, last->endBit);
        EXPECT_EQ(stream[last->startBit / 8] >> (last->startBit % 8) & 1, 1);
        EXPECT_FALSE(FindLastDeflateBlock(ByteView(stream).first(stream.size() - 2)));
    }
}

}  // namespace
}  // namespace zandrel
