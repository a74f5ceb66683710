#pragma once

#include "Codec.h"
#include "Frame.h"

namespace zandrel {

// Whether the frame can go to the codec with its colour as it is: it has no profile, or the
// codec writes profiles and the frame stays grey or colour, as its profile describes, in the
// formats the codec stores (grey going to BMP becomes colour, for which a grey profile is wrong).
bool ColourReadyFor(const Frame& frame, const Codec& codec);

// The frame as the codec should receive it: unchanged when its colour is ready; otherwise its
// pixels converted to sRGB, unless the profile is sRGB already, and the profile removed.
Frame PrepareColourFor(Frame frame, const Codec& codec);

}  // namespace zandrel
