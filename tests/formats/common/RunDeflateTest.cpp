#include "common/RunDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FixturePath.h"
#include "common/ZlibPieces.h"
#include "png/PngCodec.h"
#include "png/PngColourTypes.h"
#include "png/PngFilter.h"
#include "png/PngWriter.h"

namespace zandrel {
namespace {

// Inflated by zlib, an inflater independent of the encoder, which also checks the Adler-32
// at the end; nothing when zlib refuses the stream.
std::optional<Bytes> Inflate(const Bytes& stream, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, stream.data(), stream.size()) != Z_OK) return std::nullopt;
    out.resize(outSize);
    return out;
}

// The data cut at `cuts` (offsets inside the data, in any order), each part coded by the run
// encoder on its own, joined into one zlib stream with the data's Adler-32.
Bytes RunDeflateInParts(const Bytes& data, std::size_t pixelBytes, std::vector<std::size_t> cuts) {
    std::erase_if(cuts, [&](std::size_t cut) { return cut == 0 || cut >= data.size(); });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(data.size());
    Bytes stream(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        const RunDeflate part(ByteView(data).subspan(at, cut - at), pixelBytes);
        const bool last = cut == data.size();
        const std::size_t start = stream.size();
        stream.resize(start + part.Size(last) + 8);
        const std::size_t written = part.Write(last, stream.data() + start);
        EXPECT_EQ(written, part.Size(last));
        stream.resize(start + written);
        at = cut;
    }
    const uLong adler = adler32(1, data.data(), uInt(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
    return stream;
}

// A picture's rows filtered as the PNG writer filters them (palette indices unfiltered).
struct FilteredRows {
    Bytes bytes;
    std::size_t rowBytes = 0;  // with the filter byte
    std::size_t pixelBytes = 1;
};

FilteredRows Filter(const PngHeader& header, ByteView rows) {
    const std::size_t n = PngWriter::RowBytes(header);
    const PngColourTypeInfo* info = FindPngColourType(header.colourType);
    const PngRowLayout layout{n, std::max(1, info->channels * header.bitDepth / 8),
                              header.colourType != kPngIndexed};
    FilteredRows out{Bytes(std::size_t(header.height) * (n + 1)), n + 1,
                     std::size_t(layout.bytesPerPixel)};
    const Bytes zeros(n, 0);
    FilterRows(layout, zeros.data(), rows.data(), header.height, out.bytes.data());
    return out;
}

// Cuts every `rows` rows, and cuts at the given offsets.
std::vector<std::size_t> EveryRows(const FilteredRows& f, std::size_t rows) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = rows * f.rowBytes; at < f.bytes.size(); at += rows * f.rowBytes)
        cuts.push_back(at);
    return cuts;
}

void ExpectInflatesToItself(const FilteredRows& f, const std::vector<std::size_t>& cuts) {
    const Bytes stream = RunDeflateInParts(f.bytes, f.pixelBytes, cuts);
    const std::optional<Bytes> inflated = Inflate(stream, f.bytes.size());
    ASSERT_TRUE(inflated) << "zlib refuses the stream";
    EXPECT_TRUE(*inflated == f.bytes);
}

struct Pattern {
    const char* what;
    PngHeader header;
    // The byte at (x, y, sample byte k of the pixel).
    std::uint8_t (*byte)(std::size_t x, std::size_t y, std::size_t k);
};

