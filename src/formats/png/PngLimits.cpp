#include "PngLimits.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "Errors.h"
#include "PassedBytes.h"

namespace zandrel {

namespace {

constexpr std::uint64_t kMaxDeflateRatio = 1032;
// libspng refuses a file once it has kept more than this many text, EXIF and suggested
// palette chunks.
constexpr std::uint64_t kMaxKeptChunks = 1000;
// Half of one chunk's limit for a profile, a quarter for a text, and half of the file's:
// libspng inflates a chunk into a buffer it doubles, and refuses the file once that buffer
// would pass half of the room left (less a byte for the end of a text).
constexpr std::uint64_t kMaxInflatedProfileBytes = kPngMaxChunkBytes / 2;
constexpr std::uint64_t kMaxInflatedTextBytes = kPngMaxChunkBytes / 4;
constexpr std::uint64_t kMaxKeptBytes = kPngMaxChunkCacheBytes / 2;
// More than libspng keeps beside a chunk's own bytes: its record of the chunk and the bytes
// of it that it peeks at.
constexpr std::uint64_t kKeptPerChunk = 1024;
// Streams that cannot inflate past this are counted at their bound, not inflated.
constexpr std::uint64_t kSmallInflatedBytes = 64 << 10;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// At least what libspng's inflating of the zlib stream could produce, damaged or not;
// nothing where that may pass `limit`.
std::optional<std::uint64_t> InflatedBytesAtMost(ByteView stream, std::uint64_t limit) {
    const std::uint64_t bound = std::uint64_t(stream.size()) * kMaxDeflateRatio + 258;
    if (bound <= kSmallInflatedBytes) return bound;
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (decompressor) {
        const std::size_t room = std::min(bound, limit);
        const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        std::size_t size = 0;
        if (libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), out.get(),
                                       room, &size) == LIBDEFLATE_SUCCESS)
            return size;
    }
    if (bound <= limit) return bound;
    return std::nullopt;
}

// Where the first zero byte lies among the first `within` bytes.
std::optional<std::size_t> ZeroWithin(ByteView data, std::size_t within) {
    const auto end = data.begin() + std::min(data.size(), within);
    const auto zero = std::find(data.begin(), end, std::uint8_t(0));
    if (zero == end) return std::nullopt;
    return std::size_t(zero - data.begin());
}

// The zlib stream of a zTXt chunk, a compressed iTXt or an iCCP, found where libspng looks for
// it; nothing when the chunk is laid out otherwise.
std::optional<ByteView> CompressedText(ByteView data) {
    const std::optional<std::size_t> keyword = ZeroWithin(data, 80);
    if (!keyword || std::min<std::size_t>(data.size(), 256) - *keyword <= 2) return std::nullopt;
    return data.subspan(*keyword + 2);
}

std::optional<ByteView> CompressedInternationalText(ByteView data) {
    const std::size_t peeked = std::min<std::size_t>(data.size(), 256);
    const std::optional<std::size_t> keyword = ZeroWithin(data, 80);
    if (!keyword || peeked - *keyword < 5 || data[*keyword + 2] != 0) return std::nullopt;
    const std::size_t languageAt = *keyword + 3;
    const std::optional<std::size_t> language =
        ZeroWithin(data.subspan(languageAt), peeked - languageAt);
    if (!language) return std::nullopt;
    const std::size_t translatedAt = languageAt + *language + 1;
    if (translatedAt >= peeked) return std::nullopt;
    const std::optional<std::size_t> translated =
        ZeroWithin(data.subspan(translatedAt), peeked - translatedAt);
    if (!translated) return std::nullopt;
    return data.subspan(translatedAt + *translated + 1);
}

std::optional<ByteView> IccpStream(ByteView data) {
    const std::optional<std::size_t> name = ZeroWithin(data, 81);
    if (!name || *name > 79 || data.size() < *name + 2) return std::nullopt;
    return data.subspan(*name + 2);
}

}  // namespace

void RefuseImageDataTooShort(std::uint64_t imageDataBytes, std::uint64_t pictureBytes) {
    if (imageDataBytes < pictureBytes / kMaxDeflateRatio)
        throw EInvalidGraphic("PNG: " + std::to_string(imageDataBytes) +
                              " bytes of image data cannot hold " + std::to_string(pictureBytes) +
                              " bytes of rows");
}

bool AncillaryChunksWithinLimits(const PngChunkIndex& index) {
    std::uint64_t chunks = 0, bytes = 0;
    std::optional<PassedBytesReporter> passed;
    for (std::size_t i = 0; i < index.Count(); ++i) {
        const PngChunk chunk = index.Chunk(i);
        if (!passed) passed.emplace(chunk.data.data());
        passed->Reached(chunk.data.data());
        const ByteView data = chunk.data;
        const bool text = chunk.Is("tEXt") || chunk.Is("zTXt") || chunk.Is("iTXt");
        if (text && data.empty()) continue;  // refused by libspng before it is kept
        std::optional<ByteView> stream;
        if (chunk.Is("iCCP")) {
            stream = IccpStream(data);
        } else if (chunk.Is("zTXt")) {
            stream = CompressedText(data);
        } else if (chunk.Is("iTXt")) {
            const std::optional<std::size_t> keyword = ZeroWithin(data, 80);
            if (!keyword || *keyword + 1 >= data.size()) return false;
            const bool compressed = data[*keyword + 1] != 0;
            if (compressed) stream = CompressedInternationalText(data);
            if (compressed && !stream) return false;
        } else if (!text && !chunk.Is("eXIf") && !chunk.Is("sPLT")) {
            continue;  // read and dropped, or not read at all
        }
        if ((chunk.Is("iCCP") || chunk.Is("zTXt")) && !stream) return false;
        if (!chunk.Is("iCCP")) ++chunks;
        // A suggested palette is kept as entries of ten bytes for every six of the chunk's.
        bytes += (chunk.Is("sPLT") ? 3 : 1) * std::uint64_t(data.size()) + kKeptPerChunk;
        if (stream) {
            const std::optional<std::uint64_t> inflated = InflatedBytesAtMost(
                *stream, chunk.Is("iCCP") ? kMaxInflatedProfileBytes : kMaxInflatedTextBytes);
            if (!inflated) return false;
            bytes += *inflated;
        }
    }
    return chunks <= kMaxKeptChunks && bytes <= kMaxKeptBytes;
}

}  // namespace zandrel
