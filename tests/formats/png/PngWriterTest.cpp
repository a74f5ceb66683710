#include "png/PngWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "png/PngCodec.h"
#include "png/PngColourTypes.h"

namespace zandrel {
namespace {

// An RGB picture of smooth gradients with noise in the low bits, as filtered photos are.
Bytes PhotoLikeRows(std::uint32_t width, std::uint32_t height) {
    std::mt19937 random(3);
    Bytes rows(std::size_t(width) * 3 * height);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t x = i % (width * 3) / 3, y = i / (width * 3);
        rows[i] = std::uint8_t(x / 5 + y / 3 + (i % 3) * 40 + (random() & 3));
    }
    return rows;
}

// The file written with the rows handed over in strips of `strip` rows (the last shorter).
Bytes WriteInStrips(const PngHeader& header, const Bytes& rows, std::uint32_t strip,
                    WorkerPool& pool) {
    Bytes file;
    PngWriter writer(
        header, {}, {},
        [&](ByteView piece) { file.insert(file.end(), piece.begin(), piece.end()); }, pool);
    const std::size_t rowBytes = PngWriter::RowBytes(header);
    for (std::uint32_t y = 0; y < header.height; y += strip)
        writer.AddRows(rows.data() + y * rowBytes, rowBytes, std::min(strip, header.height - y));
    writer.Finish();
    return file;
}

// However the rows arrive and however many threads compress them, the file is the same bytes
// and decodes to the rows. The strips cross the parts' edges every way: one row at a time,
// ending a row before, on and after the end of a part, and the whole picture at once.
TEST(PngWriter, SameFileWhateverTheStripsAndThreads) {
    const PngHeader header{900, 1000, 8, kPngRgb};
    const Bytes rows = PhotoLikeRows(header.width, header.height);
    const std::uint32_t perPart = PngWriter::RowsPerPart(header);
    ASSERT_LT(4 * perPart, header.height) << "the picture should make several parts";
    WorkerPool alone(1);
    const Bytes reference = WriteInStrips(header, rows, header.height, alone);

    const Frame decoded = kPngCodec.decode(reference);
    EXPECT_EQ(decoded.width, header.width);
    EXPECT_EQ(decoded.format, PixelFormat::Rgb8);
    EXPECT_TRUE(Bytes(decoded.pixels.begin(), decoded.pixels.end()) == rows);

    for (unsigned threads : {1u, 2u, 3u, 16u}) {
        WorkerPool pool(threads);
        for (std::uint32_t strip : {1u, 7u, perPart - 1, perPart, perPart + 1, header.height}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, strips of " + std::to_string(strip));
            EXPECT_TRUE(WriteInStrips(header, rows, strip, pool) == reference);
        }
    }
}

TEST(PngWriter, RowsBeyondTheHeightOrMissingAreRefused) {
    const PngHeader header{4, 3, 8, kPngGray};
    const Bytes rows(4 * 4, 9);
    {
        PngWriter writer(header, {}, {}, [](ByteView) {});
        EXPECT_THROW(writer.AddRows(rows.data(), 4, 4), std::invalid_argument);
        writer.AddRows(rows.data(), 4, 2);
        EXPECT_THROW(writer.Finish(), std::invalid_argument);
        writer.AddRows(rows.data(), 4, 1);
        EXPECT_THROW(writer.AddRows(rows.data(), 4, 1), std::invalid_argument);
        writer.Finish();
    }
    EXPECT_THROW(PngWriter({0, 3, 8, kPngGray}, {}, {}, [](ByteView) {}), std::invalid_argument);
}

}  // namespace
}  // namespace zandrel
