// Runs one input through what ConvertImageFile does with it, from memory: content detection,
// decoding of the first frame, and re-encoding in each of the four written containers. The
// colour profile readers and Little CMS's judgement of a profile also see every input, whatever
// its container; once one profile has given a transform, later ones reuse it (the profile
// target makes each its own).
// Every failure must end as the converter's own error; anything else (a crash, a sanitizer
// report, another exception escaping) is a finding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "Errors.h"
#include "Frame.h"
#include "FuzzReport.h"
#include "Picture.h"
#include "SrgbConversion.h"
#include "SrgbTransforms.h"
#include "jpeg/JpegIccProfile.h"
#include "png/PngChunkIndex.h"
#include "png/PngIccp.h"

namespace {

// Small enough that a mutated header declaring a large picture fails at once instead of
// spending the run decoding and quantising big frames; large enough for every seed picture
// (the largest has 1536 pixels). The checks against the limits are the same at any size.
constexpr zandrel::FrameLimits kFuzzLimits{1024, std::uint64_t(1) << 12};

constexpr zandrel::TWICImageFormat kTargets[] = {zandrel::wifBmp, zandrel::wifPng, zandrel::wifJpeg,
                                                 zandrel::wifGif};

// The input read as a JPEG's APP2 profile parts, as a PNG's iCCP chunk, and as a profile itself.
void ReadProfiles(const std::uint8_t* data, std::size_t size) {
    const zandrel::ByteView bytes(data, size);
    zandrel::ReadJpegIccProfile(bytes);
    if (const std::optional<zandrel::ByteView> iccp = zandrel::PngChunkIndex(bytes).Iccp())
        zandrel::InflateIccpChunk(*iccp);
    zandrel::ProfileFitsFormat(bytes, zandrel::PixelFormat::Rgb8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zandrel::SetFrameLimits(kFuzzLimits);
    // Mutated profiles would each cost a new Little CMS transform; the profile target
    // fuzzes those.
    zandrel::ReuseSrgbTransformsAcrossProfiles(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadProfiles(data, size);
    zandrel::Picture source;
    try {
        source.LoadFromBytes(zandrel::Bytes(data, data + size));
    } catch (const zandrel::EInvalidGraphic& error) {
        if (gReportRefusal) gReportRefusal(error.Reason());
        return 0;
    }
    for (const zandrel::TWICImageFormat target : kTargets) {
        zandrel::Picture picture = source;
        picture.SetImageFormat(target);
        try {
            const zandrel::Bytes encoded = std::move(picture).Encode();
            if (encoded.empty()) __builtin_trap();
        } catch (const zandrel::EWriteError&) {
        }
    }
    return 0;
}
