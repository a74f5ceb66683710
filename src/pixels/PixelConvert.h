#pragma once

#include "Frame.h"
#include "PixelStorage.h"

namespace zandrel {

// Whether the target's encoder takes the frame as it is.
bool IsStoredBy(const Frame& frame, const PixelStorage& target);

// Brings a frame to the nearest pixel format the target's encoder stores: 16-bit samples to
// 8 bits, palettes expanded where the container has none (or cannot store their alpha),
// grey to a grey palette where only palettes are stored, alpha composited over white where
// none can be stored, and true colour quantised where only palettes are stored.
Frame ToStoredFormat(Frame frame, const PixelStorage& target);

}  // namespace zandrel
