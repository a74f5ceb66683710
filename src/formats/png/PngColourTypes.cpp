#include "PngColourTypes.h"

#include "Errors.h"

namespace zandrel {

namespace {

constexpr std::uint32_t Depths(std::initializer_list<int> depths) {
    std::uint32_t mask = 0;
    for (int depth : depths) mask |= 1u << depth;
    return mask;
}

using enum PixelFormat;

constexpr PngColourTypeInfo kColourTypes[] = {
    {kPngGray, 1, Depths({1, 2, 4, 8, 16}), Gray8, Gray16, GrayAlpha8, GrayAlpha16},
    {kPngRgb, 3, Depths({8, 16}), Rgb8, Rgb16, Rgba8, Rgba16},
    {kPngIndexed, 1, Depths({1, 2, 4, 8}), Indexed, Indexed, Indexed, Indexed},
    {kPngGrayAlpha, 2, Depths({8, 16}), GrayAlpha8, GrayAlpha16, GrayAlpha8, GrayAlpha16},
    {kPngRgba, 4, Depths({8, 16}), Rgba8, Rgba16, Rgba8, Rgba16},
};

}  // namespace

const PngColourTypeInfo* FindPngColourType(int type) {
    for (const PngColourTypeInfo& info : kColourTypes)
        if (info.type == type) return &info;
    return nullptr;
}

bool PngDepthAllowed(const PngColourTypeInfo& info, int bitDepth) {
    return bitDepth > 0 && bitDepth <= 16 && (info.depths >> bitDepth & 1);
}

PixelFormat PngFrameFormat(const PngColourTypeInfo& info, int bitDepth, bool hasColourKey) {
    if (bitDepth == 16) return hasColourKey ? info.withKey16 : info.format16;
    return hasColourKey ? info.withKey8 : info.format8;
}

PngColourType PngColourTypeFor(PixelFormat format) {
    for (const PngColourTypeInfo& info : kColourTypes)
        if (info.format8 == format || info.format16 == format) return info.type;
    throw EWriteError();
}

}  // namespace zandrel
