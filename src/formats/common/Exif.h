#pragma once

#include "Codec.h"

namespace zandrel {

// The orientation tag (1 to 8) of an EXIF block: TIFF-structured bytes, optionally preceded
// by the "Exif\0\0" marker that JPEG's APP1 segment carries. 1 (upright) when the block holds
// no valid orientation.
int ExifOrientation(ByteView exif);

}  // namespace zandrel
