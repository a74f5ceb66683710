#pragma once

#include <memory>

#include "Codec.h"

namespace zandrel {

// The quality every JPEG is written at, whole or in strips.
inline constexpr int kJpegEncodeQuality = 90;

// A reader of a single-scan (baseline or extended sequential) JPEG stream in strips of rows,
// through libjpeg's scanline interface, which then holds one row of MCUs; nullptr for a stream
// of several scans, or one whose headers the whole-frame decoder refuses. CMYK and YCCK rows
// become RGB as the whole-frame decoder makes them, strip by strip.
std::unique_ptr<StripReader> ReadJpegStrips(ByteView bytes);

// Whether the stream's headers declare a single scan: a sequential frame whose first scan holds
// every component (each component of a sequential frame is in exactly one scan).
bool JpegHasOneScan(ByteView bytes);

// Turns CMYK as libjpeg decodes it (Adobe's inverted values, four bytes a pixel, packed from
// the start of the frame's buffer) into the frame's Rgb8 rows, in place: through the embedded
// profile where Little CMS takes it as a CMYK profile, otherwise by the naive formula. It works
// row by row, so a picture converted strip by strip gets the bytes of one converted whole.
void ConvertDecodedCmyk(ByteView profile, Frame& frame);

// A writer of Gray8 or Rgb8 strips as the whole-frame encoder writes the frame: the same
// settings through libjpeg's scanline interface, the profile in the same place.
std::unique_ptr<StripWriter> WriteJpegStrips(const Frame& shape, ByteSink& out);

}  // namespace zandrel
