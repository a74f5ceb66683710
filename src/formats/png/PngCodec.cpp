#include "PngCodec.h"

#include <spng.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "Errors.h"
#include "PaletteIndices.h"
#include "PngFastDecoder.h"
#include "PngFilter.h"
#include "PngIccp.h"
#include "PngWriter.h"
#include "common/Exif.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

// Ancillary chunks are held in memory by the decoder; these bound what one file may make it keep.
constexpr std::size_t kMaxChunkBytes = std::size_t(16) << 20;
constexpr std::size_t kMaxChunkCacheBytes = std::size_t(64) << 20;

struct SpngContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

bool ProbePng(ByteView bytes) {
    return StartsWith(bytes, "\x89PNG\r\n\x1a\n");
}

void CheckRead(int result) {
    if (result != SPNG_OK) throw EInvalidGraphic(std::string("PNG: ") + spng_strerror(result));
}

// How one PNG colour type and bit depth is decoded: the frame's format and the spng output
// format and flags that deliver it (or, for packed palette indices, the raw rows to unpack).
struct DecodeLayout {
    PixelFormat format;
    int spngFormat;
    int flags;
};

DecodeLayout ChooseLayout(const spng_ihdr& ihdr, bool hasTrns) {
    const bool deep = ihdr.bit_depth == 16;
    const int trns = SPNG_DECODE_TRNS;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_INDEXED:
            return {PixelFormat::Indexed, SPNG_FMT_PNG, 0};
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (deep)
                return hasTrns ? DecodeLayout{PixelFormat::GrayAlpha16, SPNG_FMT_GA16, trns}
                               : DecodeLayout{PixelFormat::Gray16, SPNG_FMT_PNG, 0};
            return hasTrns ? DecodeLayout{PixelFormat::GrayAlpha8, SPNG_FMT_GA8, trns}
                           : DecodeLayout{PixelFormat::Gray8, SPNG_FMT_G8, 0};
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (deep)
                return hasTrns ? DecodeLayout{PixelFormat::Rgba16, SPNG_FMT_RGBA16, trns}
                               : DecodeLayout{PixelFormat::Rgb16, SPNG_FMT_PNG, 0};
            return hasTrns ? DecodeLayout{PixelFormat::Rgba8, SPNG_FMT_RGBA8, trns}
                           : DecodeLayout{PixelFormat::Rgb8, SPNG_FMT_PNG, 0};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return {deep ? PixelFormat::GrayAlpha16 : PixelFormat::GrayAlpha8, SPNG_FMT_PNG, 0};
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return {deep ? PixelFormat::Rgba16 : PixelFormat::Rgba8, SPNG_FMT_PNG, 0};
    }
    throw EInvalidGraphic("PNG: colour type " + std::to_string(ihdr.color_type));
}

SpngContext OpenForDecoding(ByteView bytes) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) throw EInvalidGraphic("PNG: libspng could not start a decoder");
    const FrameLimits& limits = CurrentFrameLimits();
    CheckRead(spng_set_image_limits(ctx.get(), limits.maxSide, limits.maxSide));
    CheckRead(spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes));
    CheckRead(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()));
    return ctx;
}

// Decodes the image data into exactly `size` bytes at `out`.
void DecodeInto(spng_ctx* ctx, std::uint8_t* out, std::size_t size, const DecodeLayout& layout) {
    std::size_t expected = 0;
    CheckRead(spng_decoded_image_size(ctx, layout.spngFormat, &expected));
    if (expected != size)
        throw EInvalidGraphic("PNG: libspng would decode " + std::to_string(expected) +
                              " bytes where the frame holds " + std::to_string(size));
    CheckRead(spng_decode_image(ctx, out, size, layout.spngFormat, layout.flags));
}

std::vector<PaletteEntry> ReadPalette(spng_ctx* ctx) {
    spng_plte plte{};
    CheckRead(spng_get_plte(ctx, &plte));
    std::vector<PaletteEntry> palette(plte.n_entries);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 255};
    spng_trns trns{};
    if (spng_get_trns(ctx, &trns) == SPNG_OK) {
        const std::size_t count = std::min<std::size_t>(trns.n_type3_entries, palette.size());
        for (std::size_t i = 0; i < count; ++i) palette[i].a = trns.type3_alpha[i];
    }
    return palette;
}

