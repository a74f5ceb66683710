#include "SrgbConversion.h"

#include <algorithm>
#include <vector>

#include "IccProfile.h"
#include "SrgbTransforms.h"

namespace zandrel {

namespace {

// The Little CMS layout of a frame's samples, native byte order for 16-bit ones.
cmsUInt32Number LayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray8:
            return TYPE_GRAY_8;
        case PixelFormat::GrayAlpha8:
            return TYPE_GRAYA_8;
        case PixelFormat::Gray16:
            return TYPE_GRAY_16;
        case PixelFormat::GrayAlpha16:
            return TYPE_GRAYA_16;
        case PixelFormat::Rgba8:
            return TYPE_RGBA_8;
        case PixelFormat::Rgb16:
            return TYPE_RGB_16;
        case PixelFormat::Rgba16:
            return TYPE_RGBA_16;
        case PixelFormat::Indexed:
        case PixelFormat::Rgb8:
            break;
    }
    return TYPE_RGB_8;
}

// The 8-bit layout of the plain pixels that a format's profile is checked with.
cmsUInt32Number CheckedLayoutOf(PixelFormat format) {
    return IsGrey(format) ? TYPE_GRAY_8 : TYPE_RGB_8;
}

void ConvertPalette(Frame& frame, cmsHTRANSFORM transform) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(frame.palette.size() * 3);
    for (const PaletteEntry& e : frame.palette) rgb.insert(rgb.end(), {e.r, e.g, e.b});
    cmsDoTransform(transform, rgb.data(), rgb.data(), cmsUInt32Number(frame.palette.size()));
    for (std::size_t i = 0; i < frame.palette.size(); ++i)
        frame.palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], frame.palette[i].a};
}

}  // namespace

bool IsGrey(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::GrayAlpha8 ||
           format == PixelFormat::Gray16 || format == PixelFormat::GrayAlpha16;
}

bool ProfileFitsFormat(ByteView profile, PixelFormat format) {
    const ProfileColour wanted = IsGrey(format) ? ProfileColour::Grey : ProfileColour::Rgb;
    if (ColourOfProfile(profile) != wanted) return false;
    return CachedSrgbTransform(profile, CheckedLayoutOf(format), TYPE_RGB_8).transform != nullptr;
}

bool ProfileIsNearSrgb(ByteView profile, PixelFormat format) {
    return CachedSrgbTransform(profile, CheckedLayoutOf(format), TYPE_RGB_8).nearIdentity;
}

Frame ConvertedToSrgb(Frame frame) {
    const std::vector<std::uint8_t> profile = std::move(frame.iccProfile);
    frame.iccProfile.clear();
    if (frame.format == PixelFormat::Indexed) {
        const SrgbTransform t = CachedSrgbTransform(profile, TYPE_RGB_8, TYPE_RGB_8);
        if (t.transform) ConvertPalette(frame, t.transform);
        return frame;
    }
    const PixelFormat target = HasAlpha(frame.format) ? PixelFormat::Rgba8 : PixelFormat::Rgb8;
    const SrgbTransform t = CachedSrgbTransform(profile, LayoutOf(frame.format), LayoutOf(target));
    if (!t.transform) return frame;
    if (frame.format == target) {  // the same layout: converted in place
        for (std::uint32_t y = 0; y < frame.height; ++y)
            cmsDoTransform(t.transform, frame.Row(y), frame.Row(y), frame.width);
        return frame;
    }
    Frame out = AllocateFrame(frame.width, frame.height, target);
    out.orientation = frame.orientation;
    for (std::uint32_t y = 0; y < frame.height; ++y)
        cmsDoTransform(t.transform, frame.Row(y), out.Row(y), frame.width);
    return out;
}

// Row y of RGB ends before row y + 1 of CMYK starts, so each CMYK row is taken aside before
// its RGB row overwrites it.
bool ConvertCmykToSrgbInPlace(ByteView profile, Frame& frame) {
    if (ColourOfProfile(profile) != ProfileColour::Cmyk) return false;
    const SrgbTransform t = CachedSrgbTransform(profile, TYPE_CMYK_8_REV, TYPE_RGB_8);
    if (!t.transform) return false;
    const std::size_t cmykRowBytes = std::size_t(frame.width) * 4;
    std::vector<std::uint8_t> cmykRow(cmykRowBytes);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* stored = frame.pixels.data() + y * cmykRowBytes;
        std::copy(stored, stored + cmykRowBytes, cmykRow.begin());
        cmsDoTransform(t.transform, cmykRow.data(), frame.Row(y), frame.width);
    }
    return true;
}

}  // namespace zandrel
