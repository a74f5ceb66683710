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

#include "Errors.h"
#include "PaletteIndices.h"
#include "PassedBytes.h"
#include "PngChunks.h"
#include "PngColourTypes.h"
#include "PngFilter.h"
#include "PngIccp.h"
#include "PngLimits.h"
#include "common/Exif.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

// Leaves the file to the general reader for a reason of the fast reader's own.
PngHandOver NotTaken(std::string why) {
    return PngHandOver{std::move(why), false};
}

// Leaves the file to the general reader, naming the damage found in it.
PngHandOver Damaged(std::string why) {
    return PngHandOver{std::move(why), true};
}

// What the chunk walk keeps beside the index: the ancillary data the frame needs.
struct TakenChunks {
    std::optional<ByteView> plte, trns, exif;
};

// A header of a non-interlaced image with a valid size, colour type and depth.
bool HeaderTaken(const PngHeader& header) {
    const bool sizeValid = header.width != 0 && header.width <= kPngMaxChunkLength &&
                           header.height != 0 && header.height <= kPngMaxChunkLength;
    const bool methodsValid =
        header.compression == 0 && header.filter == 0 && header.interlace == 0;
    return sizeValid && methodsValid && header.colourType &&
           PngDepthAllowed(*header.colourType, header.bitDepth);
}

bool IsExifBlock(ByteView data) {
    return data.size() >= 4 && data.size() <= kPngMaxChunkBytes &&
           (std::memcmp(data.data(), "II*\0", 4) == 0 || std::memcmp(data.data(), "MM\0*", 4) == 0);
}

