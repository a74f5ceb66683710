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
    CheckFrameSize(header.width, header.height);
    const bool rle = header.compression == kBmpRle8 || header.compression == kBmpRle4;
    Frame frame = rle ? ExpandRle(bytes, header) : UnpackBmpRows(bytes, header);
    if (frame.format == PixelFormat::Indexed) PadPaletteToIndices(frame);
    frame.iccProfile.assign(header.iccProfile.begin(), header.iccProfile.end());
    return frame;
}

// Uncompressed rows, unpacked a strip at a time, each straight from its place in the file. An
// indexed picture's palette is the file's: the whole-frame decoder grows it to the highest index
// the pixels use, which reads the indices beyond it as opaque black, as converting the strips
// to colour reads them.
class BmpStripReader final : public StripReader {
public:
    BmpStripReader(ByteView file, const BmpHeader& header)
        : file_(file), header_(header), unpacker_(BmpRowUnpackerFor(header)) {
        shape_.width = header.width;
        shape_.height = header.height;
        shape_.format = unpacker_.format;
        if (shape_.format == PixelFormat::Indexed) {
            shape_.indexBits = header.bitCount;
            shape_.palette = header.palette;
        }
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

// Run-length coded rows, stored from the bottom up, read from the top down: a first walk over
// the stream, which refuses a damaged one as the whole-frame decoder does, notes where each row
// begins (every row, or every few rows of a very tall picture) and the highest index, without
// keeping pixels; each strip is then expanded from the mark at or below its bottom row up to its
// top row. The stream is walked twice, the picture never held.
class BmpRleStripReader final : public StripReader {
public:
    BmpRleStripReader(ByteView file, const BmpHeader& header)
        : stream_(file.subspan(header.pixelOffset)),
          offset_(header.pixelOffset),
          bitCount_(header.bitCount),
          survey_(SurveyBmpRle(stream_, header.bitCount, header.width, header.height)) {
        shape_.width = header.width;
        shape_.height = header.height;
        shape_.format = PixelFormat::Indexed;
        shape_.indexBits = header.bitCount;
        shape_.palette = header.palette;
        if (survey_.highestIndex >= shape_.palette.size())
            shape_.palette.resize(std::size_t(survey_.highestIndex) + 1);
        shape_.iccProfile.assign(header.iccProfile.begin(), header.iccProfile.end());
    }

    void ReadRows(Frame& strip) override {
        std::fill(strip.pixels.begin(), strip.pixels.end(), 0);
        const std::uint32_t bottom = shape_.height - rowsDone_ - strip.height;
        ExpandBmpRleRows(stream_, bitCount_, shape_.height, survey_.MarkBelow(bottom), rowsDone_,
                         strip);
        rowsDone_ += strip.height;
    }

    // The rows read so far are the last in the stream.
    std::pair<std::size_t, std::size_t> PassedBytes() const override {
        if (rowsDone_ == 0) return {0, 0};
        const std::size_t from =
            rowsDone_ == shape_.height ? 0 : survey_.MarkBelow(shape_.height - rowsDone_).offset;
        return {offset_ + from, offset_ + survey_.end};
    }

private:
    ByteView stream_;
    std::size_t offset_;
    int bitCount_;
    BmpRleSurvey survey_;
    std::uint32_t rowsDone_ = 0;
};

std::unique_ptr<StripReader> ReadBmpStrips(ByteView bytes) {
    try {
        const BmpHeader header = ReadBmpHeader(bytes);
        if (header.compression == kBmpRle8 || header.compression == kBmpRle4)
            return std::make_unique<BmpRleStripReader>(bytes, header);
        CheckBmpRowsPresent(bytes, header);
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
        return DeclaredFrame{.width = header.width,
                             .height = header.height,
                             .bytesPerPixel = bytesPerPixel,
                             .readsInStrips = true};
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
