#include "PngFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zandrel {

namespace {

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

void FilterRow(const PngRowLayout& layout, const std::uint8_t* row, const std::uint8_t* prior,
               std::uint8_t* candidates, std::uint8_t* out) {
    const std::size_t n = layout.rowBytes;
    if (!layout.adaptive) {
        out[0] = std::uint8_t(PngFilter::None);
        std::memcpy(out + 1, row, n);
        return;
    }
    int best = 0;
    std::uint64_t bestSum = SignedMagnitude(row, n);
    for (int type = 1; type < 5; ++type) {
        std::uint8_t* candidate = candidates + std::size_t(type) * n;
        ApplyPngFilter(PngFilter(type), row, prior, n, layout.bytesPerPixel, candidate);
        const std::uint64_t sum = SignedMagnitude(candidate, n);
        if (sum < bestSum) best = type, bestSum = sum;
    }
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, best == 0 ? row : candidates + std::size_t(best) * n, n);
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

void FilterRows(const PngRowLayout& layout, const std::uint8_t* prior, const std::uint8_t* rows,
                std::uint32_t count, std::uint8_t* out) {
    const std::size_t n = layout.rowBytes;
    std::vector<std::uint8_t> candidates(layout.adaptive ? 5 * n : 0);
    for (std::uint32_t y = 0; y < count; ++y) {
        const std::uint8_t* row = rows + std::size_t(y) * n;
        FilterRow(layout, row, prior, candidates.data(), out + std::size_t(y) * (n + 1));
        prior = row;
    }
}

}  // namespace zandrel
