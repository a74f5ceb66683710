#include "png/PngFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace zandrel {
namespace {

using Row = std::vector<std::uint8_t>;

// The decoder's side of each filter, written out from the PNG format's definition.
std::uint8_t ReferencePaeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    if (pb <= pc) return std::uint8_t(b);
    return std::uint8_t(c);
}

Row Unfilter(PngFilter filter, const Row& filtered, const Row& prior, std::size_t bpp) {
    Row row(filtered.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        int predictor = 0;
        switch (filter) {
            case PngFilter::None:
                break;
            case PngFilter::Sub:
                predictor = a;
                break;
            case PngFilter::Up:
                predictor = b;
                break;
            case PngFilter::Average:
                predictor = (a + b) / 2;
                break;
            case PngFilter::Paeth:
                predictor = ReferencePaeth(a, b, c);
                break;
        }
        row[i] = std::uint8_t(filtered[i] + predictor);
    }
    return row;
}

// Bytes covering the whole range, with runs of equal values so that Paeth's ties occur.
Row TestRow(std::size_t length, unsigned seed) {
    Row row(length);
    for (std::size_t i = 0; i < length; ++i)
        row[i] = (i / 5) % 3 == 0 ? std::uint8_t(seed) : std::uint8_t(i * 97 + seed * 31 + i * i);
    return row;
}

// Rows given one after another, the first with nothing above it.
Row Filtered(const PngRowLayout& layout, const std::vector<Row>& rows) {
    Row joined, out(rows.size() * (layout.rowBytes + 1));
    for (const Row& row : rows) joined.insert(joined.end(), row.begin(), row.end());
    const Row zeros(layout.rowBytes);
    FilterRows(layout, zeros.data(), joined.data(), std::uint32_t(rows.size()), out.data());
    return out;
}

TEST(PngFilterRows, EveryFilterIsUndoneByTheDecodersRule) {
    for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
        for (std::size_t length : {bpp, 37 * bpp, 257 * bpp}) {
            const Row prior = TestRow(length, 200), row = TestRow(length, 7);
            for (int type = 0; type < 5; ++type) {
                SCOPED_TRACE("filter " + std::to_string(type) + ", bpp " + std::to_string(bpp) +
                             ", length " + std::to_string(length));
                Row filtered(length);
                ApplyPngFilter(PngFilter(type), row.data(), prior.data(), length, int(bpp),
                               filtered.data());
                EXPECT_EQ(Unfilter(PngFilter(type), filtered, prior, bpp), row);
            }
        }
    }
}

// Random filtered bytes and random rows above them: every reverse filter, written to another
// buffer and in place, gives what the textbook rule gives.
TEST(PngFilterRows, ReverseFiltersMatchTheTextbookRule) {
    std::mt19937 random(12345);
    auto randomRow = [&](std::size_t length) {
        Row row(length);
        for (std::uint8_t& byte : row) byte = std::uint8_t(random());
        return row;
    };
    for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
        for (std::size_t length : {bpp, 2 * bpp, 33 * bpp, 1001 * bpp}) {
            for (int type = 0; type < 5; ++type) {
                SCOPED_TRACE("filter " + std::to_string(type) + ", bpp " + std::to_string(bpp) +
                             ", length " + std::to_string(length));
                const Row filtered = randomRow(length), prior = randomRow(length);
                const Row expected = Unfilter(PngFilter(type), filtered, prior, bpp);
                Row out(length);
                UndoPngFilter(PngFilter(type), filtered.data(), prior.data(), length, int(bpp),
                              out.data());
                EXPECT_EQ(out, expected);
                Row inPlace = filtered;
                UndoPngFilter(PngFilter(type), inPlace.data(), prior.data(), length, int(bpp),
                              inPlace.data());
                EXPECT_EQ(inPlace, expected);
            }
        }
    }
}

