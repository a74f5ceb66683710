#include "Frame.h"

#include <algorithm>

#include "Errors.h"

namespace zandrel {

namespace {
FrameLimits gLimits;
}

int ChannelCount(PixelFormat format) {
    switch (format) {
        case PixelFormat::Indexed:
        case PixelFormat::Gray8:
        case PixelFormat::Gray16:
            return 1;
        case PixelFormat::GrayAlpha8:
        case PixelFormat::GrayAlpha16:
            return 2;
        case PixelFormat::Rgb8:
        case PixelFormat::Rgb16:
            return 3;
        case PixelFormat::Rgba8:
        case PixelFormat::Rgba16:
            return 4;
    }
    return 1;
}

bool Is16Bit(PixelFormat format) {
    return format >= PixelFormat::Gray16;
}

int BytesPerPixel(PixelFormat format) {
    return ChannelCount(format) * (Is16Bit(format) ? 2 : 1);
}

bool HasAlpha(PixelFormat format) {
    return format == PixelFormat::GrayAlpha8 || format == PixelFormat::Rgba8 ||
           format == PixelFormat::GrayAlpha16 || format == PixelFormat::Rgba16;
}

bool Frame::PaletteHasAlpha() const {
    return std::any_of(palette.begin(), palette.end(),
                       [](const PaletteEntry& e) { return e.a != 255; });
}

const FrameLimits& CurrentFrameLimits() {
    return gLimits;
}

void SetFrameLimits(const FrameLimits& limits) {
    gLimits = limits;
}

namespace {

[[noreturn]] void ThrowOutsideLimits(std::uint64_t width, std::uint64_t height) {
    throw EInvalidGraphic("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                          " outside the limits");
}

}  // namespace

void CheckFrameSides(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width > gLimits.maxSide || height > gLimits.maxSide)
        ThrowOutsideLimits(width, height);
}

void CheckFrameSize(std::uint64_t width, std::uint64_t height) {
    CheckFrameSides(width, height);
    if (width * height > gLimits.maxPixels) ThrowOutsideLimits(width, height);
}

namespace {

Frame UnsetFrame(std::uint32_t width, std::uint32_t height, PixelFormat format) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    frame.pixels.resize(frame.RowBytes() * frame.height);
    return frame;
}

}  // namespace

Frame MakeFrameForOverwrite(std::uint64_t width, std::uint64_t height, PixelFormat format) {
    CheckFrameSize(width, height);
    return UnsetFrame(std::uint32_t(width), std::uint32_t(height), format);
}

Frame AllocateFrame(std::uint32_t width, std::uint32_t height, PixelFormat format) {
    Frame frame = UnsetFrame(width, height, format);
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t(0));
    return frame;
}

Frame MakeFrame(std::uint64_t width, std::uint64_t height, PixelFormat format) {
    CheckFrameSize(width, height);
    return AllocateFrame(std::uint32_t(width), std::uint32_t(height), format);
}

}  // namespace zandrel
