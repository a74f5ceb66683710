#include "PngFastDecoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DecodeNotes.h"
#include "Errors.h"
#include "PaletteIndices.h"
#include "PngChunks.h"
#include "PngColourTypes.h"
#include "PngFilter.h"
#include "PngIccp.h"
#include "PngLibspngReader.h"
#include "common/Exif.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

// The largest eXIf chunk taken, the bound the general decoder puts on any ancillary chunk.
constexpr std::size_t kMaxExifBytes = std::size_t(16) << 20;

// Notes why the file is left to libspng, which then decides on it; returns nothing to say so.
std::nullopt_t HandOver(std::string_view why) {
    NoteDecode("PNG: fast reader handed the file to libspng: " + std::string(why));
    return std::nullopt;
}

struct PngImageHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    const PngColourTypeInfo* colourType = nullptr;
};

// What the chunk walk keeps: the header, the ancillary data the frame needs, where each
// piece of image data lies in the input, and where the chunks before and after it end.
struct TakenChunks {
    PngImageHeader header;
    std::optional<ByteView> plte, trns, exif, iccp;
    std::vector<ByteView> idat;
    // Whether an ancillary chunk the frame does not need was passed over.
    bool skippedAncillary = false;
    std::size_t imageDataStart = 0, imageDataEnd = 0, end = 0;
};

// A 13-byte IHDR of a non-interlaced image with a valid colour type and depth.
std::optional<PngImageHeader> ReadHeader(ByteView data) {
    if (data.size() != 13) return std::nullopt;
    const PngImageHeader header{ReadBigEndian32(&data[0]), ReadBigEndian32(&data[4]), data[8],
                                FindPngColourType(data[9])};
    const bool sizeValid = header.width != 0 && header.width <= kPngMaxChunkLength &&
                           header.height != 0 && header.height <= kPngMaxChunkLength;
    const bool methodsValid = data[10] == 0 && data[11] == 0 && data[12] == 0;
    if (!sizeValid || !methodsValid || !header.colourType ||
        !PngDepthAllowed(*header.colourType, header.bitDepth))
        return std::nullopt;
    return header;
}

bool IsExifBlock(ByteView data) {
    return data.size() >= 4 && data.size() <= kMaxExifBytes &&
           (std::memcmp(data.data(), "II*\0", 4) == 0 || std::memcmp(data.data(), "MM\0*", 4) == 0);
}

