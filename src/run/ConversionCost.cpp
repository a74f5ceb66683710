#include "ConversionCost.h"

#include <algorithm>

#include "CodecTable.h"
#include "FileMapping.h"
#include "Frame.h"
#include "StripConversion.h"

namespace zandrel {

namespace {

// Re-encoding holds two more frame-sized buffers beside the decoded frame: the frame brought to
// the encoder's format (or the encoder's work space) and the encoded bytes, which for the
// lossless containers come close to the frame's size.
constexpr std::uint64_t kBuffersWhenReencoding = 3;

bool WithinFrameLimits(const DeclaredFrame& frame) {
    const FrameLimits& limits = CurrentFrameLimits();
    return frame.width > 0 && frame.height > 0 && frame.width <= limits.maxSide &&
           frame.height <= limits.maxSide && frame.width * frame.height <= limits.maxPixels;
}

}  // namespace

ConversionCost EstimateConversion(const std::u16string& source, const Destination& destination) {
    if (const std::optional<std::uint64_t> strips = StripConversionBytes(source, destination.path))
        return {*strips, true};
    const FileMapping file(source);
    const ByteView bytes = file.Bytes();
    const Codec* codec = FindCodecByContent(bytes.first(std::min(bytes.size(), kProbeBytes)));
    if (!codec || !codec->declareFrame) return {bytes.size()};
    const std::optional<DeclaredFrame> frame = codec->declareFrame(bytes);
    if (!frame || !WithinFrameLimits(*frame)) return {bytes.size()};
    const bool reencoded = destination.codec && destination.codec->format != codec->format;
    return {bytes.size() + frame->Bytes() * (reencoded ? kBuffersWhenReencoding : 1)};
}

}  // namespace zandrel
