#include "PngFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zandrel {

namespace {

// Rows are filtered in bands of about this many bytes, enough that handing a band to another
// thread costs next to nothing beside filtering it.
constexpr std::size_t kBandBytes = std::size_t(1) << 20;

// Written without branches so that the compiler can vectorise the loop around it.
std::uint8_t PaethPredictor(std::int16_t a, std::int16_t b, std::int16_t c) {
    const auto pa = std::int16_t(std::abs(b - c));
    const auto pb = std::int16_t(std::abs(a - c));
    const auto pc = std::int16_t(std::abs(a + b - 2 * c));
    const std::int16_t bOrC = pb <= pc ? b : c;
    return std::uint8_t(((pa <= pb) & (pa <= pc)) ? a : bOrC);
}

// Sum of the filtered bytes read as signed values, the usual measure of how well a row
// will compress.
std::uint64_t SignedMagnitude(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t sum = 0;
    std::uint64_t total = 0;
    // Chunks keep the 32-bit sum from overflowing and let the compiler vectorise it.
    for (std::size_t start = 0; start < length; start += 1 << 20) {
        const std::size_t end = std::min(length, start + (std::size_t(1) << 20));
        sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint8_t v = bytes[i];
            sum += std::min<std::uint8_t>(v, std::uint8_t(-v));
        }
        total += sum;
    }
    return total;
}

// Per-thread work space: one output row per filter and two rows for built source rows.
struct FilterScratch {
    explicit FilterScratch(std::size_t rowBytes)
        : candidates(5 * rowBytes), rowA(rowBytes), rowB(rowBytes), zeros(rowBytes) {}
    std::vector<std::uint8_t> candidates, rowA, rowB, zeros;
};

void FilterRow(const PngScanlines& layout, const std::uint8_t* row, const std::uint8_t* prior,
               FilterScratch& scratch, std::uint8_t* out) {
    const std::size_t n = layout.rowBytes;
    if (!layout.adaptive) {
        out[0] = std::uint8_t(PngFilter::None);
        std::memcpy(out + 1, row, n);
        return;
    }
    int best = 0;
    std::uint64_t bestSum = SignedMagnitude(row, n);
    for (int type = 1; type < 5; ++type) {
        std::uint8_t* candidate = scratch.candidates.data() + std::size_t(type) * n;
        ApplyPngFilter(PngFilter(type), row, prior, n, layout.bytesPerPixel, candidate);
        const std::uint64_t sum = SignedMagnitude(candidate, n);
        if (sum < bestSum) best = type, bestSum = sum;
    }
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, best == 0 ? row : scratch.candidates.data() + std::size_t(best) * n, n);
}

void FilterBand(const PngScanlines& layout, const PngRowSource& rows, std::uint32_t first,
                std::uint32_t end, std::uint8_t* out) {
    FilterScratch scratch(layout.rowBytes);
    std::uint8_t* current = scratch.rowA.data();
    std::uint8_t* previous = scratch.rowB.data();
    const std::uint8_t* prior = first == 0 ? scratch.zeros.data() : rows(first - 1, previous);
    for (std::uint32_t y = first; y < end; ++y) {
        const std::uint8_t* row = rows(y, current);
        FilterRow(layout, row, prior, scratch, out + std::size_t(y) * (layout.rowBytes + 1));
        prior = row;
        std::swap(current, previous);
    }
}

// Rows a band reads that lie where other bands write: a copy taken before filtering starts.
struct SavedRows {
    std::uint32_t firstRow = 0;
    std::uint32_t count = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* Row(std::uint32_t y) const {
        return y >= firstRow && y - firstRow < count
                   ? bytes.data() + std::size_t(y - firstRow) * rowBytes
                   : nullptr;
    }
};

