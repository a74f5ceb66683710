#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "Codec.h"
#include "Frame.h"
#include "WorkerPool.h"

namespace zandrel {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 8;
    std::uint8_t colourType = 0;
};

// Writes one PNG file as its rows arrive, so that a picture need not be whole in memory.
//
//   PngWriter png(header, palette, iccProfile, sink);   // signature, IHDR, iCCP, PLTE, tRNS
//   png.AddRows(strip, stride, count);                   // as often as needed, rows in order
//   png.Finish();                                        // the last IDAT and IEND
//
// Rows come in PNG's byte order (16-bit samples big-endian, indices packed), `stride` bytes
// apart, in strips of any number of rows; the writer copies them, so a strip's memory may be
// reused once AddRows returns. The rows are cut into parts of a fixed number of rows that
// depends only on the header; as soon as a part's rows are in, it is filtered (each row
// against the one above it, which the writer keeps) and compressed on the pool's threads,
// and finished parts go to the sink in order, one IDAT chunk each. So the file is the same
// bytes however the rows are cut into strips and whatever the number of threads, and the
// writer holds only the parts under way (a few per thread of the pool), not the picture.
// True colour and grey rows are filtered adaptively, palette indices stored unfiltered.
//
// The sink receives the file in order, in pieces. Compression failures throw EWriteError,
// from AddRows or Finish; giving more rows than the header's height, or fewer before Finish,
// throws std::invalid_argument. A writer destroyed unfinished (after a failure) waits for
// the parts under way and writes nothing more.
class PngWriter {
public:
    using Sink = std::function<void(ByteView)>;

    PngWriter(const PngHeader& header, std::span<const PaletteEntry> palette, ByteView iccProfile,
              Sink sink, WorkerPool& pool = SharedWorkers());
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Bytes in one row as PNG stores it, before its filter byte.
    static std::size_t RowBytes(const PngHeader& header);
    // Rows in each part (the last part may have fewer): a strip of this many rows, or a
    // multiple, starts a part's compression at once.
    static std::uint32_t RowsPerPart(const PngHeader& header);

    void AddRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count);
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zandrel