void DecodeIndexed(spng_ctx* ctx, const spng_ihdr& ihdr, const DecodeLayout& layout, Frame& frame) {
    frame.indexBits = ihdr.bit_depth;
    frame.palette = ReadPalette(ctx);
    if (ihdr.bit_depth == 8) {
        DecodeInto(ctx, frame.pixels.data(), frame.pixels.size(), layout);
    } else {
        const std::size_t packedRow = (std::size_t(frame.width) * ihdr.bit_depth + 7) / 8;
        std::vector<std::uint8_t> packed(packedRow * frame.height);
        DecodeInto(ctx, packed.data(), packed.size(), layout);
        UnpackIndices(packed.data(), packedRow, ihdr.bit_depth, frame);
    }
    PadPaletteToIndices(frame);
}

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Whether the chunk sequence reaches a whole IEND chunk, its CRC included.
bool HasCompleteIend(ByteView bytes) {
    constexpr std::size_t kSignatureBytes = 8, kChunkOverhead = 12;
    std::size_t at = kSignatureBytes;
    while (at <= bytes.size() && bytes.size() - at >= kChunkOverhead) {
        const std::uint32_t length = ReadBigEndian32(&bytes[at]);
        if (length > bytes.size() - at - kChunkOverhead) return false;
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
        at += kChunkOverhead + length;
    }
    return false;
}

// Total length of the IDAT chunks, as far as the chunk sequence is whole.
std::uint64_t ImageDataBytes(ByteView bytes) {
    constexpr std::size_t kSignatureBytes = 8, kChunkOverhead = 12;
    std::uint64_t total = 0;
    std::size_t at = kSignatureBytes;
    while (at <= bytes.size() && bytes.size() - at >= kChunkOverhead) {
        const std::uint32_t length = ReadBigEndian32(&bytes[at]);
        if (length > bytes.size() - at - kChunkOverhead) break;
        if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) total += length;
        at += kChunkOverhead + length;
    }
    return total;
}

void CheckImageDataCanHoldPicture(ByteView bytes, const spng_ihdr& ihdr) {
    const std::uint64_t channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                                   : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                   : ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                        : 1;
    const std::uint64_t sampleBytes =
        (std::uint64_t(ihdr.width) * ihdr.height * channels * ihdr.bit_depth + 7) / 8;
    RefuseImageDataTooShort(ImageDataBytes(bytes), sampleBytes);
}

// Reads the chunks after the image data up to IEND, so that a file cut after its last IDAT
// is refused, then takes the orientation from an eXIf chunk wherever it stood. spng stops at
// the type of IEND without reading its CRC, so a cut inside that CRC is looked for here.
void ReadTrailingChunks(spng_ctx* ctx, ByteView bytes, Frame& frame) {
    CheckRead(spng_decode_chunks(ctx));
    if (!HasCompleteIend(bytes)) throw EInvalidGraphic("PNG: file ends before a whole IEND chunk");
    spng_exif exif{};
    if (spng_get_exif(ctx, &exif) == SPNG_OK && exif.data)
        frame.orientation = ExifOrientation(
            ByteView(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length));
}

}  // namespace

Frame DecodePngWithLibspng(ByteView bytes) {
    SpngContext ctx = OpenForDecoding(bytes);
    spng_ihdr ihdr{};
    CheckRead(spng_get_ihdr(ctx.get(), &ihdr));
    CheckFrameSize(ihdr.width, ihdr.height);
    CheckImageDataCanHoldPicture(bytes, ihdr);
    spng_trns trns{};
    const bool hasTrns = spng_get_trns(ctx.get(), &trns) == SPNG_OK;
    const DecodeLayout layout = ChooseLayout(ihdr, hasTrns);
    Frame frame = MakeFrame(ihdr.width, ihdr.height, layout.format);
    // Read by our own rule, which both decoders share: libspng ignores a damaged profile too,
    // but under bounds of its own.
    frame.iccProfile = FindIccpProfile(bytes);
    if (layout.format == PixelFormat::Indexed)
        DecodeIndexed(ctx.get(), ihdr, layout, frame);
    else
        DecodeInto(ctx.get(), frame.pixels.data(), frame.pixels.size(), layout);
    ReadTrailingChunks(ctx.get(), bytes, frame);
    return frame;
}

namespace {

Frame DecodePng(ByteView bytes) {
    if (std::optional<Frame> frame = DecodePngFast(bytes)) return std::move(*frame);
    return DecodePngWithLibspng(bytes);
}

std::uint8_t ColourTypeOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Indexed:
            return SPNG_COLOR_TYPE_INDEXED;
        case PixelFormat::Gray8:
        case PixelFormat::Gray16:
            return SPNG_COLOR_TYPE_GRAYSCALE;
        case PixelFormat::GrayAlpha8:
        case PixelFormat::GrayAlpha16:
            return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
        case PixelFormat::Rgb8:
        case PixelFormat::Rgb16:
            return SPNG_COLOR_TYPE_TRUECOLOR;
        case PixelFormat::Rgba8:
        case PixelFormat::Rgba16:
            return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    }
    throw EWriteError();
}

