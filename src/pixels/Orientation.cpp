#include "Orientation.h"

#include <cstring>

namespace zandrel {

namespace {

struct SourcePoint {
    std::uint32_t x, y;
};

// Where the pixel at (x, y) of the upright picture lies in the stored one (w x h).
SourcePoint StoredPosition(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                           std::uint32_t h) {
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return {x, y};
    }
}

}  // namespace

Frame ApplyOrientation(Frame frame) {
    const int orientation = frame.orientation;
    if (orientation < 2 || orientation > 8) {
        frame.orientation = 1;
        return frame;
    }
    const bool swaps = orientation >= 5;
    // Every pixel of the upright frame is written below, so it is not cleared first.
    Frame upright = MakeFrameForOverwrite(swaps ? frame.height : frame.width,
                                          swaps ? frame.width : frame.height, frame.format);
    upright.indexBits = frame.indexBits;
    upright.palette = std::move(frame.palette);
    upright.iccProfile = std::move(frame.iccProfile);
    const std::size_t bpp = BytesPerPixel(frame.format);
    for (std::uint32_t y = 0; y < upright.height; ++y) {
        std::uint8_t* out = upright.Row(y);
        for (std::uint32_t x = 0; x < upright.width; ++x, out += bpp) {
            const SourcePoint from = StoredPosition(orientation, x, y, frame.width, frame.height);
            std::memcpy(out, frame.Row(from.y) + from.x * bpp, bpp);
        }
    }
    return upright;
}

}  // namespace zandrel
