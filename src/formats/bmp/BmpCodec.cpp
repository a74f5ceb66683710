#include "BmpCodec.h"

#include <algorithm>

#include "BmpEncoder.h"
#include "BmpHeader.h"
#include "BmpRle.h"
#include "BmpRows.h"
#include "Errors.h"

namespace zandrel {

namespace {

bool ProbeBmp(ByteView bytes) {
    return bytes.size() >= 18 && bytes[0] == 'B' && bytes[1] == 'M';
}

Frame ExpandRle(ByteView file, const BmpHeader& header) {
    CheckBmpRle(file.subspan(header.pixelOffset), header.bitCount, header.width, header.height);
    Frame frame = MakeFrame(header.width, header.height, PixelFormat::Indexed);
    frame.indexBits = header.bitCount;
    frame.palette = header.palette;
    ExpandBmpRle(file.subspan(header.pixelOffset), header.bitCount, frame);
    return frame;
}

// Indices beyond the file's colour table read as opaque black.
void PadPaletteToIndices(Frame& frame) {
    if (frame.pixels.empty()) return;
    const std::uint8_t highest = *std::max_element(frame.pixels.begin(), frame.pixels.end());
    if (highest >= frame.palette.size()) frame.palette.resize(std::size_t(highest) + 1);
}

Frame DecodeBmp(ByteView bytes) {
    const BmpHeader header = ReadBmpHeader(bytes);
    const bool rle = header.compression == kBmpRle8 || header.compression == kBmpRle4;
    Frame frame = rle ? ExpandRle(bytes, header) : UnpackBmpRows(bytes, header);
    if (frame.format == PixelFormat::Indexed) PadPaletteToIndices(frame);
    frame.iccProfile.assign(header.iccProfile.begin(), header.iccProfile.end());
    return frame;
}

constexpr PixelFormat kStored[] = {PixelFormat::Indexed, PixelFormat::Rgb8, PixelFormat::Rgba8};

constexpr std::u16string_view kWritten[] = {u".bmp"};

std::optional<DeclaredFrame> DeclareBmpFrame(ByteView bytes) {
    try {
        const BmpHeader header = ReadBmpHeader(bytes);
        const int bytesPerPixel = header.bitCount <= 8 ? 1 : header.bitCount == 24 ? 3 : 4;
        return DeclaredFrame{header.width, header.height, bytesPerPixel};
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

}  // namespace

const Codec kBmpCodec = {
    .container = Container::Bmp,
    .format = wifBmp,
    .probe = ProbeBmp,
    .decode = DecodeBmp,
    .writtenExtensions = kWritten,
    .storedFormats = kStored,
    .encode = EncodeBmpFrame,
    .storesIccProfile = true,
    .storesPixelsUncompressed = true,
    .declareFrame = DeclareBmpFrame,
};

}  // namespace zandrel
