#pragma once

#include <cstddef>
#include <cstdint>

namespace zandrel {

// The five PNG row filters, by their type byte.
enum class PngFilter : std::uint8_t { None, Sub, Up, Average, Paeth };

// Filters one row of `length` bytes against the row above it (`prior`, all zero for the first
// row); `bytesPerPixel` is the distance to the byte of the pixel on the left.
void ApplyPngFilter(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                    std::size_t length, int bytesPerPixel, std::uint8_t* out);

// Reverses a filter: rebuilds one row of `length` bytes from its filtered bytes and the row
// above it, already rebuilt (`prior`, all zero for the first row). `out` may be `filtered`
// itself but must not overlap `prior`.
void UndoPngFilter(PngFilter filter, const std::uint8_t* filtered, const std::uint8_t* prior,
                   std::size_t length, int bytesPerPixel, std::uint8_t* out);

struct PngRowLayout {
    std::size_t rowBytes = 0;
    int bytesPerPixel = 1;
    // Each row takes the filter whose output has the smallest sum of absolute values;
    // otherwise every row is stored unfiltered (the choice for palette indices).
    bool adaptive = true;
};

// Filters `count` rows that lie one after another at `rows`, the first against `prior` (all
// zero above a picture's first row), into `out`: each row after its filter type byte.
void FilterRows(const PngRowLayout& layout, const std::uint8_t* prior, const std::uint8_t* rows,
                std::uint32_t count, std::uint8_t* out);

}  // namespace zandrel
