#include "PngEncoder.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "Errors.h"
#include "PaletteIndices.h"
#include "PngColourTypes.h"
#include "PngFilter.h"
#include "PngWriter.h"

namespace zandrel {

namespace {

// A row of 16-bit samples in PNG's big-endian order.
const std::uint8_t* BigEndianRow(const std::uint8_t* row, std::size_t bytes, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::big) return row;
    for (std::size_t i = 0; i < bytes; i += 2) out[i] = row[i + 1], out[i + 1] = row[i];
    return out;
}

PngHeader TrueColourHeader(const Frame& frame) {
    return {frame.width, frame.height, std::uint8_t(Is16Bit(frame.format) ? 16 : 8),
            PngColourTypeFor(frame.format)};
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

// The palette and sample depth a PNG stores for an Indexed frame: the palette padded to cover
// every index, and the frame's index depth raised as far as that palette needs. Throws
// EWriteError when the frame needs more than 256 entries.
struct IndexedLayout {
    int bits;
    std::vector<PaletteEntry> palette;
};

IndexedLayout LayoutForPng(const Frame& frame) {
    IndexedLayout layout{0, frame.palette};
    const std::size_t needed = std::max<std::size_t>(1, std::size_t(MaxIndex(frame)) + 1);
    if (layout.palette.size() < needed) layout.palette.resize(needed, PaletteEntry{0, 0, 0, 255});
    if (layout.palette.size() > 256) throw EWriteError();
    layout.bits = PackedDepthFor(std::max(frame.indexBits, BitsToHold(layout.palette.size())));
    return layout;
}

// Palette indices are stored unfiltered: filters predict sample values, which indices are not.
Bytes EncodeIndexed(const Frame& frame) {
    const IndexedLayout indexed = LayoutForPng(frame);
    const PngHeader header{frame.width, frame.height, std::uint8_t(indexed.bits), kPngIndexed};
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

}  // namespace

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

}  // namespace zandrel
