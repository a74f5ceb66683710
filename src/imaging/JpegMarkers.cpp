#include "JpegMarkers.h"

#include "Signature.h"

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

}  // namespace

ByteView FirstExifSegment(ByteView jpeg) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != kStartOfImage) return {};
    std::size_t pos = 2;
    while (pos < jpeg.size()) {
        if (jpeg[pos] != 0xFF) return {};
        while (pos < jpeg.size() && jpeg[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= jpeg.size()) return {};
        const std::uint8_t marker = jpeg[pos++];
        if (marker == kStartOfScan || marker == kEndOfImage) return {};
        if (IsStandalone(marker)) continue;
        if (jpeg.size() - pos < 2) return {};
        const std::size_t length = std::size_t(jpeg[pos]) << 8 | jpeg[pos + 1];
        if (length < 2 || length > jpeg.size() - pos) return {};
        const ByteView payload = jpeg.subspan(pos + 2, length - 2);
        if (marker == kApp1 && StartsWith(payload, "Exif\0\0")) return payload;
        pos += length;
    }
    return {};
}

}  // namespace zandrel
