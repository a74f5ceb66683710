#include "PngLibspngReader.h"

#include <spng.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Errors.h"
#include "PaletteIndices.h"
#include "PngColourTypes.h"
#include "PngIccp.h"
#include "PngLimits.h"
#include "common/Exif.h"

namespace zandrel {

namespace {

struct SpngContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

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

DecodeLayout ChooseLayout(const PngColourTypeInfo& colourType, int bitDepth, bool hasTrns) {
    // Only grey and RGB gain alpha from a colour key; a palette keeps it in its entries.
    const bool keyed = hasTrns && colourType.withKey8 != colourType.format8;
    const PixelFormat format = PngFrameFormat(colourType, bitDepth, keyed);
    switch (format) {
        case PixelFormat::Gray8:
            return {format, SPNG_FMT_G8, 0};  // low depths widened to 8 bits
        case PixelFormat::GrayAlpha8:
            return {format, keyed ? SPNG_FMT_GA8 : SPNG_FMT_PNG, keyed ? SPNG_DECODE_TRNS : 0};
        case PixelFormat::GrayAlpha16:
            return {format, keyed ? SPNG_FMT_GA16 : SPNG_FMT_PNG, keyed ? SPNG_DECODE_TRNS : 0};
        case PixelFormat::Rgba8:
            return {format, keyed ? SPNG_FMT_RGBA8 : SPNG_FMT_PNG, keyed ? SPNG_DECODE_TRNS : 0};
        case PixelFormat::Rgba16:
            return {format, keyed ? SPNG_FMT_RGBA16 : SPNG_FMT_PNG, keyed ? SPNG_DECODE_TRNS : 0};
        default:
            return {format, SPNG_FMT_PNG, 0};
    }
}

SpngContext OpenForDecoding(ByteView bytes) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) throw EInvalidGraphic("PNG: libspng could not start a decoder");
    const FrameLimits& limits = CurrentFrameLimits();
    CheckRead(spng_set_image_limits(ctx.get(), limits.maxSide, limits.maxSide));
    CheckRead(spng_set_chunk_limits(ctx.get(), kPngMaxChunkBytes, kPngMaxChunkCacheBytes));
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

const PngColourTypeInfo& ColourTypeOf(const spng_ihdr& ihdr) {
    const PngColourTypeInfo* info = FindPngColourType(ihdr.color_type);
    if (!info) throw EInvalidGraphic("PNG: colour type " + std::to_string(ihdr.color_type));
    return *info;
}

void CheckImageDataCanHoldPicture(const PngChunkIndex& index, const spng_ihdr& ihdr) {
    const std::uint64_t sampleBytes =
        (std::uint64_t(ihdr.width) * ihdr.height * ColourTypeOf(ihdr).channels * ihdr.bit_depth +
         7) /
        8;
    RefuseImageDataTooShort(index.ImageDataBytes(), sampleBytes);
}

// Reads the chunks after the image data up to IEND, so that a file cut after its last IDAT
// is refused, then takes the orientation from an eXIf chunk wherever it stood. spng stops at
// the type of IEND without reading its CRC, so a cut inside that CRC is looked for here.
void ReadTrailingChunks(spng_ctx* ctx, const PngChunkIndex& index, Frame& frame) {
    CheckRead(spng_decode_chunks(ctx));
    if (!index.ReachesIend()) throw EInvalidGraphic("PNG: file ends before a whole IEND chunk");
    spng_exif exif{};
    if (spng_get_exif(ctx, &exif) == SPNG_OK && exif.data)
        frame.orientation = ExifOrientation(
            ByteView(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length));
}

}  // namespace

Frame DecodePngWithLibspng(ByteView bytes, const PngChunkIndex& index) {
    SpngContext ctx = OpenForDecoding(bytes);
    spng_ihdr ihdr{};
    CheckRead(spng_get_ihdr(ctx.get(), &ihdr));
    CheckFrameSize(ihdr.width, ihdr.height);
    CheckImageDataCanHoldPicture(index, ihdr);
    spng_trns trns{};
    const bool hasTrns = spng_get_trns(ctx.get(), &trns) == SPNG_OK;
    const DecodeLayout layout = ChooseLayout(ColourTypeOf(ihdr), ihdr.bit_depth, hasTrns);
    Frame frame = MakeFrame(ihdr.width, ihdr.height, layout.format);
    // Read by our own rule, which both decoders share: libspng ignores a damaged profile too,
    // but under bounds of its own.
    if (index.Iccp()) frame.iccProfile = InflateIccpChunk(*index.Iccp());
    if (layout.format == PixelFormat::Indexed)
        DecodeIndexed(ctx.get(), ihdr, layout, frame);
    else
        DecodeInto(ctx.get(), frame.pixels.data(), frame.pixels.size(), layout);
    ReadTrailingChunks(ctx.get(), index, frame);
    return frame;
}

}  // namespace zandrel
