#pragma once

#include <vector>

#include "Codec.h"

namespace zandrel {

// The profile an iCCP chunk's data holds: a name of 1 to 79 bytes, a zero byte, compression
// method 0 and a zlib stream of at most kMaxIccProfileBytes. Empty when any of it is malformed,
// the stream included: a damaged profile is ignored, never an error.
std::vector<std::uint8_t> InflateIccpChunk(ByteView data);

// The data of an iCCP chunk holding the profile, named by its description or "ICC Profile".
// Throws EWriteError when it cannot be compressed.
std::vector<std::uint8_t> MakeIccpChunk(ByteView profile);

}  // namespace zandrel
