#include "PngEncoder.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "Errors.h"
#include "PaletteIndices.h"
#include "PngColourTypes.h"
#include "PngWriter.h"

namespace zandrel {

namespace {

// Rows of 16-bit samples are turned to PNG's big-endian order this many at a time.
constexpr std::uint32_t kSwapRows = 16;

PngHeader TrueColourHeader(const Frame& frame) {
    return {frame.width, frame.height, std::uint8_t(Is16Bit(frame.format) ? 16 : 8),
            PngColourTypeFor(frame.format)};
}

// Writes the whole picture through one PngWriter into the bytes of a file. The pieces are kept
// as they come and joined once at the end, so that the file's bytes take exactly their size:
// a file converted ahead waits in memory with nothing reserved beside it, and a buffer sized
// for the worst case would leave a hole in the heap the next picture's frame does not fit in.
class WholeFile {
public:
    WholeFile(const PngHeader& header, std::span<const PaletteEntry> palette, ByteView icc)
        : writer_(header, palette, icc, [this](ByteView piece) {
              pieces_.emplace_back(piece.begin(), piece.end());
              bytes_ += piece.size();
          }) {}

    PngWriter& Writer() { return writer_; }

    Bytes Finish() {
        writer_.Finish();
        Bytes out;
        out.reserve(bytes_);
        for (const Bytes& piece : pieces_) out.insert(out.end(), piece.begin(), piece.end());
        return out;
    }

private:
    std::vector<Bytes> pieces_;
    std::size_t bytes_ = 0;
    PngWriter writer_;
};

// Hands rows of true colour or grey to the writer, 16-bit samples turned big-endian on the way.
void AddTrueColourRows(PngWriter& writer, const Frame& frame) {
    const std::size_t rowBytes = frame.RowBytes();
    if (!Is16Bit(frame.format) || std::endian::native == std::endian::big) {
        writer.AddRows(frame.pixels.data(), rowBytes, frame.height);
        return;
    }
    std::vector<std::uint8_t> swapped(rowBytes * std::min(kSwapRows, frame.height));
    for (std::uint32_t y = 0; y < frame.height; y += kSwapRows) {
        const std::uint32_t count = std::min(kSwapRows, frame.height - y);
        const std::uint8_t* in = frame.Row(y);
        for (std::size_t i = 0; i < rowBytes * count; i += 2)
            swapped[i] = in[i + 1], swapped[i + 1] = in[i];
        writer.AddRows(swapped.data(), rowBytes, count);
    }
}

Bytes EncodeTrueColour(const Frame& frame) {
    WholeFile file(TrueColourHeader(frame), {}, frame.iccProfile);
    AddTrueColourRows(file.Writer(), frame);
    return file.Finish();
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
    WholeFile file(header, indexed.palette, frame.iccProfile);
    if (indexed.bits < 8) {
        const std::vector<std::uint8_t> packed = PackIndices(frame, indexed.bits);
        file.Writer().AddRows(packed.data(), packed.size() / frame.height, frame.height);
    } else {
        file.Writer().AddRows(frame.pixels.data(), frame.RowBytes(), frame.height);
    }
    return file.Finish();
}

void CheckEncodable(const Frame& frame) {
    if (frame.width == 0 || frame.height == 0 ||
        frame.pixels.size() != frame.RowBytes() * frame.height)
        throw EWriteError();
}

// Rows written as the strips come. Only an Indexed frame with every palette entry has the
// header and palette of the whole-frame encoder before its pixels are seen: 8 bits, unpacked.
class PngStripWriter final : public StripWriter {
public:
    PngStripWriter(const Frame& shape, ByteSink& out)
        : indexed_(shape.format == PixelFormat::Indexed),
          writer_(indexed_ ? PngHeader{shape.width, shape.height, 8, kPngIndexed}
                           : TrueColourHeader(shape),
                  shape.palette, shape.iccProfile, [&out](ByteView piece) { out.Append(piece); }) {}

    void WriteRows(const Frame& strip) override {
        if (indexed_)
            writer_.AddRows(strip.pixels.data(), strip.RowBytes(), strip.height);
        else
            AddTrueColourRows(writer_, strip);
    }

    void Finish() override { writer_.Finish(); }

private:
    bool indexed_;
    PngWriter writer_;
};

}  // namespace

std::unique_ptr<StripWriter> WritePngStrips(const Frame& shape, ByteSink& out) {
    if (shape.width == 0 || shape.height == 0) throw EWriteError();
    if (shape.format == PixelFormat::Indexed && shape.palette.size() != 256) return nullptr;
    return std::make_unique<PngStripWriter>(shape, out);
}

Bytes EncodePng(const Frame& frame) {
    CheckEncodable(frame);
    return frame.format == PixelFormat::Indexed ? EncodeIndexed(frame) : EncodeTrueColour(frame);
}

// The writer filters each part into a buffer of its own, so the frame is only read; it is
// released when the file is written.
Bytes EncodePngReusingFrame(Frame&& frame) {
    const Frame taken = std::move(frame);
    return EncodePng(taken);
}

}  // namespace zandrel
