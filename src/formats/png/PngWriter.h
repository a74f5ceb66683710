#pragma once

#include <cstdint>
#include <span>

#include "Codec.h"
#include "Frame.h"
#include "PngFilter.h"

namespace zandrel {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 8;
    std::uint8_t colourType = 0;
};

// A whole PNG file: signature, IHDR, the ICC profile (iCCP) when one is given, the palette
// (PLTE, and tRNS when an entry is not opaque) when one is given, the filtered image data
// compressed as one zlib stream in IDAT chunks, and IEND. The filtered data is released once it is
// compressed, in parts on the pool's threads; the bytes do not depend on the number of threads.
// Throws EWriteError when the data cannot be compressed.
Bytes WritePng(const PngHeader& header, std::span<const PaletteEntry> palette, ByteView iccProfile,
               FilteredRows filtered, WorkerPool& pool = SharedWorkers());

}  // namespace zandrel
