#pragma once

#include <vector>

#include "Codec.h"

namespace zandrel {

// The ICC profile carried by the APP2 "ICC_PROFILE" segments in front of the first scan, its
// parts joined. Empty unless the parts are numbered 1 to N in the order they stand, all with
// the same N, and hold at most kMaxIccProfileBytes together: a profile with a part missing,
// repeated or out of place is ignored.
std::vector<std::uint8_t> ReadJpegIccProfile(ByteView jpeg);

// The payloads of the APP2 segments that carry the profile: "ICC_PROFILE", the part's number and
// the count of parts, then at most 65519 profile bytes each. Throws EWriteError for an empty
// profile or one too large for 255 parts.
std::vector<Bytes> JpegIccPayloads(ByteView profile);

// The JPEG stream with the profile inserted as APP2 segments of at most 65519 profile bytes
// each, after the JFIF segment (or after the start of image when there is none).
// Throws EWriteError for a profile too large for 255 parts.
Bytes WithJpegIccProfile(const Bytes& jpeg, ByteView profile);

}  // namespace zandrel
