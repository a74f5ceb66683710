#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Expands an RLE8 (bitCount 8) or RLE4 (bitCount 4) stream into the indices of a zeroed
// Indexed frame; pixels the stream skips keep index 0. Runs that reach past the right
// edge or the top row are clipped. A stream that ends before the end-of-bitmap marker
// and before its last row throws EInvalidGraphic.
void ExpandBmpRle(ByteView stream, int bitCount, Frame& frame);

// Walks the stream as ExpandBmpRle would for a width x height picture, writing nothing, and
// throws where it would: a damaged stream is refused before its frame is allocated.
void CheckBmpRle(ByteView stream, int bitCount, std::uint32_t width, std::uint32_t height);

// Where the walk over a stream stands: the offset of its next code and its place in the picture,
// counted from the bottom row (as the rows are stored).
struct BmpRleMark {
    std::size_t offset = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// What a walk like CheckBmpRle's notes on the way, keeping no pixels: for every rowsPerMark-th
// stored row (from the bottom), where the walk first stands in that row or above it (for the
// rows after the end of the bitmap, at its end-of-bitmap code); where the walk ended; and the
// highest index written. Marks are kept for at most 65536 rows, whatever the height.
struct BmpRleSurvey {
    std::uint32_t rowsPerMark = 1;
    std::vector<BmpRleMark> marks;
    std::size_t end = 0;
    std::uint8_t highestIndex = 0;

    // Where a walk that is to reach row y (from the bottom) may start.
    const BmpRleMark& MarkBelow(std::uint32_t y) const { return marks[y / rowsPerMark]; }
};
// Throws where CheckBmpRle throws.
BmpRleSurvey SurveyBmpRle(ByteView stream, int bitCount, std::uint32_t width, std::uint32_t height);

// Expands the rows of a height-row picture from row top (counted from the top) into strip, a
// zeroed Indexed frame of the picture's width, walking from mark, the survey's mark at or below
// the strip's bottom row; the strip gets the indices ExpandBmpRle gives those rows.
void ExpandBmpRleRows(ByteView stream, int bitCount, std::uint32_t height, const BmpRleMark& mark,
                      std::uint32_t top, Frame& strip);

}  // namespace zandrel
