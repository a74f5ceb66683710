#include "PngWriter.h"

#include <libdeflate.h>

#include <algorithm>

#include "Errors.h"
#include "PngIccp.h"
#include "ZlibPieces.h"

namespace zandrel {

namespace {

constexpr std::size_t kMaxIdatBytes = std::size_t(1) << 20;
// The size of the parts a large picture is compressed in, fixed so that the file does not
// depend on the machine. Measured on a filtered 9-megapixel photo (27 MB, callgrind): each part
// costs about 0.12 M instructions beyond its own 27 M (0.45% at this size; finding where each part
// ends costs 9% whatever their number), and the file's size moves by under 0.05% from one part
// to 211. The 58 parts of a 10-megapixel photo keep 16 threads busy to the end.
constexpr std::size_t kPartBytes = std::size_t(512) << 10;

void AppendBigEndian32(Bytes& out, std::uint32_t v) {
    const std::uint8_t bytes[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendChunk(Bytes& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    AppendBigEndian32(out, std::uint32_t(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    AppendBigEndian32(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

void AppendHeader(Bytes& out, const PngHeader& header) {
    Bytes ihdr;
    AppendBigEndian32(ihdr, header.width);
    AppendBigEndian32(ihdr, header.height);
    // Bit depth, colour type, deflate compression, adaptive filtering, no interlace.
    ihdr.insert(ihdr.end(), {header.bitDepth, header.colourType, 0, 0, 0});
    AppendChunk(out, "IHDR", ihdr.data(), ihdr.size());
}

void AppendPalette(Bytes& out, std::span<const PaletteEntry> palette) {
    if (palette.empty()) return;
    Bytes plte;
    for (const PaletteEntry& e : palette) plte.insert(plte.end(), {e.r, e.g, e.b});
    AppendChunk(out, "PLTE", plte.data(), plte.size());
    // tRNS lists alpha up to the last entry that is not opaque; later entries stay opaque.
    const auto last = std::find_if(palette.rbegin(), palette.rend(),
                                   [](const PaletteEntry& e) { return e.a != 255; });
    if (last == palette.rend()) return;
    Bytes trns;
    for (auto e = palette.begin(); e != last.base(); ++e) trns.push_back(e->a);
    AppendChunk(out, "tRNS", trns.data(), trns.size());
}

}  // namespace

Bytes WritePng(const PngHeader& header, std::span<const PaletteEntry> palette, ByteView iccProfile,
               FilteredRows filtered, WorkerPool& pool) {
    const ZlibStream stream =
        CompressInParts(ByteView(filtered.Data(), filtered.size), kPartBytes, pool);
    filtered = {};
    const Bytes iccp = iccProfile.empty() ? Bytes() : MakeIccpChunk(iccProfile);

    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kChunkOverhead = 12;
    const std::size_t idatChunks = (stream.size + kMaxIdatBytes - 1) / kMaxIdatBytes;
    Bytes out;
    out.reserve(sizeof kSignature + 25 + iccp.size() + palette.size() * 4 + 3 * kChunkOverhead +
                stream.size + idatChunks * kChunkOverhead + kChunkOverhead);
    out.assign(kSignature, kSignature + sizeof kSignature);
    AppendHeader(out, header);
    if (!iccp.empty()) AppendChunk(out, "iCCP", iccp.data(), iccp.size());
    AppendPalette(out, palette);
    for (std::size_t at = 0; at < stream.size; at += kMaxIdatBytes)
        AppendChunk(out, "IDAT", stream.data.get() + at, std::min(kMaxIdatBytes, stream.size - at));
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace zandrel