// A chunk type for a note, with any byte that is no letter shown as '?'.
std::string Printable(std::string_view type) {
    std::string text(type);
    for (char& c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
    return text;
}

enum class Stage { BeforeImageData, InImageData, AfterImageData };

// Ancillary chunk types begin with a lower-case letter; every letter is ASCII.
bool IsAncillary(std::string_view type) {
    for (int i = 0; i < 4; ++i)
        if (!std::isalpha(static_cast<unsigned char>(type[i]))) return false;
    return std::islower(static_cast<unsigned char>(type[0]));
}

// Takes one chunk into `chunks`; false when the chunk is of a type, place or form not taken.
// Ancillary chunks the frame does not need are passed over.
bool TakeChunk(const PngChunk& chunk, Stage& stage, TakenChunks& chunks) {
    const bool before = stage == Stage::BeforeImageData;
    const ByteView data = chunk.data;
    if (chunk.Is("IDAT")) {
        if (stage == Stage::AfterImageData) return false;
        if (before) chunks.imageDataStart = chunk.offset;
        stage = Stage::InImageData;
        chunks.idat.push_back(data);
        chunks.imageDataEnd = chunk.End();
        return true;
    }
    if (stage == Stage::InImageData) stage = Stage::AfterImageData;
    if (chunk.Is("PLTE")) {
        if (!before || chunks.plte || chunks.trns || data.empty() || data.size() % 3 != 0 ||
            data.size() > 256 * 3)
            return false;
        chunks.plte = data;
        return true;
    }
    if (chunk.Is("tRNS")) {
        if (!before || chunks.trns) return false;
        chunks.trns = data;
        return true;
    }
    // The first profile in front of the image data is the one read, as the general decoder
    // does; a damaged one is ignored later, not refused.
    if (chunk.Is("iCCP")) {
        if (!before) return false;
        if (!chunks.iccp) chunks.iccp = data;
        return true;
    }
    if (chunk.Is("eXIf")) {
        if (!before || chunks.exif || !IsExifBlock(data)) return false;
        chunks.exif = data;
        return true;
    }
    if (!IsAncillary(chunk.type)) return false;
    chunks.skippedAncillary = true;
    return true;
}

// Walks the chunks from IHDR to IEND, checking each CRC. Anything after IEND is not read.
std::optional<TakenChunks> WalkChunks(ByteView bytes) {
    if (!StartsWith(bytes, kPngSignature)) return HandOver("no signature");
    TakenChunks chunks;
    Stage stage = Stage::BeforeImageData;
    PngChunkWalk walk(bytes);
    for (;;) {
        const std::size_t at = walk.Offset();
        const std::optional<PngChunk> chunk = walk.Next();
        if (!chunk && walk.Remaining() < kPngChunkOverhead)
            return HandOver("file ends before IEND");
        if (!chunk) return HandOver("chunk at " + std::to_string(at) + " reaches past the end");
        if (!chunk->CrcMatches()) return HandOver("CRC mismatch in " + Printable(chunk->type));
        if (at == kPngSignatureBytes) {
            if (!chunk->Is("IHDR")) return HandOver("first chunk not IHDR");
            const std::optional<PngImageHeader> header = ReadHeader(chunk->data);
            if (!header) return HandOver("interlaced, or a header not taken");
            chunks.header = *header;
            continue;
        }
        if (chunk->Is("IEND")) {
            if (!chunk->data.empty() || chunks.idat.empty()) return HandOver("IEND not taken");
            chunks.end = chunk->End();
            return chunks;
        }
        if (!TakeChunk(*chunk, stage, chunks))
            return HandOver("chunk " + Printable(chunk->type) + " of a kind or place not taken");
    }
}

// Whether the palette and transparency chunks fit the colour type in the ways taken here.
bool AncillaryFits(const TakenChunks& chunks) {
    const PngImageHeader& h = chunks.header;
    const int maxSample = (1 << h.bitDepth) - 1;
    switch (h.colourType->type) {
        case kPngIndexed:
            return chunks.plte && chunks.plte->size() / 3 <= std::size_t(1) << h.bitDepth &&
                   (!chunks.trns ||
                    (!chunks.trns->empty() && chunks.trns->size() <= chunks.plte->size() / 3));
        case kPngGray:
            // Low-depth grey with a transparent value is left to the general decoder.
            return !chunks.plte &&
                   (!chunks.trns || (chunks.trns->size() == 2 && h.bitDepth >= 8 &&
                                     ReadBigEndian16(chunks.trns->data()) <= maxSample));
        case kPngRgb:
            if (chunks.plte) return false;  // a suggested palette is left to the general decoder
            if (!chunks.trns) return true;
            if (chunks.trns->size() != 6) return false;
            for (int i = 0; i < 3; ++i)
                if (ReadBigEndian16(chunks.trns->data() + 2 * i) > maxSample) return false;
            return true;
        case kPngGrayAlpha:
            return !chunks.plte && !chunks.trns;
        case kPngRgba:
            return !chunks.plte && !chunks.trns;
    }
    return false;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates the image data into exactly `size` bytes; false unless the zlib stream, its
// checksum included, ends exactly at the end of both the data and the output.
bool Inflate(const std::vector<ByteView>& idat, std::uint8_t* out, std::size_t size) {
    std::vector<std::uint8_t> joined;
    ByteView stream = idat.front();
    if (idat.size() > 1) {
        std::size_t total = 0;
        for (ByteView part : idat) total += part.size();
        joined.reserve(total);
        for (ByteView part : idat) joined.insert(joined.end(), part.begin(), part.end());
        stream = joined;
    }
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    std::size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.get(), stream.data(), stream.size(), out, size, &consumed, &produced);
    return result == LIBDEFLATE_SUCCESS && consumed == stream.size() && produced == size;
}

// The inflated image: each row its filter type byte and then the filtered bytes.
struct Scanlines {
    std::uint8_t* data;
    std::uint32_t height;
    std::size_t rowBytes;
    int bytesPerPixel;
};

// Unfilters every row in place, handing each to `take(y, row)` as soon as it is rebuilt;
// `take` returns where the row now lies, which the next row is predicted from. False on an
// unknown filter type.
template <typename TakeRow>
bool UnfilterRows(const Scanlines& rows, TakeRow take) {
    const std::vector<std::uint8_t> zeros(rows.rowBytes);
    const std::uint8_t* prior = zeros.data();
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        std::uint8_t* line = rows.data + std::size_t(y) * (rows.rowBytes + 1);
        if (line[0] > std::uint8_t(PngFilter::Paeth)) return false;
        UndoPngFilter(PngFilter(line[0]), line + 1, prior, rows.rowBytes, rows.bytesPerPixel,
                      line + 1);
        prior = take(y, line + 1);
    }
    return true;
}

// PNG's big-endian 16-bit samples in the frame's native order.
void ToNativeOrder16(std::uint8_t* row, std::size_t bytes) {
    if constexpr (std::endian::native == std::endian::big) return;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
}

