#include "PngWriter.h"

#include <algorithm>

#include "Errors.h"
#include "PngChunks.h"
#include "PngIccp.h"
#include "common/ZlibPieces.h"

namespace zandrel {

namespace {

constexpr std::size_t kMaxIdatBytes = std::size_t(1) << 20;
// The size of the parts a large picture is compressed in, fixed so that the file does not
// depend on the machine. Measured on a filtered 9-megapixel photo (27 MB, callgrind): each part
// costs about 0.12 M instructions beyond its own 27 M (0.45% at this size; finding where each part
// ends costs 9% whatever their number), and the file's size moves by under 0.05% from one part
// to 211. The 58 parts of a 10-megapixel photo keep 16 threads busy to the end.
constexpr std::size_t kPartBytes = std::size_t(512) << 10;

void AppendHeader(Bytes& out, const PngHeader& header) {
    std::uint8_t ihdr[13] = {};
    PutBigEndian32(ihdr, header.width);
    PutBigEndian32(ihdr + 4, header.height);
    // Bit depth, colour type, then deflate compression, adaptive filtering, no interlace.
    ihdr[8] = header.bitDepth, ihdr[9] = header.colourType;
    AppendPngChunk(out, "IHDR", ihdr);
}

void AppendPalette(Bytes& out, std::span<const PaletteEntry> palette) {
    if (palette.empty()) return;
    Bytes plte;
    for (const PaletteEntry& e : palette) plte.insert(plte.end(), {e.r, e.g, e.b});
    AppendPngChunk(out, "PLTE", plte);
    // tRNS lists alpha up to the last entry that is not opaque; later entries stay opaque.
    const auto last = std::find_if(palette.rbegin(), palette.rend(),
                                   [](const PaletteEntry& e) { return e.a != 255; });
    if (last == palette.rend()) return;
    Bytes trns;
    for (auto e = palette.begin(); e != last.base(); ++e) trns.push_back(e->a);
    AppendPngChunk(out, "tRNS", trns);
}

}  // namespace

Bytes WritePng(const PngHeader& header, std::span<const PaletteEntry> palette, ByteView iccProfile,
               FilteredRows filtered, WorkerPool& pool) {
    const ZlibStream stream =
        CompressInParts(ByteView(filtered.Data(), filtered.size), kPartBytes, pool);
    filtered = {};
    const Bytes iccp = iccProfile.empty() ? Bytes() : MakeIccpChunk(iccProfile);

    const std::size_t idatChunks = (stream.size + kMaxIdatBytes - 1) / kMaxIdatBytes;
    Bytes out;
    out.reserve(kPngSignatureBytes + 25 + iccp.size() + palette.size() * 4 + 3 * kPngChunkOverhead +
                stream.size + idatChunks * kPngChunkOverhead + kPngChunkOverhead);
    out.assign(kPngSignature, kPngSignature + kPngSignatureBytes);
    AppendHeader(out, header);
    if (!iccp.empty()) AppendPngChunk(out, "iCCP", iccp);
    AppendPalette(out, palette);
    for (std::size_t at = 0; at < stream.size; at += kMaxIdatBytes)
        AppendPngChunk(out, "IDAT",
                       ByteView(stream.data.get() + at, std::min(kMaxIdatBytes, stream.size - at)));
    AppendPngChunk(out, "IEND", {});
    return out;
}

}  // namespace zandrel
