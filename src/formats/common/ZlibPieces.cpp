#include "ZlibPieces.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "DeflateBlocks.h"
#include "Errors.h"
#include "PerThread.h"

namespace zandrel {

namespace {

// libdeflate's level for each DeflateLevel, measured on the filtered rows of the benchmark's
// photos against what zlib's default level makes of them (docs/performance.md): level 4 writes
// 1.7% more than level 5 with 18% less processor time; level 3, 2.3% more with 25% less.
// Palette indices, unfiltered, lose more at lower levels (GIFs: 9.6% larger at level 3).
constexpr int kDeflateLevels = 2;
constexpr int kLibdeflateLevels[kDeflateLevels] = {4, 5};

// Room after a part for the byte its stored block's header may add and the block itself.
constexpr std::size_t kFlushBytes = 5;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;
struct Compressors {
    Compressor byLevel[kDeflateLevels];
};

// A new compressor clears hash tables of several hundred KiB, which costs more than
// compressing a small picture; each thread keeps one of each level it uses (a compressor
// serves one call at a time).
libdeflate_compressor* ThreadCompressor(DeflateLevel level) {
    Compressor& compressor = PerThread<Compressors>().byLevel[int(level)];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(kLibdeflateLevels[int(level)]));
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
    // The bound does not depend on the level.
    return libdeflate_deflate_compress_bound(nullptr, size) + kFlushBytes;
}

std::size_t CompressDeflatePart(ByteView data, bool last, DeflateLevel level, std::uint8_t* out) {
    const std::size_t capacity = DeflatePartBound(data.size());
    const std::size_t size = libdeflate_deflate_compress(ThreadCompressor(level), data.data(),
                                                         data.size(), out, capacity - kFlushBytes);
    if (size == 0) throw EWriteError();
    return last ? size : EndWithFlush(out, size);
}

}  // namespace zandrel
