#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Codec.h"

namespace zandrel {

// libtiff reading a file held in memory: a client open over the bytes, which it maps rather
// than copies, with error and warning handlers that record its complaints about the file
// instead of printing them.

// The input, served to libtiff as a read-only memory-mapped file.
struct TiffMemoryFile {
    ByteView bytes;
    std::uint64_t position = 0;
    // Errors libtiff reported; libjpeg's warnings inside JPEG strips count as errors too, since
    // libjpeg pads corrupt data with grey and only warns.
    bool failed = false;
    // The first of those, as "module: message", for the reason of the refusal.
    std::string complaint{};
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file's first directory. Throws EInvalidGraphic when libtiff cannot read one or
// complains while reading it.
TiffHandle OpenTiff(TiffMemoryFile& file);

// Refuses the file, naming libtiff's first complaint about it where it made one, otherwise
// what was found wrong.
[[noreturn]] void RefuseTiff(const TiffMemoryFile& file, const std::string& found);
[[noreturn]] void RefuseTiff(TIFF* tiff, const std::string& found);

}  // namespace zandrel
