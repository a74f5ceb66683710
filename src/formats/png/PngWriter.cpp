#include "PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#include "Errors.h"
#include "PngChunks.h"
#include "PngColourTypes.h"
#include "PngFilter.h"
#include "PngIccp.h"
#include "common/ZlibPieces.h"

namespace zandrel {

namespace {

// The filtered bytes in one part, fixed so that the file does not depend on the machine: a
// part is cut at the first whole row past this size. Each part starts without the 32 KiB
// before it, which costs a few hundred bytes; at this size a 10-megapixel photo makes 58
// parts, enough to keep 16 threads busy to the end.
constexpr std::size_t kPartBytes = std::size_t(512) << 10;

// The length and type that open a chunk, and the CRC that ends it.
constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kChunkTail = 4;

void AppendHeader(Bytes& out, const PngHeader& header) {
    std::uint8_t ihdr[13] = {};
    PutBigEndian32(ihdr, header.width);
    PutBigEndian32(ihdr + 4, header.height);
    // Bit depth, colour type, then deflate compression, adaptive filtering, no interlace.
    ihdr[8] = header.bitDepth, ihdr[9] = header.colourType;
    AppendPngChunk(out, "IHDR", ihdr);
}

void AppendPalette(Bytes& out, std::span<const PaletteEntry> palette) {
    if (palette.empty()) return;
    Bytes plte;
    for (const PaletteEntry& e : palette) plte.insert(plte.end(), {e.r, e.g, e.b});
    AppendPngChunk(out, "PLTE", plte);
    // tRNS lists alpha up to the last entry that is not opaque; later entries stay opaque.
    const auto last = std::find_if(palette.rbegin(), palette.rend(),
                                   [](const PaletteEntry& e) { return e.a != 255; });
    if (last == palette.rend()) return;
    Bytes trns;
    for (auto e = palette.begin(); e != last.base(); ++e) trns.push_back(e->a);
    AppendPngChunk(out, "tRNS", trns);
}

int ChannelsOf(const PngHeader& header) {
    const PngColourTypeInfo* info = FindPngColourType(header.colourType);
    if (!info || !PngDepthAllowed(*info, header.bitDepth))
        throw std::invalid_argument("PngWriter: no such colour type and depth");
    return info->channels;
}

PngRowLayout RowLayoutOf(const PngHeader& header) {
    const int bitsPerPixel = ChannelsOf(header) * header.bitDepth;
    return {PngWriter::RowBytes(header), std::max(1, bitsPerPixel / 8),
            header.colourType != kPngIndexed};
}

// One part of the picture: its rows, with the row above them in front, then the part's IDAT
// chunk, compressed on a thread of the pool.
struct PngPart {
    std::vector<std::uint8_t> rows;  // the row above the part, then the part's rows
    std::uint32_t count = 0;         // rows of its own in `rows`
    bool first = false, last = false;
    std::unique_ptr<std::uint8_t[]> filtered;
    std::size_t filteredBytes = 0;
    // Length, type, data, room for the Adler-32 and the CRC; not cleared, so that the pages
    // past the compressed data stay untouched.
    std::unique_ptr<std::uint8_t[]> chunk;
    std::size_t dataBytes = 0;
    std::uint32_t adler = 1;  // of the part's filtered bytes
    std::uint32_t crc = 0;    // of the chunk's type and data as far as dataBytes
    WorkerPool::Job job;
};

}  // namespace

struct PngWriter::State {
    PngRowLayout layout;
    std::uint32_t height = 0;
    std::uint32_t rowsPerPart = 1;
    Sink sink;
    WorkerPool& pool;
    std::uint32_t rowsIn = 0;
    std::uint32_t adler = 1;  // of the filtered bytes of the parts written
    std::unique_ptr<PngPart> filling;
    std::deque<std::unique_ptr<PngPart>> underWay;
    std::vector<std::unique_ptr<PngPart>> spare;
    std::size_t maxUnderWay = 1;
    // The last row given, the row above the next part.
    std::vector<std::uint8_t> lastRow;
    bool finished = false;

    State(const PngHeader& header, Sink s, WorkerPool& p)
        : layout(RowLayoutOf(header)),
          height(header.height),
          rowsPerPart(RowsPerPart(header)),
          sink(std::move(s)),
          pool(p),
          // One part for each thread keeps every thread busy: the thread waiting for the
          // oldest part helps with the others.
          maxUnderWay(std::max(1u, p.Threads())) {}

    std::unique_ptr<PngPart> NewPart(const std::uint8_t* rowAbove, bool first) {
        // A part's buffers are allocated once, for a whole part, and not cleared: a part
        // written out is used again for a later one.
        std::unique_ptr<PngPart> part;
        if (spare.empty()) {
            const std::size_t filtered = std::size_t(rowsPerPart) * (layout.rowBytes + 1);
            part = std::make_unique<PngPart>();
            part->rows.resize((std::size_t(rowsPerPart) + 1) * layout.rowBytes);
            part->filtered = std::make_unique_for_overwrite<std::uint8_t[]>(filtered);
            part->chunk = std::make_unique_for_overwrite<std::uint8_t[]>(
                kChunkHead + sizeof kZlibHeader + DeflatePartBound(filtered) + 4 + kChunkTail);
        } else {
            part = std::move(spare.back());
            spare.pop_back();
        }
        if (rowAbove)
            std::memcpy(part->rows.data(), rowAbove, layout.rowBytes);
        else
            std::fill_n(part->rows.data(), layout.rowBytes, 0);
        part->count = 0;
        part->first = first;
        return part;
    }

