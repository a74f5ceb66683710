#pragma once

#include <cstdint>
#include <vector>

#include "Codec.h"

namespace zandrel {

// A marker segment with a length field: its marker, its payload (after the length) and the
// offset just past it in the stream.
struct JpegSegment {
    std::uint8_t marker = 0;
    ByteView payload;
    std::size_t end = 0;
};

// The marker segments in front of the first scan, in file order. Stops quietly at the first
// malformed or truncated segment.
std::vector<JpegSegment> SegmentsBeforeFirstScan(ByteView jpeg);

// The payload of the first APP1 segment that begins with "Exif\0\0" among the segments in
// front of the first scan of a JPEG stream; empty when there is none. Stops quietly at
// the first malformed or truncated segment.
ByteView FirstExifSegment(ByteView jpeg);

// What the marker structure of a JPEG stream declares, read without decoding: the frame
// header, the number of scans and how many bytes of entropy-coded data they hold. Stops
// quietly at the end of the data or at the first malformed segment (the decoder then fails).
struct JpegStreamSurvey {
    bool hasFrame = false;
    bool progressive = false;
    bool arithmetic = false;
    std::uint32_t width = 0, height = 0;
    struct Component {
        int h = 1, v = 1;
    };
    std::vector<Component> components;
    int scans = 0;
    std::uint64_t entropyBytes = 0;

    // 8x8 blocks the frame holds over all components, edge blocks included.
    std::uint64_t Blocks() const;
};

JpegStreamSurvey SurveyJpegStream(ByteView jpeg);

}  // namespace zandrel
