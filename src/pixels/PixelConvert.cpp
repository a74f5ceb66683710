#include "PixelConvert.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Quantize.h"

namespace zandrel {

namespace {

bool Stores(const PixelStorage& target, PixelFormat format) {
    return std::find(target.storedFormats.begin(), target.storedFormats.end(), format) !=
           target.storedFormats.end();
}

Frame Reformatted(const Frame& frame, PixelFormat format) {
    Frame out = AllocateFrame(frame.width, frame.height, format);
    out.orientation = frame.orientation;
    out.iccProfile = frame.iccProfile;
    return out;
}

std::uint8_t To8Bit(std::uint16_t v) {
    return std::uint8_t((v * 255u + 32767u) / 65535u);
}

PixelFormat EightBitCounterpart(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray16:
            return PixelFormat::Gray8;
        case PixelFormat::GrayAlpha16:
            return PixelFormat::GrayAlpha8;
        case PixelFormat::Rgb16:
            return PixelFormat::Rgb8;
        default:
            return PixelFormat::Rgba8;
    }
}

Frame NarrowTo8Bit(const Frame& frame) {
    Frame out = Reformatted(frame, EightBitCounterpart(frame.format));
    const std::size_t samples = out.pixels.size();
    for (std::size_t i = 0; i < samples; ++i) {
        std::uint16_t v;
        std::memcpy(&v, frame.pixels.data() + 2 * i, 2);
        out.pixels[i] = To8Bit(v);
    }
    return out;
}

Frame ExpandPalette(const Frame& frame, bool keepAlpha) {
    Frame out = Reformatted(frame, keepAlpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    const std::size_t bpp = keepAlpha ? 4 : 3;
    std::uint8_t* o = out.pixels.data();
    for (std::uint8_t index : frame.pixels) {
        const PaletteEntry e =
            index < frame.palette.size() ? frame.palette[index] : PaletteEntry{0, 0, 0, 255};
        o[0] = e.r, o[1] = e.g, o[2] = e.b;
        if (keepAlpha) o[3] = e.a;
        o += bpp;
    }
    return out;
}

Frame GreyToPalette(Frame frame) {
    frame.format = PixelFormat::Indexed;
    frame.indexBits = 8;
    frame.palette.resize(256);
    for (int v = 0; v < 256; ++v)
        frame.palette[v] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
    return frame;
}

// Spreads each pixel's grey (and alpha) over the colour channels.
Frame GreyToColour(const Frame& frame) {
    const bool alpha = frame.format == PixelFormat::GrayAlpha8;
    Frame out = Reformatted(frame, alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    const std::size_t inBpp = alpha ? 2 : 1, outBpp = alpha ? 4 : 3;
    const std::size_t count = std::size_t(frame.width) * frame.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &frame.pixels[i * inBpp];
        std::uint8_t* o = &out.pixels[i * outBpp];
        o[0] = o[1] = o[2] = p[0];
        if (alpha) o[3] = p[1];
    }
    return out;
}

// Drops the alpha channel of GrayAlpha8 or Rgba8, blending each pixel over white.
Frame CompositeOverWhite(const Frame& frame) {
    const bool grey = frame.format == PixelFormat::GrayAlpha8;
    Frame out = Reformatted(frame, grey ? PixelFormat::Gray8 : PixelFormat::Rgb8);
    const std::size_t colours = grey ? 1 : 3;
    const std::size_t count = std::size_t(frame.width) * frame.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &frame.pixels[i * (colours + 1)];
        const unsigned alpha = p[colours];
        for (std::size_t c = 0; c < colours; ++c)
            out.pixels[i * colours + c] =
                std::uint8_t((p[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
    return out;
}

// One step toward the target's formats; every step ends nearer to one that it stores.
Frame StepTowardStored(Frame frame, const PixelStorage& target) {
    switch (frame.format) {
        case PixelFormat::Gray16:
        case PixelFormat::GrayAlpha16:
        case PixelFormat::Rgb16:
        case PixelFormat::Rgba16:
            return NarrowTo8Bit(frame);
        case PixelFormat::Indexed:
            return ExpandPalette(frame, frame.PaletteHasAlpha());
        case PixelFormat::Gray8:
            return Stores(target, PixelFormat::Indexed) ? GreyToPalette(std::move(frame))
                                                        : GreyToColour(frame);
        case PixelFormat::GrayAlpha8:
            if (!Stores(target, PixelFormat::Rgba8) && Stores(target, PixelFormat::Gray8))
                return CompositeOverWhite(frame);
            return GreyToColour(frame);
        case PixelFormat::Rgb8:
            return QuantizeToPalette(frame);
        case PixelFormat::Rgba8:
            return Stores(target, PixelFormat::Rgb8) ? CompositeOverWhite(frame)
                                                     : QuantizeToPalette(frame);
    }
    throw std::logic_error("unknown pixel format");
}

}  // namespace

bool IsStoredBy(const Frame& frame, const PixelStorage& target) {
    if (!Stores(target, frame.format)) return false;
    return frame.format != PixelFormat::Indexed || target.storesPaletteAlpha ||
           !frame.PaletteHasAlpha();
}

Frame ToStoredFormat(Frame frame, const PixelStorage& target) {
    for (int steps = 0; steps < 4; ++steps) {
        if (IsStoredBy(frame, target)) return frame;
        frame = StepTowardStored(std::move(frame), target);
    }
    if (IsStoredBy(frame, target)) return frame;
    throw std::logic_error("encoder stores no format reachable from this frame");
}

}  // namespace zandrel