    static void Compress(const PngRowLayout& layout, PngPart& part) {
        const std::size_t n = layout.rowBytes;
        part.filteredBytes = std::size_t(part.count) * (n + 1);
        FilterRows(layout, part.rows.data(), part.rows.data() + n, part.count, part.filtered.get());
        part.adler = std::uint32_t(libdeflate_adler32(1, part.filtered.get(), part.filteredBytes));
        const std::size_t header = part.first ? sizeof kZlibHeader : 0;
        std::uint8_t* data = part.chunk.get() + kChunkHead;
        std::memcpy(part.chunk.get() + 4, "IDAT", 4);
        if (part.first) std::memcpy(data, kZlibHeader, sizeof kZlibHeader);
        part.dataBytes =
            header + CompressRowsPart(ByteView(part.filtered.get(), part.filteredBytes),
                                      std::size_t(layout.bytesPerPixel), layout.adaptive, part.last,
                                      data + header);
        part.crc = std::uint32_t(libdeflate_crc32(0, part.chunk.get() + 4, 4 + part.dataBytes));
    }

    void Start(std::unique_ptr<PngPart> part) {
        part->last = rowsIn == height;
        PngPart* p = part.get();
        underWay.push_back(std::move(part));
        p->job = pool.Start([this, p] { Compress(layout, *p); });
    }

    // Waits for the oldest part under way and hands its chunk to the sink.
    void WriteOldest() {
        std::unique_ptr<PngPart> part = std::move(underWay.front());
        underWay.pop_front();
        pool.Join(part->job);
        part->job = {};
        adler = std::uint32_t(adler32_combine(adler, part->adler, z_off_t(part->filteredBytes)));
        std::uint8_t* chunk = part->chunk.get();
        std::size_t dataBytes = part->dataBytes;
        if (part->last) {
            PutBigEndian32(chunk + kChunkHead + dataBytes, adler);
            part->crc =
                std::uint32_t(libdeflate_crc32(part->crc, chunk + kChunkHead + dataBytes, 4));
            dataBytes += 4;
        }
        PutBigEndian32(chunk, std::uint32_t(dataBytes));
        PutBigEndian32(chunk + kChunkHead + dataBytes, part->crc);
        sink(ByteView(chunk, kChunkHead + dataBytes + kChunkTail));
        spare.push_back(std::move(part));
    }

    // Writes the parts that have ended, and waits for the oldest while too many are under way.
    void WriteEnded() {
        while (!underWay.empty() &&
               (underWay.size() > maxUnderWay || pool.Ended(underWay.front()->job)))
            WriteOldest();
    }

    // A writer given up on (a failure on the way): parts not started never start, and those
    // running are waited for, as they use the parts' memory; their failures add nothing to the
    // one already on its way.
    ~State() {
        for (const std::unique_ptr<PngPart>& part : underWay) {
            if (pool.Cancel(part->job)) continue;
            try {
                pool.Join(part->job);
            } catch (...) {
            }
        }
    }
};

std::size_t PngWriter::RowBytes(const PngHeader& header) {
    return (std::size_t(header.width) * std::size_t(ChannelsOf(header)) * header.bitDepth + 7) / 8;
}

std::uint32_t PngWriter::RowsPerPart(const PngHeader& header) {
    return std::uint32_t(
        std::clamp<std::size_t>(kPartBytes / (RowBytes(header) + 1), 1, 0xffffffffu));
}

PngWriter::PngWriter(const PngHeader& header, std::span<const PaletteEntry> palette,
                     ByteView iccProfile, Sink sink, WorkerPool& pool)
    : state_(std::make_unique<State>(header, std::move(sink), pool)) {
    if (header.width == 0 || header.height == 0)
        throw std::invalid_argument("PngWriter: a picture without pixels");
    Bytes out(kPngSignature, kPngSignature + kPngSignatureBytes);
    AppendHeader(out, header);
    if (!iccProfile.empty()) AppendPngChunk(out, "iCCP", MakeIccpChunk(iccProfile));
    AppendPalette(out, palette);
    state_->sink(out);
    state_->filling = state_->NewPart(nullptr, true);
}

PngWriter::~PngWriter() = default;

void PngWriter::AddRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count) {
    State& s = *state_;
    if (s.finished || count > s.height - s.rowsIn)
        throw std::invalid_argument("PngWriter: more rows than the picture has");
    const std::size_t n = s.layout.rowBytes;
    for (std::uint32_t y = 0; y < count; ++y) {
        PngPart& part = *s.filling;
        std::memcpy(part.rows.data() + (std::size_t(part.count) + 1) * n,
                    rows + std::size_t(y) * stride, n);
        ++part.count;
        ++s.rowsIn;
        if (part.count == s.rowsPerPart || s.rowsIn == s.height) {
            // The part under way frees its place (and its memory for the next part) first.
            std::unique_ptr<PngPart> full = std::move(s.filling);
            s.lastRow.assign(full->rows.data() + std::size_t(full->count) * n,
                             full->rows.data() + std::size_t(full->count + 1) * n);
            s.Start(std::move(full));
            s.WriteEnded();
            if (s.rowsIn < s.height) s.filling = s.NewPart(s.lastRow.data(), false);
        }
    }
}

void PngWriter::Finish() {
    State& s = *state_;
    if (s.finished || s.rowsIn != s.height)
        throw std::invalid_argument("PngWriter: finished before its last row");
    while (!s.underWay.empty()) s.WriteOldest();
    s.finished = true;
    Bytes end;
    AppendPngChunk(end, "IEND", {});
    s.sink(end);
}

}  // namespace zandrel