// Samples stored as the frame holds them (8-bit, or 16-bit once byte-swapped): the image is
// inflated into the frame's own buffer and each rebuilt row moves down to its final place,
// which never overlaps a row still to be rebuilt.
bool DecodeInPlace(const TakenChunks& chunks, const Scanlines& layout, Frame& frame) {
    const std::size_t size = (layout.rowBytes + 1) * layout.height;
    frame.pixels.resize(size);
    if (!Inflate(chunks.idat, frame.pixels.data(), size)) return false;
    const bool deep = chunks.header.bitDepth == 16;
    const Scanlines rows{frame.pixels.data(), layout.height, layout.rowBytes, layout.bytesPerPixel};
    std::vector<std::uint8_t> previous(deep ? layout.rowBytes : 0);
    const bool unfiltered = UnfilterRows(rows, [&](std::uint32_t y, std::uint8_t* row) {
        std::uint8_t* target = frame.Row(y);
        std::memmove(target, row, layout.rowBytes);
        if (!deep) return static_cast<const std::uint8_t*>(target);
        // The next row is predicted from the bytes as stored, before the swap.
        std::memcpy(previous.data(), target, layout.rowBytes);
        ToNativeOrder16(target, layout.rowBytes);
        return static_cast<const std::uint8_t*>(previous.data());
    });
    frame.pixels.resize(frame.RowBytes() * frame.height);
    return unfiltered;
}

// Grey or RGB samples with a transparent colour: each pixel gains an alpha sample, zero
// where all its samples equal the tRNS ones.
template <typename Sample>
void AddTrnsAlpha(const std::uint8_t* row, const std::uint16_t* key, int channels,
                  std::uint32_t width, Sample* out) {
    constexpr int kBytes = sizeof(Sample);
    constexpr Sample kOpaque = Sample(~Sample(0));
    for (std::uint32_t x = 0; x < width; ++x) {
        bool matches = true;
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* p = row + (std::size_t(x) * channels + c) * kBytes;
            const Sample value = kBytes == 2 ? Sample(p[0] << 8 | p[1]) : Sample(p[0]);
            out[c] = value;
            matches &= value == key[c];
        }
        out[channels] = matches ? Sample(0) : kOpaque;
        out += channels + 1;
    }
}

// Samples of 1, 2 or 4 bits, one to a byte, each multiplied by `scale`.
void UnpackLowDepthRow(const std::uint8_t* row, int bits, std::uint32_t width, int scale,
                       std::uint8_t* out) {
    const int perByte = 8 / bits;
    const std::uint8_t mask = std::uint8_t((1 << bits) - 1);
    for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - bits * (int(x % perByte) + 1);
        out[x] = std::uint8_t(((row[x / perByte] >> shift) & mask) * scale);
    }
}

// Every other layout goes through a separate inflated buffer, each row converted on the way.
bool DecodeConverting(const TakenChunks& chunks, const Scanlines& layout, Frame& frame) {
    const std::size_t size = (layout.rowBytes + 1) * layout.height;
    const auto inflated = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (!Inflate(chunks.idat, inflated.get(), size)) return false;
    frame.pixels.resize(frame.RowBytes() * frame.height);
    const Scanlines rows{inflated.get(), layout.height, layout.rowBytes, layout.bytesPerPixel};
    const PngImageHeader& h = chunks.header;
    std::uint16_t key[3] = {};
    if (chunks.trns && h.colourType->type != kPngIndexed)  // grey or RGB: 2 or 6 bytes
        for (std::size_t i = 0; i < chunks.trns->size() / 2; ++i)
            key[i] = ReadBigEndian16(chunks.trns->data() + 2 * i);
    const int channels = h.colourType->channels;
    return UnfilterRows(rows, [&](std::uint32_t y, std::uint8_t* row) {
        std::uint8_t* out = frame.Row(y);
        if (h.colourType->type == kPngIndexed)
            UnpackLowDepthRow(row, h.bitDepth, h.width, 1, out);
        else if (!chunks.trns)  // grey, scaled so that the largest sample becomes 255
            UnpackLowDepthRow(row, h.bitDepth, h.width, 255 / ((1 << h.bitDepth) - 1), out);
        else if (h.bitDepth == 16)
            AddTrnsAlpha(row, key, channels, h.width, reinterpret_cast<std::uint16_t*>(out));
        else
            AddTrnsAlpha(row, key, channels, h.width, out);
        return static_cast<const std::uint8_t*>(row);
    });
}