// Rows made so that one filter clearly leaves the least to compress.
std::vector<Row> RowsFavouring(std::size_t width) {
    Row noise(width * 3), ramp(width * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = std::uint8_t((i * 7919u) ^ (i * i * 31u) ^ (i >> 3));
        ramp[i] = std::uint8_t(i / 3 * 2);
    }
    return {
        noise,  // first row: nothing above it, so nothing predicts it well
        noise,  // repeats the row above: Up leaves zeros
        ramp,   // each pixel 2 above its left neighbour: Sub leaves twos
    };
}

TEST(PngFilterRows, AdaptiveChoiceTakesTheFilterThatLeavesLeast) {
    const std::vector<Row> rows = RowsFavouring(64);
    const Row filtered = Filtered({rows[0].size(), 3, true}, rows);
    ASSERT_EQ(filtered.size(), 3 * (rows[0].size() + 1));
    EXPECT_EQ(filtered[1 * (rows[0].size() + 1)], std::uint8_t(PngFilter::Up));
    EXPECT_EQ(filtered[2 * (rows[0].size() + 1)], std::uint8_t(PngFilter::Sub));
}

// The adaptive choice made row by row from ApplyPngFilter and the plain sum of each candidate's
// bytes read as signed, the first filter kept on a tie.
Row ReferenceFiltered(const PngRowLayout& layout, const std::vector<Row>& rows) {
    Row out;
    Row prior(layout.rowBytes);
    for (const Row& row : rows) {
        Row best;
        int bestType = 0;
        long bestSum = -1;
        for (int type = 0; type < 5; ++type) {
            Row candidate(row.size());
            ApplyPngFilter(PngFilter(type), row.data(), prior.data(), row.size(),
                           layout.bytesPerPixel, candidate.data());
            long sum = 0;
            for (std::uint8_t v : candidate) sum += std::abs(int(std::int8_t(v)));
            if (bestSum < 0 || sum < bestSum) best = candidate, bestType = type, bestSum = sum;
        }
        out.push_back(std::uint8_t(bestType));
        out.insert(out.end(), best.begin(), best.end());
        prior = row;
    }
    return out;
}

// Rows of random bytes, of runs (where filters tie) and of smooth ramps, at every pixel width
// and at lengths on both sides of the 16 bytes the filters take at a time.
TEST(PngFilterRows, AdaptiveChoiceMatchesTheSumsRowByRow) {
    std::mt19937 random(2026);
    for (int bpp : {1, 2, 3, 4, 6, 8}) {
        for (std::size_t pixels : {1u, 2u, 5u, 6u, 16u, 17u, 33u, 1001u}) {
            const std::size_t length = pixels * std::size_t(bpp);
            std::vector<Row> rows;
            for (int kind = 0; kind < 9; ++kind) {
                Row row(length);
                for (std::size_t i = 0; i < length; ++i)
                    row[i] = kind % 3 == 0   ? std::uint8_t(random())
                             : kind % 3 == 1 ? std::uint8_t((i / 7 + kind) * 40)
                                             : std::uint8_t(i * kind / 3 + random() % 3);
                rows.push_back(row);
            }
            SCOPED_TRACE("bpp " + std::to_string(bpp) + ", length " + std::to_string(length));
            const PngRowLayout layout{length, bpp, true};
            EXPECT_EQ(Filtered(layout, rows), ReferenceFiltered(layout, rows));
        }
    }
}

TEST(PngFilterRows, PaletteIndicesStayUnfiltered) {
    const std::vector<Row> rows = RowsFavouring(64);
    const Row filtered = Filtered({rows[0].size(), 1, false}, rows);
    for (std::uint32_t y = 0; y < 3; ++y) {
        const std::uint8_t* line = &filtered[y * (rows[0].size() + 1)];
        EXPECT_EQ(line[0], std::uint8_t(PngFilter::None));
        EXPECT_EQ(Row(line + 1, line + 1 + rows[y].size()), rows[y]);
    }
}

}  // namespace
}  // namespace zandrel
