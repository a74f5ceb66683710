#include "ZlibPieces.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DeflateBlocks.h"
#include "Errors.h"
#include "PerThread.h"
#include "RunDeflate.h"

namespace zandrel {

namespace {

// On filtered photographs libdeflate's level 5 writes within 0.5% of the size zlib's default
// level gives, with 4 to 14% fewer instructions than its level 6. Level 4 takes 18% less
// processor time, but the benchmark's 40 photos come to 1.024 times what libpng writes at its
// defaults (level 5: 1.008), past the 2% allowed (docs/performance.md).
constexpr int kCompressionLevel = 5;
// Room after a part for the byte its stored block's header may add and the block itself.
constexpr std::size_t kFlushBytes = 5;

// Rows are tried on a sample from the middle of the part: parts smaller than two samples go to
// the usual level. A sample whose run coding takes more than kNoisyBits bits a byte is a noisy
// picture's, where general matches win by 5 to 15%: it goes to libdeflate's fast level
// kFastLevel. The others are compressed by that fast level too, the cheapest measure of the
// repeats runs do not find: the run encoder takes the part when it writes the sample in no
// more bytes than the fast level; the fast level takes it when runs come within kFastTolerance
// (per mille) of it, as in photographs' textured parts; the usual level otherwise (screenshots
// and drawings, which repeat at other distances: runs took 1.7 and 58 times level 5's bytes on
// the two in docs/performance.md).
// A sample that the fast level writes in less than a quarter of a bit a byte
// (kSparseSampleBytes) is a blank stretch, which tells little of its part: the rows around it
// may be a screenshot's text or a drawing's edges, where runs lose 25 to 60% to the usual
// level. Such parts take the usual level, which is cheap on sparse data (smooth photographs'
// skies come there too, for 3% more compression time; docs/performance.md).
// Palette indices (unfiltered) take the usual level: on the benchmark's GIFs runs saved
// nothing and the samples cost 5% more time (docs/performance.md has the figures).
constexpr std::size_t kSampleBytes = std::size_t(16) << 10;
constexpr std::size_t kNoisyBits = 4;
constexpr int kFastLevel = 1;
constexpr std::size_t kFastTolerance = 200;
constexpr std::size_t kSparseSampleBytes = kSampleBytes / 32;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

template <int Level>
struct CompressorOfLevel {
    Compressor compressor;
};

// A new compressor clears hash tables of several hundred KiB, which costs more than
// compressing a small picture; each thread keeps one of each level (a compressor serves one
// call at a time).
template <int Level = kCompressionLevel>
libdeflate_compressor* ThreadCompressor() {
    Compressor& compressor = PerThread<CompressorOfLevel<Level>>().compressor;
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(Level));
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

// One part compressed by libdeflate, ended as CompressDeflatePart ends it.
std::size_t LibdeflatePart(libdeflate_compressor* compressor, ByteView data, bool last,
                           std::uint8_t* out) {
    const std::size_t capacity = DeflatePartBound(data.size());
    const std::size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(), out,
                                                         capacity - kFlushBytes);
    if (size == 0) throw EWriteError();
    return last ? size : EndWithFlush(out, size);
}

struct SampleBuffer {
    std::vector<std::uint8_t> bytes;
};

}  // namespace

RowsRoute ChooseRowsRoute(ByteView data, std::size_t pixelBytes, bool filtered) {
    if (!filtered || data.size() < 2 * kSampleBytes || data.size() > 0xffffffffu)
        return RowsRoute::Usual;
    const ByteView sample = data.subspan((data.size() - kSampleBytes) / 2, kSampleBytes);
    const std::size_t runs = RunDeflate(sample, pixelBytes).Size(true);
    if (runs * 8 > kNoisyBits * kSampleBytes) return RowsRoute::Fast;
    libdeflate_compressor* compressor = ThreadCompressor<kFastLevel>();
    std::vector<std::uint8_t>& scratch = PerThread<SampleBuffer>().bytes;
    scratch.resize(libdeflate_deflate_compress_bound(compressor, kSampleBytes));
    const std::size_t fast = libdeflate_deflate_compress(compressor, sample.data(), sample.size(),
                                                         scratch.data(), scratch.size());
    if (fast < kSparseSampleBytes) return RowsRoute::Usual;
    if (runs <= fast) return RowsRoute::Runs;
    return runs * 1000 <= fast * (1000 + kFastTolerance) ? RowsRoute::Fast : RowsRoute::Usual;
}

std::size_t DeflatePartBound(std::size_t size) {
    // Every level's bound is the same: stored blocks.
    return libdeflate_deflate_compress_bound(ThreadCompressor(), size) + kFlushBytes;
}

std::size_t CompressDeflatePart(ByteView data, bool last, std::uint8_t* out) {
    return LibdeflatePart(ThreadCompressor(), data, last, out);
}

std::size_t CompressRowsPart(ByteView data, std::size_t pixelBytes, bool filtered, bool last,
                             std::uint8_t* out) {
    switch (ChooseRowsRoute(data, pixelBytes, filtered)) {
        case RowsRoute::Runs: {
            const RunDeflate runs(data, pixelBytes);
            // The bit writer stores eight bytes at a time.
            if (runs.Size(last) + 8 <= DeflatePartBound(data.size())) return runs.Write(last, out);
            break;
        }
        case RowsRoute::Fast:
            return LibdeflatePart(ThreadCompressor<kFastLevel>(), data, last, out);
        case RowsRoute::Usual:
            break;
    }
    return CompressDeflatePart(data, last, out);
}

}  // namespace zandrel
