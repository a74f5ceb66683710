#include "ColourForTarget.h"

#include <algorithm>

#include "SrgbConversion.h"

namespace zandrel {

bool ColourReadyFor(const Frame& frame, const PixelStorage& target) {
    if (frame.iccProfile.empty()) return true;
    if (!target.storesIccProfile) return false;
    const auto& stored = target.storedFormats;
    return !IsGrey(frame.format) ||
           std::find(stored.begin(), stored.end(), PixelFormat::Gray8) != stored.end();
}

Frame PrepareColourFor(Frame frame, const PixelStorage& target) {
    if (ColourReadyFor(frame, target)) return frame;
    if (ProfileIsNearSrgb(frame.iccProfile, frame.format)) {
        frame.iccProfile.clear();
        return frame;
    }
    return ConvertedToSrgb(std::move(frame));
}

}  // namespace zandrel
