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

Row Filtered(const PngScanlines& layout, const PngRowSource& rows,
             WorkerPool& pool = SharedWorkers()) {
    const FilteredRows filtered = FilterScanlines(layout, rows, pool);
    return Row(filtered.Data(), filtered.Data() + filtered.size);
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
    const PngScanlines layout{3, rows[0].size(), 3, true};
    const Row filtered =
        Filtered(layout, [&](std::uint32_t y, std::uint8_t*) { return rows[y].data(); });
    ASSERT_EQ(filtered.size(), 3 * (rows[0].size() + 1));
    EXPECT_EQ(filtered[1 * (rows[0].size() + 1)], std::uint8_t(PngFilter::Up));
    EXPECT_EQ(filtered[2 * (rows[0].size() + 1)], std::uint8_t(PngFilter::Sub));
}

TEST(PngFilterRows, PaletteIndicesStayUnfiltered) {
    const std::vector<Row> rows = RowsFavouring(64);
    const PngScanlines layout{3, rows[0].size(), 1, false};
    const Row filtered =
        Filtered(layout, [&](std::uint32_t y, std::uint8_t*) { return rows[y].data(); });
    for (std::uint32_t y = 0; y < 3; ++y) {
        const std::uint8_t* line = &filtered[y * (rows[0].size() + 1)];
        EXPECT_EQ(line[0], std::uint8_t(PngFilter::None));
        EXPECT_EQ(Row(line + 1, line + 1 + rows[y].size()), rows[y]);
    }
}

// Bands filtered on separate threads must each start from the true row above them: every row
// comes out as it does filtered alone below its row above, with any number of threads.
TEST(PngFilterRows, BandsOnAnyNumberOfThreadsEqualRowsFilteredOneByOne) {
    const std::uint32_t height = 1500;
    const std::size_t rowBytes = 3 * 1000;
    Bytes image(rowBytes * height);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t((i % rowBytes) / 3 + (i / rowBytes) * 3 + (i * 2654435761u >> 29));
    auto rows = [&](std::uint32_t y, std::uint8_t*) { return image.data() + y * rowBytes; };

    Row oneByOne = Filtered({1, rowBytes, 3, true}, rows);
    for (std::uint32_t y = 1; y < height; ++y) {
        const Row pair = Filtered({2, rowBytes, 3, true}, [&](std::uint32_t i, std::uint8_t* s) {
            return rows(y - 1 + i, s);
        });
        oneByOne.insert(oneByOne.end(), pair.begin() + rowBytes + 1, pair.end());
    }
    for (unsigned threads : {1u, 2u, 3u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerPool pool(threads);
        EXPECT_TRUE(Filtered({height, rowBytes, 3, true}, rows, pool) == oneByOne);
    }
}

// In place, each row's output reaches into the rows below it (by one byte per row above), and
// bands on other threads write over rows a band still has to read.
TEST(PngFilterRows, FilteringInPlaceEqualsFilteringIntoACopy) {
    const PngScanlines layouts[] = {
        {5, 9, 3, true},        // small
        {300, 1, 1, true},      // one byte a row: the shift passes whole rows
        {3, 192, 1, false},     // unfiltered
        {1500, 3000, 3, true},  // four bands
        {65535, 40, 4, true},   // two bands; the second keeps about 820 rows
    };
    for (const PngScanlines& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.height) + " rows of " + std::to_string(layout.rowBytes));
        Bytes image(layout.rowBytes * layout.height);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(i / layout.rowBytes * 3 + (i * 2654435761u >> 27));
        const Row copied = Filtered(layout, [&](std::uint32_t y, std::uint8_t*) {
            return image.data() + y * layout.rowBytes;
        });

        Bytes pixels;
        pixels.reserve(image.size() + layout.height);
        pixels = image;
        const std::uint8_t* buffer = pixels.data();
        const FilteredRows filtered = FilterScanlinesInPlace(layout, std::move(pixels));
        EXPECT_EQ(filtered.Data(), buffer) << "the spare capacity was not used";
        EXPECT_TRUE(Row(filtered.Data(), filtered.Data() + filtered.size) == copied);
    }
}

}  // namespace
}  // namespace zandrel
