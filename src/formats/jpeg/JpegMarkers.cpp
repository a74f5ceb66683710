#include "JpegMarkers.h"

#include <algorithm>

#include "common/Signature.h"

namespace zandrel {

namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;

// Markers that stand alone, without a length field.
bool IsStandalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= kStartOfImage);
}

bool IsFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::uint32_t BigEndian16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

void ReadFrameHeader(ByteView payload, std::uint8_t marker, JpegStreamSurvey& survey) {
    if (payload.size() < 6) return;
    const std::size_t count = payload[5];
    if (payload.size() < 6 + 3 * count) return;
    survey.hasFrame = true;
    survey.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    survey.arithmetic = marker >= 0xC9;
    survey.height = BigEndian16(&payload[1]);
    survey.width = BigEndian16(&payload[3]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t factors = payload[6 + 3 * i + 1];
        survey.components.push_back({std::max(factors >> 4, 1), std::max(factors & 15, 1)});
    }
}

// The end of the entropy-coded data that starts at pos: the next marker other than a
// stuffed zero or a restart marker.
std::size_t EntropyDataEnd(ByteView jpeg, std::size_t pos) {
    while (pos + 1 < jpeg.size()) {
        if (jpeg[pos] == 0xFF && jpeg[pos + 1] != 0 &&
            !(jpeg[pos + 1] >= 0xD0 && jpeg[pos + 1] <= 0xD7))
            return pos;
        ++pos;
    }
    return jpeg.size();
}

}  // namespace

std::uint64_t JpegStreamSurvey::Blocks() const {
    int hMax = 1, vMax = 1;
    for (const Component& c : components) hMax = std::max(hMax, c.h), vMax = std::max(vMax, c.v);
    std::uint64_t blocks = 0;
    for (const Component& c : components) {
        const std::uint64_t across = (std::uint64_t(width) * c.h + 8 * hMax - 1) / (8 * hMax);
        const std::uint64_t down = (std::uint64_t(height) * c.v + 8 * vMax - 1) / (8 * vMax);
        blocks += across * down;
    }
    return blocks;
}

JpegStreamSurvey SurveyJpegStream(ByteView jpeg) {
    JpegStreamSurvey survey;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != kStartOfImage) return survey;
    std::size_t pos = 2;
    while (pos < jpeg.size()) {
        if (jpeg[pos] != 0xFF) return survey;
        while (pos < jpeg.size() && jpeg[pos] == 0xFF) ++pos;
        if (pos >= jpeg.size()) return survey;
        const std::uint8_t marker = jpeg[pos++];
        if (marker == kEndOfImage) return survey;
        if (IsStandalone(marker)) continue;
        if (jpeg.size() - pos < 2) return survey;
        const std::size_t length = BigEndian16(&jpeg[pos]);
        if (length < 2 || length > jpeg.size() - pos) return survey;
        const ByteView payload = jpeg.subspan(pos + 2, length - 2);
        pos += length;
        if (IsFrameHeader(marker) && !survey.hasFrame) ReadFrameHeader(payload, marker, survey);
        if (marker == kStartOfScan) {
            ++survey.scans;
            const std::size_t end = EntropyDataEnd(jpeg, pos);
            survey.entropyBytes += end - pos;
            pos = end;
        }
    }
    return survey;
}

std::vector<JpegSegment> SegmentsBeforeFirstScan(ByteView jpeg) {
    std::vector<JpegSegment> segments;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != kStartOfImage) return segments;
    std::size_t pos = 2;
    while (pos < jpeg.size()) {
        if (jpeg[pos] != 0xFF) break;
        while (pos < jpeg.size() && jpeg[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= jpeg.size()) break;
        const std::uint8_t marker = jpeg[pos++];
        if (marker == kStartOfScan || marker == kEndOfImage) break;
        if (IsStandalone(marker)) continue;
        if (jpeg.size() - pos < 2) break;
        const std::size_t length = std::size_t(jpeg[pos]) << 8 | jpeg[pos + 1];
        if (length < 2 || length > jpeg.size() - pos) break;
        segments.push_back({marker, jpeg.subspan(pos + 2, length - 2), pos + length});
        pos += length;
    }
    return segments;
}

ByteView FirstExifSegment(ByteView jpeg) {
    for (const JpegSegment& segment : SegmentsBeforeFirstScan(jpeg))
        if (segment.marker == kApp1 && StartsWith(segment.payload, "Exif\0\0"))
            return segment.payload;
    return {};
}

}  // namespace zandrel
