// One input as an embedded ICC profile: whether Little CMS takes it for colour, grey and
// 16-bit pixels, whether it is near sRGB, and small frames converted through it (true colour
// with alpha, grey, a palette). Every transform is made anew, as for a file's own profile.
// A profile Little CMS refuses is ignored; anything else going wrong is a finding.

#include <cstddef>
#include <cstdint>

#include "Frame.h"
#include "SrgbConversion.h"

namespace {

zandrel::Frame SmallFrame(zandrel::PixelFormat format, zandrel::ByteView profile) {
    zandrel::Frame frame = zandrel::MakeFrame(3, 2, format);
    const bool indexed = format == zandrel::PixelFormat::Indexed;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint8_t(indexed ? i % 3 : i * 37);
    if (indexed) frame.palette = {{0, 0, 0, 255}, {255, 128, 0, 200}, {10, 200, 90, 0}};
    frame.iccProfile.assign(profile.begin(), profile.end());
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zandrel::ByteView profile(data, size);
    for (zandrel::PixelFormat format :
         {zandrel::PixelFormat::Rgba8, zandrel::PixelFormat::Gray8, zandrel::PixelFormat::Rgb16,
          zandrel::PixelFormat::Indexed}) {
        if (!zandrel::ProfileFitsFormat(profile, format)) continue;
        zandrel::ProfileIsNearSrgb(profile, format);
        const zandrel::Frame converted = zandrel::ConvertedToSrgb(SmallFrame(format, profile));
        if (!converted.iccProfile.empty()) __builtin_trap();
    }
    return 0;
}
