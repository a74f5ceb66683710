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

// Uncompressed true-colour rows, unpacked a strip at a time. Indexed files are decoded whole: the
// palette they decode with grows to the highest index the pixels use.
class BmpStripReader final : public StripReader {
public:
    BmpStripReader(ByteView file, const BmpHeader& header)
        : file_(file), header_(header), unpacker_(BmpRowUnpackerFor(header)) {
        shape_.width = header.width;
        shape_.height = header.height;
        shape_.format = unpacker_.format;
        shape_.iccProfile.assign(header.iccProfile.begin(), header.iccProfile.end());
    }

    void ReadRows(Frame& strip) override {
        for (std::uint32_t i = 0; i < strip.height; ++i)
            unpacker_.unpack(BmpStoredRow(file_, header_, rowsDone_ + i), strip.Row(i));
        rowsDone_ += strip.height;
    }

    std::pair<std::size_t, std::size_t> PassedBytes() const override {
        const std::uint64_t stride = BmpRowStride(header_.width, header_.bitCount);
        const std::size_t start = header_.pixelOffset;
        if (header_.topDown) return {start, start + rowsDone_ * stride};
        return {start + (header_.height - rowsDone_) * stride, start + header_.height * stride};
    }

private:
    ByteView file_;
    BmpHeader header_;
    BmpRowUnpacker unpacker_;
    std::uint32_t rowsDone_ = 0;
};

std::unique_ptr<StripReader> ReadBmpStrips(ByteView bytes) {
    try {
        const BmpHeader header = ReadBmpHeader(bytes);
        if (header.compression == kBmpRle8 || header.compression == kBmpRle4 ||
            header.bitCount <= 8)
            return nullptr;
        CheckBmpRowsPresent(bytes, header);
        CheckFrameSides(header.width, header.height);
        return std::make_unique<BmpStripReader>(bytes, header);
    } catch (const EInvalidGraphic&) {
        return nullptr;
    }
}

constexpr PixelFormat kStored[] = {PixelFormat::Indexed, PixelFormat::Rgb8, PixelFormat::Rgba8};

constexpr std::u16string_view kWritten[] = {u".bmp"};

std::optional<DeclaredFrame> DeclareBmpFrame(ByteView bytes) {
    try {
        const BmpHeader header = ReadBmpHeader(bytes);
        const int bytesPerPixel = header.bitCount <= 8 ? 1 : header.bitCount == 24 ? 3 : 4;
        const bool rle = header.compression == kBmpRle8 || header.compression == kBmpRle4;
        return DeclaredFrame{.width = header.width,
                             .height = header.height,
                             .bytesPerPixel = bytesPerPixel,
                             .readsInStrips = !rle && header.bitCount > 8};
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
    .readStrips = ReadBmpStrips,
    .writeStrips = WriteBmpStrips,
};

}  // namespace zandrel
