#pragma once

#include "Codec.h"

namespace zandrel {

// The payload of the first APP1 segment that begins with "Exif\0\0" among the segments in
// front of the first scan of a JPEG stream; empty when there is none. Stops quietly at
// the first malformed or truncated segment.
ByteView FirstExifSegment(ByteView jpeg);

}  // namespace zandrel