// A row of 16-bit samples in PNG's big-endian order.
const std::uint8_t* BigEndianRow(const std::uint8_t* row, std::size_t bytes, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::big) return row;
    for (std::size_t i = 0; i < bytes; i += 2) out[i] = row[i + 1], out[i + 1] = row[i];
    return out;
}

PngHeader TrueColourHeader(const Frame& frame) {
    return {frame.width, frame.height, std::uint8_t(Is16Bit(frame.format) ? 16 : 8),
            ColourTypeOf(frame.format)};
}

PngScanlines TrueColourLayout(const Frame& frame) {
    return {frame.height, frame.RowBytes(), BytesPerPixel(frame.format), true};
}

Bytes EncodeTrueColour(const Frame& frame) {
    PngRowSource rows = [&frame](std::uint32_t y, std::uint8_t*) { return frame.Row(y); };
    if (Is16Bit(frame.format))
        rows = [&frame](std::uint32_t y, std::uint8_t* scratch) {
            return BigEndianRow(frame.Row(y), frame.RowBytes(), scratch);
        };
    return WritePng(TrueColourHeader(frame), {}, frame.iccProfile,
                    FilterScanlines(TrueColourLayout(frame), rows));
}

// Palette indices are stored unfiltered: filters predict sample values, which indices are not.
Bytes EncodeIndexed(const Frame& frame) {
    const IndexedLayout indexed = LayoutForPng(frame);
    const PngHeader header{frame.width, frame.height, std::uint8_t(indexed.bits),
                           SPNG_COLOR_TYPE_INDEXED};
    std::vector<std::uint8_t> packed;
    std::size_t rowBytes = frame.RowBytes();
    const std::uint8_t* rowsStart = frame.pixels.data();
    if (indexed.bits < 8) {
        packed = PackIndices(frame, indexed.bits);
        rowBytes = packed.size() / frame.height;
        rowsStart = packed.data();
    }
    const PngScanlines layout{frame.height, rowBytes, 1, false};
    const PngRowSource rows = [rowsStart, rowBytes](std::uint32_t y, std::uint8_t*) {
        return rowsStart + std::size_t(y) * rowBytes;
    };
    return WritePng(header, indexed.palette, frame.iccProfile, FilterScanlines(layout, rows));
}

void CheckEncodable(const Frame& frame) {
    if (frame.width == 0 || frame.height == 0 ||
        frame.pixels.size() != frame.RowBytes() * frame.height)
        throw EWriteError();
}

Bytes EncodePng(const Frame& frame) {
    CheckEncodable(frame);
    return frame.format == PixelFormat::Indexed ? EncodeIndexed(frame) : EncodeTrueColour(frame);
}

// 8-bit samples are filtered within the frame's own pixel buffer, which saves a copy of the
// picture; 16-bit samples change byte order on the way and palette indices may be packed, so
// those take the copying path.
Bytes EncodePngReusingFrame(Frame&& frame) {
    CheckEncodable(frame);
    if (frame.format == PixelFormat::Indexed || Is16Bit(frame.format)) return EncodePng(frame);
    const PngHeader header = TrueColourHeader(frame);
    const PngScanlines layout = TrueColourLayout(frame);
    return WritePng(header, {}, frame.iccProfile,
                    FilterScanlinesInPlace(layout, std::move(frame.pixels)));
}

constexpr PixelFormat kStored[] = {
    PixelFormat::Indexed,     PixelFormat::Gray8, PixelFormat::GrayAlpha8,
    PixelFormat::Rgb8,        PixelFormat::Rgba8, PixelFormat::Gray16,
    PixelFormat::GrayAlpha16, PixelFormat::Rgb16, PixelFormat::Rgba16,
};
constexpr std::u16string_view kWritten[] = {u".png"};

}  // namespace

const Codec kPngCodec = {
    .container = Container::Png,
    .format = wifPng,
    .probe = ProbePng,
    .decode = DecodePng,
    .writtenExtensions = kWritten,
    .storedFormats = kStored,
    .storesPaletteAlpha = true,
    .encode = EncodePng,
    .encodeReusingFrame = EncodePngReusingFrame,
    .storesIccProfile = true,
};

}  // namespace zandrel
