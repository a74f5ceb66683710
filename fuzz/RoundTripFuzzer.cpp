// Decodes one input and writes its frame to each lossless container (PNG, BMP) in the pixel
// format that container stores, then decodes what was written: the size and every pixel's
// colour must come back as written. Anything else is a finding.

#include <cstddef>
#include <cstdint>

#include "Errors.h"
#include "FrameColours.h"
#include "FuzzReport.h"
#include "Picture.h"
#include "PixelConvert.h"
#include "bmp/BmpCodec.h"
#include "png/PngCodec.h"

namespace {

// As small as the conversion harness's, for the same reason.
constexpr zandrel::FrameLimits kFuzzLimits{1024, std::uint64_t(1) << 12};

void ExpectRoundTrip(const zandrel::Frame& source, const zandrel::Codec& codec) {
    const zandrel::Frame stored = zandrel::ToStoredFormat(source, codec.Storage());
    zandrel::Bytes encoded;
    try {
        encoded = codec.encode(stored);
    } catch (const zandrel::EWriteError&) {
        return;  // a frame the container cannot hold is refused, never written short
    }
    if (!SameColours(codec.decode(encoded), stored)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zandrel::SetFrameLimits(kFuzzLimits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zandrel::Picture picture;
    try {
        picture.LoadFromBytes(zandrel::Bytes(data, data + size));
    } catch (const zandrel::EInvalidGraphic& error) {
        if (gReportRefusal) gReportRefusal(error.Reason());
        return 0;
    }
    ExpectRoundTrip(picture.DecodedFrame(), zandrel::kPngCodec);
    ExpectRoundTrip(picture.DecodedFrame(), zandrel::kBmpCodec);
    return 0;
}
