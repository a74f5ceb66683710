#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Codec.h"
#include "WorkerPool.h"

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

// Supplies row y in the byte order PNG stores; it may build the row in `scratch`, which
// holds one row and stays untouched until the next call with the same scratch.
using PngRowSource = std::function<const std::uint8_t*(std::uint32_t y, std::uint8_t* scratch)>;

struct PngScanlines {
    std::uint32_t height = 0;
    std::size_t rowBytes = 0;
    int bytesPerPixel = 1;
    // Each row takes the filter whose output has the smallest sum of absolute values;
    // otherwise every row is stored unfiltered (the choice for palette indices).
    bool adaptive = true;
};

// The image data as PNG compresses it: each row preceded by its filter type byte. It lies
// either in a buffer of its own, not cleared before the rows are written into it (which saves
// a pass over the picture), or in the pixel buffer the rows were filtered in.
struct FilteredRows {
    std::unique_ptr<std::uint8_t[]> ownBuffer;
    std::vector<std::uint8_t> reusedBuffer;
    std::size_t size = 0;

    const std::uint8_t* Data() const { return ownBuffer ? ownBuffer.get() : reusedBuffer.data(); }
};

// Large images are cut into bands of rows of about 1 MiB, filtered on the pool's threads.
FilteredRows FilterScanlines(const PngScanlines& layout, const PngRowSource& rows,
                             WorkerPool& pool = SharedWorkers());

// The same for rows stored one after another in `pixels`, filtered within that buffer, which
// grows by one byte per row; with that much spare capacity no second copy of the picture is
// made. Each band is filtered from its last row up, so the row above the one being filtered is
// still intact; the few rows a band needs from where earlier bands write are copied first.
FilteredRows FilterScanlinesInPlace(const PngScanlines& layout, std::vector<std::uint8_t> pixels,
                                    WorkerPool& pool = SharedWorkers());

}  // namespace zandrel
