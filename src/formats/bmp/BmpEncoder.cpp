#include "BmpEncoder.h"

#include <algorithm>
#include <limits>

#include "BmpHeader.h"
#include "BmpRows.h"
#include "Errors.h"
#include "common/LittleEndianWriter.h"

namespace zandrel {

namespace {

constexpr std::uint32_t kPixelsPerMetre96Dpi = 3780;
constexpr std::uint32_t kColourSpaceSrgb = 0x73524742;  // 'sRGB'
constexpr std::uint32_t kIntentImages = 4;              // LCS_GM_IMAGES

struct BmpLayout {
    int bitCount = 24;
    std::uint32_t headerSize = kBmpInfoHeaderSize;
    std::uint32_t compression = kBmpRgb;
    std::vector<PaletteEntry> palette;
};

// The smallest BMP index depth at or above the frame's own that holds every palette
// entry and every index the pixels use.
int IndexDepthFor(const Frame& frame, std::size_t entries) {
    int depth = frame.indexBits <= 1 ? 1 : frame.indexBits <= 4 ? 4 : 8;
    while (entries > (std::size_t(1) << depth)) {
        if (depth == 8) throw EWriteError();
        depth = depth == 1 ? 4 : 8;
    }
    return depth;
}

BmpLayout LayoutFor(const Frame& frame) {
    BmpLayout layout;
    switch (frame.format) {
        case PixelFormat::Indexed: {
            const std::uint8_t highest =
                frame.pixels.empty() ? 0
                                     : *std::max_element(frame.pixels.begin(), frame.pixels.end());
            layout.palette = frame.palette;
            if (highest >= layout.palette.size()) layout.palette.resize(std::size_t(highest) + 1);
            layout.bitCount = IndexDepthFor(frame, layout.palette.size());
            if (!frame.iccProfile.empty()) layout.headerSize = kBmpV5HeaderSize;
            return layout;
        }
        case PixelFormat::Rgb8:
            if (!frame.iccProfile.empty()) layout.headerSize = kBmpV5HeaderSize;
            return layout;
        case PixelFormat::Rgba8:
            layout.bitCount = 32;
            layout.headerSize = kBmpV5HeaderSize;
            layout.compression = kBmpBitfields;
            return layout;
        default:
            throw EWriteError();
    }
}

// profileOffset counts from the start of the info header, as a V5 header places its profile.
void WriteInfoHeader(LittleEndianWriter& out, const Frame& frame, const BmpLayout& layout,
                     std::uint32_t imageSize, std::uint32_t profileOffset) {
    out.U32(layout.headerSize);
    out.U32(frame.width);
    out.U32(frame.height);  // positive: rows stored bottom-up
    out.U16(1);             // planes
    out.U16(std::uint16_t(layout.bitCount));
    out.U32(layout.compression);
    out.U32(imageSize);
    out.U32(kPixelsPerMetre96Dpi);
    out.U32(kPixelsPerMetre96Dpi);
    out.U32(std::uint32_t(layout.palette.size()));
    out.U32(0);  // all colours important
    if (layout.headerSize == kBmpInfoHeaderSize) return;
    if (layout.compression == kBmpBitfields) {
        out.U32(0x00FF0000);
        out.U32(0x0000FF00);
        out.U32(0x000000FF);
        out.U32(0xFF000000);
    } else {
        out.Zeros(16);  // no channel masks without bit fields
    }
    const bool embedded = !frame.iccProfile.empty();
    out.U32(embedded ? kBmpProfileEmbedded : kColourSpaceSrgb);
    out.Zeros(36 + 12);  // end points, gamma: unused for sRGB and embedded profiles
    out.U32(kIntentImages);
    out.U32(embedded ? profileOffset : 0);
    out.U32(std::uint32_t(frame.iccProfile.size()));
    out.U32(0);  // reserved
}

void PackIndices(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, int bitCount) {
    if (bitCount == 8) {
        std::copy(in, in + width, out);
        return;
    }
    const int perByte = 8 / bitCount;
    for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - bitCount * (int(x % perByte) + 1);
        out[x / perByte] |= std::uint8_t(in[x] << shift);
    }
}

void PackRow(const Frame& frame, const std::uint8_t* in, std::uint8_t* out, int bitCount) {
    switch (frame.format) {
        case PixelFormat::Indexed:
            PackIndices(in, out, frame.width, bitCount);
            return;
        case PixelFormat::Rgb8:
            for (std::uint32_t x = 0; x < frame.width; ++x, in += 3, out += 3)
                out[0] = in[2], out[1] = in[1], out[2] = in[0];
            return;
        default:
            for (std::uint32_t x = 0; x < frame.width; ++x, in += 4, out += 4)
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    }
}

void CheckFrame(const Frame& frame) {
    if (frame.width == 0 || frame.height == 0 ||
        frame.width > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        frame.height > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        frame.pixels.size() != std::uint64_t(frame.RowBytes()) * frame.height)
        throw EWriteError();
}

}  // namespace

Bytes EncodeBmpFrame(const Frame& frame) {
    CheckFrame(frame);
    const BmpLayout layout = LayoutFor(frame);
    const std::uint64_t stride = BmpRowStride(frame.width, layout.bitCount);
    const std::uint64_t pixelOffset =
        kBmpFileHeaderSize + layout.headerSize + 4 * layout.palette.size();
    const std::uint64_t imageSize = stride * frame.height;
    const std::uint64_t fileSize = pixelOffset + imageSize + frame.iccProfile.size();
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) throw EWriteError();

    Bytes bytes;
    bytes.reserve(fileSize);
    LittleEndianWriter out(bytes);
    out.U8('B');
    out.U8('M');
    out.U32(std::uint32_t(fileSize));
    out.U32(0);  // reserved
    out.U32(std::uint32_t(pixelOffset));
    WriteInfoHeader(out, frame, layout, std::uint32_t(imageSize),
                    std::uint32_t(pixelOffset + imageSize - kBmpFileHeaderSize));
    for (const PaletteEntry& entry : layout.palette) {
        out.U8(entry.b);
        out.U8(entry.g);
        out.U8(entry.r);
        out.U8(0);
    }

    bytes.resize(fileSize);  // zeroed rows, padding included
    std::uint8_t* rows = bytes.data() + pixelOffset;
    for (std::uint32_t i = 0; i < frame.height; ++i)
        PackRow(frame, frame.Row(frame.height - 1 - i), rows + i * stride, layout.bitCount);
    std::copy(frame.iccProfile.begin(), frame.iccProfile.end(), rows + imageSize);
    return bytes;
}

}  // namespace zandrel