// The file with its picture shrunk to one pixel: the same chunks before and after the image
// data, with a header that says 1 x 1 and image data that holds one blank row.
Bytes OnePixelStandIn(ByteView bytes, const TakenChunks& chunks, std::size_t rowBytes) {
    constexpr std::size_t kHeaderData = kPngSignatureBytes + 8, kHeaderEnd = kHeaderData + 17;
    Bytes standIn(bytes.begin(), bytes.begin() + kPngSignatureBytes);
    std::uint8_t header[13];
    std::copy(bytes.begin() + kHeaderData, bytes.begin() + kHeaderData + 13, header);
    PutBigEndian32(header, 1);
    PutBigEndian32(header + 4, 1);
    AppendPngChunk(standIn, "IHDR", header);
    standIn.insert(standIn.end(), bytes.begin() + kHeaderEnd,
                   bytes.begin() + chunks.imageDataStart);
    // A zlib stream of one stored block: the filter type byte and the row, all zeros.
    const std::uint8_t n = std::uint8_t(1 + rowBytes);
    Bytes stream{0x78, 0x01, 0x01, n, 0, std::uint8_t(~n), 0xff};
    stream.resize(stream.size() + n + 4);
    PutBigEndian32(&stream[stream.size() - 4], std::uint32_t(n) << 16 | 1);  // Adler-32 of zeros
    AppendPngChunk(standIn, "IDAT", stream);
    standIn.insert(standIn.end(), bytes.begin() + chunks.imageDataEnd, bytes.begin() + chunks.end);
    return standIn;
}

// Whether libspng, which decides on every file the fast path declines, takes the ancillary
// chunks passed over here: it reads them, with all its rules on their content, place and
// number, in a one-pixel stand-in for the file, so a file it would refuse is refused alike.
bool LibspngTakesTheAncillaryChunks(ByteView bytes, const TakenChunks& chunks) {
    const std::size_t bitsPerPixel =
        std::size_t(chunks.header.colourType->channels) * chunks.header.bitDepth;
    try {
        DecodePngWithLibspng(OnePixelStandIn(bytes, chunks, (bitsPerPixel + 7) / 8));
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

}  // namespace

void RefuseImageDataTooShort(std::uint64_t imageDataBytes, std::uint64_t pictureBytes) {
    constexpr std::uint64_t kMaxDeflateRatio = 1032;
    if (imageDataBytes < pictureBytes / kMaxDeflateRatio)
        throw EInvalidGraphic("PNG: " + std::to_string(imageDataBytes) +
                              " bytes of image data cannot hold " + std::to_string(pictureBytes) +
                              " bytes of rows");
}

std::optional<Frame> DecodePngFast(ByteView bytes) {
    std::optional<TakenChunks> chunks = WalkChunks(bytes);
    if (!chunks) return std::nullopt;
    if (!AncillaryFits(*chunks)) return HandOver("PLTE or tRNS not taken for this colour type");
    const PngImageHeader& h = chunks->header;
    CheckFrameSize(h.width, h.height);
    const std::size_t bitsPerPixel = std::size_t(h.colourType->channels) * h.bitDepth;
    const Scanlines layout{nullptr, h.height, (h.width * bitsPerPixel + 7) / 8,
                           int(std::max<std::size_t>(1, bitsPerPixel / 8))};
    std::uint64_t imageDataBytes = 0;
    for (ByteView chunk : chunks->idat) imageDataBytes += chunk.size();
    RefuseImageDataTooShort(imageDataBytes, std::uint64_t(layout.height) * (layout.rowBytes + 1));
    if (chunks->skippedAncillary && !LibspngTakesTheAncillaryChunks(bytes, *chunks))
        return HandOver("libspng refuses an ancillary chunk");
    Frame frame;
    frame.width = h.width;
    frame.height = h.height;
    frame.format = PngFrameFormat(*h.colourType, h.bitDepth, chunks->trns.has_value());
    const bool asStored = !chunks->trns || h.colourType->type == kPngIndexed;
    const bool decoded = asStored && h.bitDepth >= 8 ? DecodeInPlace(*chunks, layout, frame)
                                                     : DecodeConverting(*chunks, layout, frame);
    if (!decoded) return HandOver("image data does not inflate and unfilter exactly");
    if (h.colourType->type == kPngIndexed) {
        frame.indexBits = h.bitDepth;
        const ByteView plte = *chunks->plte;
        frame.palette.resize(plte.size() / 3);
        for (std::size_t i = 0; i < frame.palette.size(); ++i)
            frame.palette[i] = {plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], 255};
        if (chunks->trns)
            for (std::size_t i = 0; i < chunks->trns->size(); ++i)
                frame.palette[i].a = (*chunks->trns)[i];
        PadPaletteToIndices(frame);
    }
    if (chunks->exif) frame.orientation = ExifOrientation(*chunks->exif);
    if (chunks->iccp) frame.iccProfile = InflateIccpChunk(*chunks->iccp);
    return frame;
}

}  // namespace zandrel