// A chunk type for a note, with any byte that is no letter shown as '?'.
std::string Printable(std::string_view type) {
    std::string text(type);
    for (char& c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
    return text;
}

// Whether the case bit of the type's first byte marks the chunk critical.
bool IsCriticalCase(std::string_view type) {
    return (static_cast<unsigned char>(type[0]) & 0x20) == 0;
}

enum class Stage { BeforeImageData, InImageData, AfterImageData };

// Ancillary chunk types begin with a lower-case letter; every letter is ASCII.
bool IsAncillary(std::string_view type) {
    for (int i = 0; i < 4; ++i)
        if (!std::isalpha(static_cast<unsigned char>(type[i]))) return false;
    return std::islower(static_cast<unsigned char>(type[0]));
}

// Takes one chunk into `chunks`; false when the chunk is of a type, place or form not taken.
// Ancillary chunks the frame does not need are passed over; the image data is the index's.
bool TakeChunk(const PngChunk& chunk, Stage& stage, TakenChunks& chunks) {
    const bool before = stage == Stage::BeforeImageData;
    const ByteView data = chunk.data;
    if (chunk.Is("IDAT")) {
        if (stage == Stage::AfterImageData) return false;
        stage = Stage::InImageData;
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
    // The first profile in front of the image data is the one read (the index's), as the
    // general reader does; a damaged one is ignored, not refused.
    if (chunk.Is("iCCP")) return before;
    if (chunk.Is("eXIf")) {
        if (!before || chunks.exif || !IsExifBlock(data)) return false;
        chunks.exif = data;
        return true;
    }
    return IsAncillary(chunk.type);
}

// Reads the chunks from IHDR to IEND, checking each CRC. Anything after IEND is not read.
std::variant<TakenChunks, PngHandOver> WalkChunks(ByteView bytes, const PngChunkIndex& index) {
    if (!StartsWith(bytes, kPngSignature)) return Damaged("no signature");
    TakenChunks chunks;
    Stage stage = Stage::BeforeImageData;
    PassedBytesReporter passed(bytes.data());
    for (std::size_t i = 0; i < index.Count(); ++i) {
        const PngChunk chunk = index.Chunk(i);
        passed.Reached(chunk.data.data());
        // libspng drops an ancillary chunk whose CRC does not match and reads on; it takes a
        // chunk as critical by the case of its type's first letter.
        if (!chunk.CrcMatches())
            return PngHandOver{"CRC mismatch in " + Printable(chunk.type),
                               IsCriticalCase(chunk.type)};
        if (i == 0) {
            if (!chunk.Is("IHDR")) return Damaged("first chunk not IHDR");
            if (!index.Header() || !HeaderTaken(*index.Header()))
                return NotTaken("interlaced, or a header not taken");
            continue;
        }
        if (chunk.Is("IEND")) {
            if (!chunk.data.empty() || index.ImageData().empty()) return Damaged("IEND not taken");
            return chunks;
        }
        if (!TakeChunk(chunk, stage, chunks))
            return NotTaken("chunk " + Printable(chunk.type) + " of a kind or place not taken");
    }
    if (index.EndsWithinChunkOverhead()) return Damaged("file ends before IEND");
    return Damaged("chunk at " + std::to_string(index.StopOffset()) + " reaches past the end");
}

// Whether the palette and transparency chunks fit the colour type in the ways taken here.
bool AncillaryFits(const PngHeader& h, const TakenChunks& chunks) {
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

// Inflates the image data into exactly `size` bytes. Nothing when the zlib stream, its
// checksum included, ends exactly at the end of both the data and the output; otherwise why
// not. libspng reads the rows it needs from a longer stream and passes over the rest.
std::optional<PngHandOver> Inflate(const std::vector<ByteView>& idat, std::uint8_t* out,
                                   std::size_t size) {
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
    if (!decompressor) return NotTaken("no memory to inflate the image data");
    std::size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.get(), stream.data(), stream.size(), out, size, &consumed, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return NotTaken("image data inflates to more than the " + std::to_string(size) +
                        " bytes of rows");
    if (result != LIBDEFLATE_SUCCESS)
        return Damaged("image data is not a whole zlib stream with a matching checksum");
    if (produced != size)
        return Damaged("image data inflates to " + std::to_string(produced) + " of the " +
                       std::to_string(size) + " bytes of rows");
    if (consumed != stream.size())
        return NotTaken(std::to_string(stream.size() - consumed) +
                        " bytes after the image data's zlib stream");
    return std::nullopt;
}

// The inflated image: each row its filter type byte and then the filtered bytes.
struct Scanlines {
    std::uint8_t* data;
    std::uint32_t height;
    std::size_t rowBytes;
    int bytesPerPixel;
};

// Unfilters every row in place, handing each to `take(y, row)` as soon as it is rebuilt;
// `take` returns where the row now lies, which the next row is predicted from. Nothing, or
// the row whose filter type is unknown.
template <typename TakeRow>
std::optional<PngHandOver> UnfilterRows(const Scanlines& rows, TakeRow take) {
    const std::vector<std::uint8_t> zeros(rows.rowBytes);
    const std::uint8_t* prior = zeros.data();
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        std::uint8_t* line = rows.data + std::size_t(y) * (rows.rowBytes + 1);
        if (line[0] > std::uint8_t(PngFilter::Paeth))
            return Damaged("filter type " + std::to_string(line[0]) + " in row " +
                           std::to_string(y));
        UndoPngFilter(PngFilter(line[0]), line + 1, prior, rows.rowBytes, rows.bytesPerPixel,
                      line + 1);
        prior = take(y, line + 1);
    }
    return std::nullopt;
}

// PNG's big-endian 16-bit samples in the frame's native order.
void ToNativeOrder16(std::uint8_t* row, std::size_t bytes) {
    if constexpr (std::endian::native == std::endian::big) return;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
}

// What one file's rows are decoded from.
struct Image {
    const PngHeader& header;
    const std::vector<ByteView>& idat;
    Scanlines layout;
};

// Samples stored as the frame holds them (8-bit, or 16-bit once byte-swapped): the image is
// inflated into the frame's own buffer and each rebuilt row moves down to its final place,
// which never overlaps a row still to be rebuilt. Nothing, or why the rows were not rebuilt.
std::optional<PngHandOver> DecodeInPlace(const Image& image, Frame& frame) {
    const Scanlines& layout = image.layout;
    const std::size_t size = (layout.rowBytes + 1) * layout.height;
    frame.pixels.resize(size, 0);
    if (std::optional<PngHandOver> wrong = Inflate(image.idat, frame.pixels.data(), size))
        return wrong;
    const bool deep = image.header.bitDepth == 16;
    const Scanlines rows{frame.pixels.data(), layout.height, layout.rowBytes, layout.bytesPerPixel};
    std::vector<std::uint8_t> previous(deep ? layout.rowBytes : 0);
    std::optional<PngHandOver> wrong = UnfilterRows(rows, [&](std::uint32_t y, std::uint8_t* row) {
        std::uint8_t* target = frame.Row(y);
        std::memmove(target, row, layout.rowBytes);
        if (!deep) return static_cast<const std::uint8_t*>(target);
        // The next row is predicted from the bytes as stored, before the swap.
        std::memcpy(previous.data(), target, layout.rowBytes);
        ToNativeOrder16(target, layout.rowBytes);
        return static_cast<const std::uint8_t*>(previous.data());
    });
    frame.pixels.resize(frame.RowBytes() * frame.height, 0);
    return wrong;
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
std::optional<PngHandOver> DecodeConverting(const Image& image, const PngFastPlan& plan,
                                            Frame& frame) {
    const Scanlines& layout = image.layout;
    const std::size_t size = (layout.rowBytes + 1) * layout.height;
    const auto inflated = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (std::optional<PngHandOver> wrong = Inflate(image.idat, inflated.get(), size)) return wrong;
    frame.pixels.resize(frame.RowBytes() * frame.height, 0);
    const Scanlines rows{inflated.get(), layout.height, layout.rowBytes, layout.bytesPerPixel};
    return UnfilterRows(rows, [&](std::uint32_t y, std::uint8_t* row) {
        StorePngRow(plan, row, frame.Row(y));
        return static_cast<const std::uint8_t*>(row);
    });
}

}  // namespace

void StorePngRow(const PngFastPlan& plan, const std::uint8_t* row, std::uint8_t* out) {
    const PngHeader& h = plan.header;
    if (!plan.colourKey && h.colourType->type != kPngIndexed && h.bitDepth >= 8) {
        std::memcpy(out, row, plan.rowBytes);
        if (h.bitDepth == 16) ToNativeOrder16(out, plan.rowBytes);
    } else if (h.colourType->type == kPngIndexed) {
        if (h.bitDepth == 8)
            std::memcpy(out, row, plan.rowBytes);
        else
            UnpackLowDepthRow(row, h.bitDepth, h.width, 1, out);
    } else if (!plan.colourKey) {  // grey, scaled so that the largest sample becomes 255
        UnpackLowDepthRow(row, h.bitDepth, h.width, 255 / ((1 << h.bitDepth) - 1), out);
    } else if (h.bitDepth == 16) {
        AddTrnsAlpha(row, plan.key, h.colourType->channels, h.width,
                     reinterpret_cast<std::uint16_t*>(out));
    } else {
        AddTrnsAlpha(row, plan.key, h.colourType->channels, h.width, out);
    }
}

std::variant<PngFastPlan, PngHandOver> PlanPngFast(ByteView bytes, const PngChunkIndex& index,
                                                   bool wholeFrame) {
    std::variant<TakenChunks, PngHandOver> walked = WalkChunks(bytes, index);
    if (PngHandOver* handOver = std::get_if<PngHandOver>(&walked)) return std::move(*handOver);
    const TakenChunks& chunks = std::get<TakenChunks>(walked);
    const PngHeader& h = *index.Header();
    if (!AncillaryFits(h, chunks)) return NotTaken("PLTE or tRNS not taken for this colour type");
    if (wholeFrame)
        CheckFrameSize(h.width, h.height);
    else
        CheckFrameSides(h.width, h.height);
    PngFastPlan plan;
    plan.header = h;
    const std::size_t bitsPerPixel = std::size_t(h.colourType->channels) * h.bitDepth;
    plan.rowBytes = (h.width * bitsPerPixel + 7) / 8;
    plan.bytesPerPixel = int(std::max<std::size_t>(1, bitsPerPixel / 8));
    std::uint64_t imageDataBytes = 0;
    for (ByteView chunk : index.ImageData()) imageDataBytes += chunk.size();
    RefuseImageDataTooShort(imageDataBytes, std::uint64_t(h.height) * (plan.rowBytes + 1));
    if (!AncillaryChunksWithinLimits(index))
        return NotTaken("ancillary chunks that may pass libspng's limits");
    Frame& shape = plan.shape;
    shape.width = h.width;
    shape.height = h.height;
    shape.format = PngFrameFormat(*h.colourType, h.bitDepth, chunks.trns.has_value());
    if (h.colourType->type == kPngIndexed) {
        shape.indexBits = h.bitDepth;
        const ByteView plte = *chunks.plte;
        shape.palette.resize(plte.size() / 3);
        for (std::size_t i = 0; i < shape.palette.size(); ++i)
            shape.palette[i] = {plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], 255};
        if (chunks.trns)
            for (std::size_t i = 0; i < chunks.trns->size(); ++i)
                shape.palette[i].a = (*chunks.trns)[i];
    } else if (chunks.trns) {  // grey or RGB: 2 or 6 bytes
        plan.colourKey = true;
        for (std::size_t i = 0; i < chunks.trns->size() / 2; ++i)
            plan.key[i] = ReadBigEndian16(chunks.trns->data() + 2 * i);
    }
    if (chunks.exif) shape.orientation = ExifOrientation(*chunks.exif);
    if (index.Iccp()) shape.iccProfile = InflateIccpChunk(*index.Iccp());
    return plan;
}

std::variant<Frame, PngHandOver> DecodePngFast(ByteView bytes, const PngChunkIndex& index) {
    std::variant<PngFastPlan, PngHandOver> planned = PlanPngFast(bytes, index, true);
    if (PngHandOver* handOver = std::get_if<PngHandOver>(&planned)) return std::move(*handOver);
    const PngFastPlan& plan = std::get<PngFastPlan>(planned);
    const PngHeader& h = plan.header;
    Frame frame;
    frame.width = h.width;
    frame.height = h.height;
    frame.format = plan.shape.format;
    const Scanlines layout{nullptr, h.height, plan.rowBytes, plan.bytesPerPixel};
    const Image image{h, index.ImageData(), layout};
    const bool asStored = !plan.colourKey;
    if (std::optional<PngHandOver> wrong = asStored && h.bitDepth >= 8
                                               ? DecodeInPlace(image, frame)
                                               : DecodeConverting(image, plan, frame))
        return std::move(*wrong);
    frame.indexBits = plan.shape.indexBits;
    frame.palette = plan.shape.palette;
    if (h.colourType->type == kPngIndexed) PadPaletteToIndices(frame);
    frame.orientation = plan.shape.orientation;
    frame.iccProfile = plan.shape.iccProfile;
    return frame;
}

}  // namespace zandrel
