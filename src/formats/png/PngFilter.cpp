#include "PngFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

// The filters' choice with SSE2, which every x86-64 processor has: one pass over the row
// computes all five filters 16 bytes at a time, stores the four candidates and adds up each
// one's signed magnitude as it goes: the same sums as the portable code below, so the same
// choice on every machine. The bytes of the first pixel, which have no left neighbour, and the last
// bytes short of 16 are done one at a time.
struct FilterSums {
    std::uint64_t sum[5] = {};
};

inline std::uint8_t Magnitude(std::uint8_t v) {
    return std::min<std::uint8_t>(v, std::uint8_t(-v));
}

// Filters bytes [begin, end) one at a time, `a` and `c` read as zero left of the row's start.
void FilterBytes(const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
                 std::size_t end, std::size_t bpp, std::uint8_t* const candidates[5],
                 FilterSums& sums) {
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t x = row[i], b = prior[i];
        const std::uint8_t a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
        const std::uint8_t filtered[5] = {
            x,
            std::uint8_t(x - a),
            std::uint8_t(x - b),
            std::uint8_t(x - (a + b) / 2),
            std::uint8_t(x - PaethPredictor(a, b, c)),
        };
        for (int type = 0; type < 5; ++type) {
            sums.sum[type] += Magnitude(filtered[type]);
            if (type > 0) candidates[type][i] = filtered[type];
        }
    }
}

// |v| of 16 bytes read as signed, summed into the two 64-bit halves of `sum`.
inline __m128i AddMagnitude(__m128i sum, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
}

inline std::uint64_t Total(__m128i sum) {
    return std::uint64_t(_mm_cvtsi128_si64(sum)) +
           std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Paeth's predictor of 16 bytes in 8-bit lanes. Its distances are pa = |b - c|, pb = |a - c| and
// pc = |(b - c) + (a - c)|, which is pa + pb where the two differences have the same sign and
// |pa - pb| where they do not (either rule where one is zero). pa + pb may pass 255; it is then
// larger than pa and pb, and so is 255, so saturating it changes no comparison.
inline __m128i PaethPredictors(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bOverC = _mm_subs_epu8(b, c), aOverC = _mm_subs_epu8(a, c);
    const __m128i pa = _mm_or_si128(bOverC, _mm_subs_epu8(c, b));
    const __m128i pb = _mm_or_si128(aOverC, _mm_subs_epu8(c, a));
    const __m128i signsDiffer =
        _mm_xor_si128(_mm_cmpeq_epi8(bOverC, zero), _mm_cmpeq_epi8(aOverC, zero));
    const __m128i pc =
        Select(signsDiffer, _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa)),
               _mm_adds_epu8(pa, pb));
    // a when pa is the least of the three; otherwise b when pb <= pc; otherwise c.
    const __m128i leastOfBc = _mm_min_epu8(pb, pc);
    const __m128i takeA = _mm_cmpeq_epi8(pa, _mm_min_epu8(pa, leastOfBc));
    const __m128i takeB = _mm_cmpeq_epi8(pb, leastOfBc);
    return Select(takeA, a, Select(takeB, b, c));
}

FilterSums FilterAll(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                     std::size_t bpp, std::uint8_t* const candidates[5]) {
    FilterSums sums;
    const std::size_t first = std::min(bpp, n);
    FilterBytes(row, prior, 0, first, bpp, candidates, sums);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i sum[5] = {zero, zero, zero, zero, zero};
    std::size_t i = first;
    for (; i + 16 <= n; i += 16) {
        const auto load = [](const std::uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const auto store = [](std::uint8_t* p, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        };
        const __m128i x = load(row + i), b = load(prior + i);
        const __m128i a = load(row + i - bpp), c = load(prior + i - bpp);
        sum[0] = AddMagnitude(sum[0], x);
        const __m128i sub = _mm_sub_epi8(x, a);
        store(candidates[1] + i, sub);
        sum[1] = AddMagnitude(sum[1], sub);
        const __m128i up = _mm_sub_epi8(x, b);
        store(candidates[2] + i, up);
        sum[2] = AddMagnitude(sum[2], up);
        // (a + b) / 2 rounded down: the rounded-up mean less the bit that the halving drops.
        const __m128i mean =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i average = _mm_sub_epi8(x, mean);
        store(candidates[3] + i, average);
        sum[3] = AddMagnitude(sum[3], average);
        const __m128i paeth = _mm_sub_epi8(x, PaethPredictors(a, b, c));
        store(candidates[4] + i, paeth);
        sum[4] = AddMagnitude(sum[4], paeth);
    }
    for (int type = 0; type < 5; ++type) sums.sum[type] += Total(sum[type]);
    FilterBytes(row, prior, i, n, bpp, candidates, sums);
    return sums;
}

// Filters the row every way into candidates (filter type t at candidates + t * n) and returns
// the type whose bytes have the smallest magnitude.
int ChooseFilter(const PngRowLayout& layout, const std::uint8_t* row, const std::uint8_t* prior,
                 std::uint8_t* candidates) {
    const std::size_t n = layout.rowBytes;
    std::uint8_t* const rows[5] = {nullptr, candidates + n, candidates + 2 * n, candidates + 3 * n,
                                   candidates + 4 * n};
    const FilterSums sums =
        FilterAll(row, prior, n, std::size_t(std::max(layout.bytesPerPixel, 1)), rows);
    int best = 0;
    for (int type = 1; type < 5; ++type)
        if (sums.sum[type] < sums.sum[best]) best = type;
    return best;
}

#else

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

int ChooseFilter(const PngRowLayout& layout, const std::uint8_t* row, const std::uint8_t* prior,
                 std::uint8_t* candidates) {
    const std::size_t n = layout.rowBytes;
    int best = 0;
    std::uint64_t bestSum = SignedMagnitude(row, n);
    for (int type = 1; type < 5; ++type) {
        std::uint8_t* candidate = candidates + std::size_t(type) * n;
        ApplyPngFilter(PngFilter(type), row, prior, n, layout.bytesPerPixel, candidate);
        const std::uint64_t sum = SignedMagnitude(candidate, n);
        if (sum < bestSum) best = type, bestSum = sum;
    }
    return best;
}

#endif

void FilterRow(const PngRowLayout& layout, const std::uint8_t* row, const std::uint8_t* prior,
               std::uint8_t* candidates, std::uint8_t* out) {
    const std::size_t n = layout.rowBytes;
    const int best = layout.adaptive ? ChooseFilter(layout, row, prior, candidates) : 0;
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