// Pictures whose filtered rows take every path of the encoder: long runs (longer than a
// match, across rows and parts), repeats at the pixel's distance, noise (no matches), and
// enough symbols for several blocks.
const Pattern kPatterns[] = {
    {"one row",
     {3000, 1, 8, kPngRgb},
     [](auto x, auto, auto k) { return std::uint8_t(x / 7 + k); }},
    {"one pixel wide",
     {1, 5000, 8, kPngGray},
     [](auto, auto y, auto) { return std::uint8_t(y / 9); }},
    {"16-bit",
     {700, 300, 16, kPngRgb},
     [](auto x, auto y, auto k) { return std::uint8_t(k % 2 ? (x * y) >> 3 : x / 50); }},
    {"palette indices",
     {600, 400, 8, kPngIndexed},
     [](auto x, auto y, auto) { return std::uint8_t((x / 40 + y / 30) % 7); }},
    {"alpha",
     {500, 400, 8, kPngRgba},
     [](auto x, auto y, auto k) { return std::uint8_t(k == 3 ? 255 : (x + 2 * y) / 4 + k); }},
    {"flat", {2000, 300, 8, kPngRgb}, [](auto, auto, auto k) { return std::uint8_t(10 * k); }},
    {"noise",
     {800, 300, 8, kPngRgb},
     [](auto x, auto y, auto k) { return std::uint8_t((x * 2654435761u + y * 40503u + k) >> 13); }},
    {"grey and alpha, 16-bit",
     {300, 300, 16, kPngGrayAlpha},
     [](auto x, auto y, auto k) { return std::uint8_t(k < 2 ? (x + y) / 3 : 255); }},
};

Bytes PatternRows(const Pattern& p) {
    const std::size_t n = PngWriter::RowBytes(p.header);
    const PngColourTypeInfo* info = FindPngColourType(p.header.colourType);
    const std::size_t pixelBytes = std::size_t(info->channels) * p.header.bitDepth / 8;
    Bytes rows(n * p.header.height);
    for (std::size_t y = 0; y < p.header.height; ++y)
        for (std::size_t i = 0; i < n; ++i)
            rows[y * n + i] = p.byte(i / pixelBytes, y, i % pixelBytes);
    return rows;
}

// The run encoder's parts, inflated by zlib, give back the filtered rows: cut as the writer
// cuts them, one row a part, and at byte offsets inside a run and inside a match.
TEST(RunDeflate, PatternRowsInflateToThemselvesHoweverCut) {
    for (const Pattern& p : kPatterns) {
        SCOPED_TRACE(p.what);
        const FilteredRows f = Filter(p.header, PatternRows(p));
        const std::size_t perPart = PngWriter::RowsPerPart(p.header);
        for (const auto& cuts : {std::vector<std::size_t>{}, EveryRows(f, perPart), EveryRows(f, 1),
                                 std::vector<std::size_t>{1, f.rowBytes + 5, f.bytes.size() / 2,
                                                          f.bytes.size() - 1}}) {
            SCOPED_TRACE(std::to_string(cuts.size() + 1) + " parts");
            ExpectInflatesToItself(f, cuts);
        }
    }
    // The flat picture's rows are one run each, far longer than one match; cut in the middle
    // of a run, both sides stay runs, and the whole codes to next to nothing.
    const Pattern& flat = kPatterns[5];
    const FilteredRows f = Filter(flat.header, PatternRows(flat));
    const RunDeflate whole(f.bytes, f.pixelBytes);
    EXPECT_LT(whole.Size(true), f.bytes.size() / 100);
}

// Very short data, where a part is shorter than the shortest match or has no match at all.
TEST(RunDeflate, ShortDataInflatesToItself) {
    for (const Bytes& data :
         {Bytes{0}, Bytes{7, 7}, Bytes{1, 1, 1}, Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}, Bytes(300, 4)}) {
        SCOPED_TRACE(std::to_string(data.size()) + " bytes");
        for (std::size_t pixelBytes : {1u, 3u, 8u}) {
            const FilteredRows f{data, data.size(), pixelBytes};
            ExpectInflatesToItself(f, {});
            if (data.size() > 1) ExpectInflatesToItself(f, {data.size() / 2});
        }
    }
}