// In place, row y moves to y * (rowBytes + 1), so the rows before `first` end up covering the
// first `first` bytes of row `first` and on. The band starting there keeps those rows, and the
// row above it, which the band before it filters first.
SavedRows SaveRowsOverwrittenBefore(const PngScanlines& layout, const std::uint8_t* base,
                                    std::uint32_t first) {
    const std::size_t n = layout.rowBytes;
    const std::uint64_t covered = (std::uint64_t(first) + n - 1) / n;
    const auto end = std::uint32_t(std::min<std::uint64_t>(layout.height, first + covered));
    SavedRows saved{first - 1, end - (first - 1), n, {}};
    saved.bytes.assign(base + std::size_t(first - 1) * n, base + std::size_t(end) * n);
    return saved;
}

// Filters rows [first, end) from the last up: the output of row y reaches past the row itself
// only into rows below it, which are done already or kept by the band they belong to.
void FilterBandInPlace(const PngScanlines& layout, std::uint8_t* base, std::uint32_t first,
                       std::uint32_t end, const SavedRows& saved) {
    const std::size_t n = layout.rowBytes;
    FilterScratch scratch(n);
    std::vector<std::uint8_t> filtered(n + 1);
    const auto row = [&](std::uint32_t y) {
        const std::uint8_t* kept = saved.Row(y);
        return kept ? kept : base + std::size_t(y) * n;
    };
    for (std::uint32_t y = end; y-- > first;) {
        FilterRow(layout, row(y), y == 0 ? scratch.zeros.data() : row(y - 1), scratch,
                  filtered.data());
        std::memcpy(base + std::size_t(y) * (n + 1), filtered.data(), n + 1);
    }
}

std::uint32_t BandStart(std::uint32_t height, unsigned band, unsigned bands) {
    return std::uint32_t(std::uint64_t(height) * band / bands);
}

// Runs filter(band, first, end) for each band of rows on the pool.
template <typename Filter>
void RunBands(unsigned bands, std::uint32_t height, WorkerPool& pool, const Filter& filter) {
    if (bands <= 1) return filter(0u, std::uint32_t(0), height);
    pool.RunItems(bands, [&](unsigned t) {
        filter(t, BandStart(height, t, bands), BandStart(height, t + 1, bands));
    });
}

unsigned BandsFor(const PngScanlines& layout) {
    const std::size_t bytes = layout.rowBytes * layout.height;
    const std::size_t byWork = std::max<std::size_t>(1, bytes / kBandBytes);
    return unsigned(std::min<std::size_t>(byWork, std::max<std::uint32_t>(1, layout.height)));
}

// The reverse filters below take the pixel width as a constant so that the compiler keeps the
// bytes of the pixel on the left in registers and unrolls over them: Sub, Average and Paeth
// depend on the byte just rebuilt, so only the bytes within one pixel are independent.
template <std::size_t Bpp>
void UndoSub(const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < Bpp && i < length; ++i) out[i] = in[i];
    for (; i + Bpp <= length; i += Bpp)
        for (std::size_t k = 0; k < Bpp; ++k)
            out[i + k] = std::uint8_t(in[i + k] + out[i + k - Bpp]);
}

template <std::size_t Bpp>
void UndoAverage(const std::uint8_t* in, const std::uint8_t* prior, std::size_t length,
                 std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < Bpp && i < length; ++i) out[i] = std::uint8_t(in[i] + prior[i] / 2);
    for (; i + Bpp <= length; i += Bpp)
        for (std::size_t k = 0; k < Bpp; ++k)
            out[i + k] = std::uint8_t(in[i + k] + (out[i + k - Bpp] + prior[i + k]) / 2);
}

template <std::size_t Bpp>
void UndoPaeth(const std::uint8_t* in, const std::uint8_t* prior, std::size_t length,
               std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < Bpp && i < length; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
    for (; i + Bpp <= length; i += Bpp)
        for (std::size_t k = 0; k < Bpp; ++k)
            out[i + k] = std::uint8_t(
                in[i + k] + PaethPredictor(out[i + k - Bpp], prior[i + k], prior[i + k - Bpp]));
}

template <std::size_t Bpp>
void UndoFilterOfWidth(PngFilter filter, const std::uint8_t* in, const std::uint8_t* prior,
                       std::size_t length, std::uint8_t* out) {
    switch (filter) {
        case PngFilter::Sub:
            return UndoSub<Bpp>(in, length, out);
        case PngFilter::Average:
            return UndoAverage<Bpp>(in, prior, length, out);
        case PngFilter::Paeth:
            return UndoPaeth<Bpp>(in, prior, length, out);
        default:
            return;
    }
}

}  // namespace

