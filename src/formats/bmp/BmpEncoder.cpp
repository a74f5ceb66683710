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

void CheckShape(const Frame& frame) {
    if (frame.width == 0 || frame.height == 0 ||
        frame.width > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        frame.height > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        throw EWriteError();
}

void CheckFrame(const Frame& frame) {
    CheckShape(frame);
    if (frame.pixels.size() != std::uint64_t(frame.RowBytes()) * frame.height) throw EWriteError();
}

// Where a frame's parts lie in its file.
struct BmpFilePlan {
    BmpLayout layout;
    std::uint64_t stride = 0;
    std::uint64_t pixelOffset = 0;
    std::uint64_t imageSize = 0;
    std::uint64_t fileSize = 0;
};

BmpFilePlan PlanFile(const Frame& frame, BmpLayout layout) {
    BmpFilePlan plan;
    plan.stride = BmpRowStride(frame.width, layout.bitCount);
    plan.pixelOffset = kBmpFileHeaderSize + layout.headerSize + 4 * layout.palette.size();
    plan.imageSize = plan.stride * frame.height;
    plan.fileSize = plan.pixelOffset + plan.imageSize + frame.iccProfile.size();
    if (plan.fileSize > std::numeric_limits<std::uint32_t>::max()) throw EWriteError();
    plan.layout = std::move(layout);
    return plan;
}

// The file header, the info header and the palette: the bytes in front of the pixels.
Bytes HeadersOf(const Frame& frame, const BmpFilePlan& plan, std::uint64_t reserve) {
    const BmpLayout& layout = plan.layout;
    Bytes bytes;
    bytes.reserve(reserve);
    LittleEndianWriter out(bytes);
    out.U8('B');
    out.U8('M');
    out.U32(std::uint32_t(plan.fileSize));
    out.U32(0);  // reserved
    out.U32(std::uint32_t(plan.pixelOffset));
    WriteInfoHeader(out, frame, layout, std::uint32_t(plan.imageSize),
                    std::uint32_t(plan.pixelOffset + plan.imageSize - kBmpFileHeaderSize));
    for (const PaletteEntry& entry : layout.palette) {
        out.U8(entry.b);
        out.U8(entry.g);
        out.U8(entry.r);
        out.U8(0);
    }
    return bytes;
}

// Writes rows as they come: each strip's rows go, reversed, to their place near the end of the
// file, the profile after the last.
class BmpStripWriter final : public StripWriter {
public:
    BmpStripWriter(const Frame& shape, ByteSink& out)
        : shape_(ShapeOnly(shape)), plan_(PlanFile(shape_, LayoutFor(shape_))), out_(out) {
        out_.Append(HeadersOf(shape_, plan_, plan_.pixelOffset));
    }

    void WriteRows(const Frame& strip) override {
        if (strip.width != shape_.width || strip.format != shape_.format ||
            strip.height > shape_.height - rowsDone_)
            throw EWriteError();
        rows_.assign(plan_.stride * strip.height, 0);
        for (std::uint32_t i = 0; i < strip.height; ++i)
            PackRow(shape_, strip.Row(i), rows_.data() + (strip.height - 1 - i) * plan_.stride,
                    plan_.layout.bitCount);
        rowsDone_ += strip.height;
        out_.WriteAt(plan_.pixelOffset + (shape_.height - rowsDone_) * plan_.stride, rows_);
    }

    void Finish() override {
        if (rowsDone_ != shape_.height) throw EWriteError();
        if (!shape_.iccProfile.empty())
            out_.WriteAt(plan_.pixelOffset + plan_.imageSize, shape_.iccProfile);
    }

private:
    static Frame ShapeOnly(const Frame& shape) {
        Frame copy;
        copy.width = shape.width;
        copy.height = shape.height;
        copy.format = shape.format;
        copy.indexBits = shape.indexBits;
        copy.palette = shape.palette;
        copy.iccProfile = shape.iccProfile;
        return copy;
    }

    const Frame shape_;
    const BmpFilePlan plan_;
    ByteSink& out_;
    std::uint32_t rowsDone_ = 0;
    Bytes rows_;
};

}  // namespace

Bytes EncodeBmpFrame(const Frame& frame) {
    CheckFrame(frame);
    const BmpFilePlan plan = PlanFile(frame, LayoutFor(frame));
    Bytes bytes = HeadersOf(frame, plan, plan.fileSize);
    bytes.resize(plan.fileSize);  // zeroed rows, padding included
    std::uint8_t* rows = bytes.data() + plan.pixelOffset;
    for (std::uint32_t i = 0; i < frame.height; ++i)
        PackRow(frame, frame.Row(frame.height - 1 - i), rows + i * plan.stride,
                plan.layout.bitCount);
    std::copy(frame.iccProfile.begin(), frame.iccProfile.end(), rows + plan.imageSize);
    return bytes;
}

// The palette an Indexed frame is written with grows to the highest index its pixels use, unless
// it has every index already (grey made a palette): only then is it known before the pixels.
std::unique_ptr<StripWriter> WriteBmpStrips(const Frame& shape, ByteSink& out) {
    if (shape.format == PixelFormat::Indexed && shape.palette.size() < 256) return nullptr;
    CheckShape(shape);
    return std::make_unique<BmpStripWriter>(shape, out);
}

}  // namespace zandrel