// The PNG fixtures' pixels, filtered, coded in parts of the writer's size and of one row.
TEST(RunDeflate, FixtureRowsInflateToThemselves) {
    int tried = 0;
    for (const std::string& name : test::AllFixtures()) {
        if (!name.starts_with("png/") || !name.ends_with(".png")) continue;
        Frame frame;
        try {
            frame = kPngCodec.decode(test::ReadFileBytes(test::FixturePath(name)));
        } catch (const std::exception&) {
            continue;  // the damaged fixtures
        }
        SCOPED_TRACE(name);
        static constexpr std::uint8_t kTypeByChannels[] = {0, kPngGray, kPngGrayAlpha, kPngRgb,
                                                           kPngRgba};
        const PngHeader header{
            frame.width, frame.height, std::uint8_t(Is16Bit(frame.format) ? 16 : 8),
            frame.format == PixelFormat::Indexed ? std::uint8_t(kPngIndexed)
                                                 : kTypeByChannels[ChannelCount(frame.format)]};
        const FilteredRows f = Filter(header, frame.pixels);
        ExpectInflatesToItself(f, EveryRows(f, PngWriter::RowsPerPart(header)));
        ExpectInflatesToItself(f, EveryRows(f, 1));
        ++tried;
    }
    EXPECT_GT(tried, 30) << "the fixtures were not found or not decoded";
}

// Smooth rows go to the run encoder; rows whose repeats lie at other distances (a drawing
// with a pattern, as text is) to libdeflate's usual level; noisy rows, and smooth rows with a
// patterned band where runs come a little short of libdeflate's fast level, to that fast
// level when filtered; a part whose middle is blank but whose rows around it are patterned
// (a screenshot's empty line between text) and palette indices, even smooth ones, to the usual
// level. Each way the
// writer's file decodes to the rows.
TEST(CompressRowsPart, EachKindOfRowsTakesItsRoute) {
    const PngHeader header{1200, 900, 8, kPngRgb};
    Bytes smooth(std::size_t(header.width) * 3 * header.height);
    Bytes patterned(smooth.size()), noisy(smooth.size()), banded(smooth.size());
    Bytes blankMiddle(smooth.size());
    const std::size_t partMiddleRow = PngWriter::RowsPerPart(header) / 2;
    std::mt19937 random(5);
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        const std::size_t x = i % (header.width * 3) / 3, y = i / (header.width * 3);
        // Shading that does not repeat, with a speck of noise now and then, as in a sky.
        smooth[i] = std::uint8_t((x * x + 3 * y * y) / 5000 + (i % 3) * 50 + (random() % 40 == 0));
        patterned[i] = std::uint8_t(((x * x / 7 + y) % 13) * 19 + (i % 3));
        noisy[i] = std::uint8_t(x / 4 + random() % 24);
        // A third of the width patterned: runs take 1 to 20% more bytes than the fast level
        // (from 260 to 500 columns of the 1200).
        banded[i] = x < 400 ? patterned[i] : smooth[i];
        blankMiddle[i] = y + 12 > partMiddleRow && y < partMiddleRow + 12 ? 255 : patterned[i];
    }
    const struct {
        const char* what;
        const Bytes& rows;
        bool filtered;
        RowsRoute route;
    } cases[] = {
        {"smooth", smooth, true, RowsRoute::Runs},
        {"patterned", patterned, true, RowsRoute::Usual},
        {"noisy", noisy, true, RowsRoute::Fast},
        {"smooth with a patterned band", banded, true, RowsRoute::Fast},
        {"patterned around a blank middle", blankMiddle, true, RowsRoute::Usual},
        {"smooth indices", smooth, false, RowsRoute::Usual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PngHeader h =
            c.filtered ? header : PngHeader{header.width * 3, header.height, 8, kPngIndexed};
        const FilteredRows f = Filter(h, c.rows);
        const ByteView part = ByteView(f.bytes).first(PngWriter::RowsPerPart(h) * f.rowBytes);
        EXPECT_EQ(ChooseRowsRoute(part, f.pixelBytes, c.filtered), c.route);
        if (!c.filtered) continue;
        Bytes file;
        PngWriter writer(h, {}, {}, [&](ByteView piece) {
            file.insert(file.end(), piece.begin(), piece.end());
        });
        writer.AddRows(c.rows.data(), header.width * 3, header.height);
        writer.Finish();
        const Frame decoded = kPngCodec.decode(file);
        EXPECT_TRUE(Bytes(decoded.pixels.begin(), decoded.pixels.end()) == c.rows);
    }
}

}  // namespace
}  // namespace zandrel
