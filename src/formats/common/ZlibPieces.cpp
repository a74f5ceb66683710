#include "ZlibPieces.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "DeflateBlocks.h"
#include "Errors.h"
#include "PerThread.h"

namespace zandrel {

namespace {

// On filtered photographs libdeflate's level 5 writes within 0.5% of the size zlib's default
// level gives, with 4 to 14% fewer instructions than its level 6. Level 4 takes 18% less
// processor time, but the benchmark's 40 photos come to 1.024 times what libpng writes at its
// defaults (level 5: 1.008), past the 2% allowed (docs/performance.md).
constexpr int kCompressionLevel = 5;
// Room after a part for the byte its stored block's header may add and the block itself.
constexpr std::size_t kFlushBytes = 5;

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

}  // namespace

std::size_t DeflatePartBound(std::size_t size) {
    return libdeflate_deflate_compress_bound(ThreadCompressor(), size) + kFlushBytes;
}

std::size_t CompressDeflatePart(ByteView data, bool last, std::uint8_t* out) {
    const std::size_t capacity = DeflatePartBound(data.size());
    const std::size_t size = libdeflate_deflate_compress(ThreadCompressor(), data.data(),
                                                         data.size(), out, capacity - kFlushBytes);
    if (size == 0) throw EWriteError();
    return last ? size : EndWithFlush(out, size);
}

}  // namespace zandrel
