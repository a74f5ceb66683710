#include "ZlibPieces.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DeflateBlocks.h"
#include "Errors.h"
#include "PerThread.h"

namespace zandrel {

namespace {

// On filtered photographs libdeflate's level 5 writes within 0.5% of the size zlib's default
// level gives, with 4 to 14% fewer instructions than its level 6; level 4 saves a quarter but
// comes to 2% larger than zlib's.
constexpr int kCompressionLevel = 5;
// Room after a part for the byte its stored block's header may add and the block itself.
constexpr std::size_t kFlushBytes = 5;
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9c};

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// A new compressor clears hash tables of several hundred KiB, which costs more than
// compressing a small picture; each thread keeps one (a compressor serves one call at a time).
libdeflate_compressor* ThreadCompressor() {
    Compressor& compressor = PerThread<Compressor>();
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor) throw EWriteError();
    return compressor.get();
}

// One part of the data and the room its raw deflate stream is written into.
struct Part {
    ByteView input;
    std::uint8_t* out = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

// Turns a complete raw deflate stream into one that goes on: its last block loses the final
// mark, and an empty stored block brings the stream to a byte boundary. Returns the new size.
std::size_t EndWithFlush(std::uint8_t* stream, std::size_t size) {
    const std::optional<LastDeflateBlock> last = FindLastDeflateBlock(ByteView(stream, size));
    if (!last) throw EWriteError();
    stream[last->startBit / 8] &= std::uint8_t(~(1u << (last->startBit % 8)));
    // The stored block's three header bits (not final, type 0) and the padding are zeros.
    const std::size_t end = last->endBit;
    if (end % 8) stream[end / 8] &= std::uint8_t((1u << (end % 8)) - 1);
    const std::size_t aligned = (end + 3 + 7) / 8;
    for (std::size_t i = (end + 7) / 8; i < aligned; ++i) stream[i] = 0;
    const std::uint8_t emptyStoredBlock[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(stream + aligned, emptyStoredBlock, sizeof emptyStoredBlock);
    return aligned + sizeof emptyStoredBlock;
}

void CompressPart(Part& part, bool last) {
    part.size =
        libdeflate_deflate_compress(ThreadCompressor(), part.input.data(), part.input.size(),
                                    part.out, part.capacity - kFlushBytes);
    if (part.size == 0) throw EWriteError();
    if (!last) part.size = EndWithFlush(part.out, part.size);
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

}  // namespace

ZlibStream CompressInParts(ByteView data, std::size_t partBytes, WorkerPool& pool) {
    partBytes = std::max<std::size_t>(1, partBytes);
    const auto pieces =
        unsigned(std::max<std::size_t>(1, (data.size() + partBytes - 1) / partBytes));
    libdeflate_compressor* compressor = ThreadCompressor();
    // Each part is written into its own stretch of one buffer and moved down after the one
    // before it, so the stream takes no memory beyond the buffer.
    std::vector<Part> parts(pieces);
    std::size_t total = sizeof kZlibHeader;
    for (unsigned i = 0; i < pieces; ++i) {
        const std::size_t begin = partBytes * i;
        parts[i].input = data.subspan(begin, std::min(partBytes, data.size() - begin));
        parts[i].capacity =
            libdeflate_deflate_compress_bound(compressor, parts[i].input.size()) + kFlushBytes;
        total += parts[i].capacity;
    }
    ZlibStream stream{std::make_unique_for_overwrite<std::uint8_t[]>(total + 4)};
    std::size_t at = sizeof kZlibHeader;
    for (Part& part : parts) {
        part.out = stream.data.get() + at;
        at += part.capacity;
    }
    pool.RunItems(pieces, [&](unsigned i) { CompressPart(parts[i], i + 1 == pieces); });
    std::memcpy(stream.data.get(), kZlibHeader, sizeof kZlibHeader);
    stream.size = sizeof kZlibHeader;
    for (const Part& part : parts) {
        std::memmove(stream.data.get() + stream.size, part.out, part.size);
        stream.size += part.size;
    }
    PutBigEndian32(stream.data.get() + stream.size,
                   libdeflate_adler32(1, data.data(), data.size()));
    stream.size += 4;
    return stream;
}

}  // namespace zandrel
