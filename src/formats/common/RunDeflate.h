#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bytes.h"

namespace zandrel {

// A deflate encoder for filtered image rows, where most repeats are runs of one residual (a
// flat or smoothly shaded area) or of one pixel's residuals. It looks for matches at the
// distance of one byte and of one pixel only (no hash tables), and codes the part in
// blocks of a fixed number of symbols, each with Huffman tables built from its own symbols
// (residuals change their spread across a picture). Its output depends only on the data and
// the pixel's size.
//
//   RunDeflate plan(data, pixelBytes);             // finds the matches, builds the tables
//   plan.Size(last);                               // the exact bytes Write will write
//   plan.Write(last, out);
//
// Every part but the last ends on a byte boundary with an empty stored block and no final
// block, as a sync flush ends it, so parts written one after another make one stream; the
// last ends the stream. A part never refers to data before it.
class RunDeflate {
public:
    // `pixelBytes` is the distance to the same byte of the pixel on the left. Matches at the
    // distance of the row above were tried and left out: on photographs they took the place of
    // cheaper runs and made the parts 4 to 19% larger even when at least 32 bytes long.
    RunDeflate(ByteView data, std::size_t pixelBytes);

    std::size_t Size(bool last) const;
    // Writes Size(last) bytes to `out`, which has room for Size(last) + 8 (the bit writer stores
    // eight bytes at a time).
    std::size_t Write(bool last, std::uint8_t* out) const;

private:
    struct Match {
        std::uint32_t position;
        std::uint16_t length;
        std::uint8_t distance;  // index into distances_
    };
    struct Code {
        std::uint32_t bits = 0;
        std::uint8_t length = 0;
    };

    struct Block {
        std::size_t start = 0, end = 0;            // the bytes it codes
        std::size_t firstMatch = 0, endMatch = 0;  // its matches in matches_
        // Literal and length codes, lengths' codes with their extra bits by match length, the
        // distances' codes with their extra bits.
        Code literal[286];
        Code byLength[259];
        Code distance[2];
        // The tables' description: code lengths and code-length symbols, ready to write.
        std::vector<Code> header;
        std::size_t bits = 0;  // of the header and the symbols, up to the end of the block
    };

    void FindMatches();
    void CutBlocks();
    void BuildCodes(Block& block) const;
    class BitWriter WriteBlock(const Block& block, bool final, class BitWriter writer) const;

    ByteView data_;
    std::size_t distances_[2] = {};
    int distanceCount_ = 0;
    std::vector<Match> matches_;
    std::vector<Block> blocks_;
};

}  // namespace zandrel