void UndoPngFilter(PngFilter filter, const std::uint8_t* filtered, const std::uint8_t* prior,
                   std::size_t length, int bytesPerPixel, std::uint8_t* out) {
    switch (filter) {
        case PngFilter::None:
            if (out != filtered) std::memcpy(out, filtered, length);
            return;
        case PngFilter::Up:
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(filtered[i] + prior[i]);
            return;
        default:
            break;
    }
    // PNG rows hold whole pixels, so every length here is a multiple of the pixel width.
    switch (bytesPerPixel) {
        case 1:
            return UndoFilterOfWidth<1>(filter, filtered, prior, length, out);
        case 2:
            return UndoFilterOfWidth<2>(filter, filtered, prior, length, out);
        case 3:
            return UndoFilterOfWidth<3>(filter, filtered, prior, length, out);
        case 4:
            return UndoFilterOfWidth<4>(filter, filtered, prior, length, out);
        case 6:
            return UndoFilterOfWidth<6>(filter, filtered, prior, length, out);
        case 8:
            return UndoFilterOfWidth<8>(filter, filtered, prior, length, out);
    }
    throw std::invalid_argument("UndoPngFilter: unsupported pixel width");
}

void ApplyPngFilter(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                    std::size_t length, int bytesPerPixel, std::uint8_t* out) {
    const std::size_t bpp = std::min<std::size_t>(std::size_t(bytesPerPixel), length);
    switch (filter) {
        case PngFilter::None:
            std::memcpy(out, row, length);
            return;
        case PngFilter::Sub:
            std::memcpy(out, row, bpp);
            for (std::size_t i = bpp; i < length; ++i) out[i] = std::uint8_t(row[i] - row[i - bpp]);
            return;
        case PngFilter::Up:
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(row[i] - prior[i]);
            return;
        case PngFilter::Average:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = std::uint8_t(row[i] - prior[i] / 2);
            for (std::size_t i = bpp; i < length; ++i)
                out[i] = std::uint8_t(row[i] - (row[i - bpp] + prior[i]) / 2);
            return;
        case PngFilter::Paeth:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = std::uint8_t(row[i] - prior[i]);
            for (std::size_t i = bpp; i < length; ++i)
                out[i] =
                    std::uint8_t(row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
            return;
    }
}

FilteredRows FilterScanlines(const PngScanlines& layout, const PngRowSource& rows,
                             WorkerPool& pool) {
    const std::size_t size = (layout.rowBytes + 1) * layout.height;
    FilteredRows filtered{std::make_unique_for_overwrite<std::uint8_t[]>(size), {}, size};
    std::uint8_t* out = filtered.ownBuffer.get();
    RunBands(BandsFor(layout), layout.height, pool,
             [&](unsigned, std::uint32_t first, std::uint32_t end) {
                 FilterBand(layout, rows, first, end, out);
             });
    return filtered;
}

FilteredRows FilterScanlinesInPlace(const PngScanlines& layout, std::vector<std::uint8_t> pixels,
                                    WorkerPool& pool) {
    if (pixels.size() != layout.rowBytes * layout.height)
        throw std::invalid_argument("FilterScanlinesInPlace: rows do not fill the buffer");
    pixels.resize(pixels.size() + layout.height);
    std::uint8_t* base = pixels.data();
    const unsigned bands = BandsFor(layout);
    // Every band copies the rows other bands overwrite before any band starts writing.
    std::vector<SavedRows> saved(bands);
    for (unsigned t = 1; t < bands; ++t)
        saved[t] = SaveRowsOverwrittenBefore(layout, base, BandStart(layout.height, t, bands));
    RunBands(bands, layout.height, pool, [&](unsigned t, std::uint32_t first, std::uint32_t end) {
        FilterBandInPlace(layout, base, first, end, saved[t]);
    });
    return FilteredRows{nullptr, std::move(pixels), (layout.rowBytes + 1) * layout.height};
}

}  // namespace zandrel
