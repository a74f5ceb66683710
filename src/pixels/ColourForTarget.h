#pragma once

#include "Frame.h"
#include "PixelStorage.h"

namespace zandrel {

// Whether the frame can go to the target with its colour as it is: it has no profile, or the
// target writes profiles and the frame stays grey or colour, as its profile describes, in the
// formats the target stores (grey going to BMP becomes colour, for which a grey profile is wrong).
bool ColourReadyFor(const Frame& frame, const PixelStorage& target);

// The frame as the target should receive it: unchanged when its colour is ready; otherwise its
// pixels converted to sRGB, unless the profile is sRGB already, and the profile removed.
Frame PrepareColourFor(Frame frame, const PixelStorage& target);

}  // namespace zandrel
