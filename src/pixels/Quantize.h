#pragma once

#include "Frame.h"

namespace zandrel {

// Brings an Rgb8 or Rgba8 frame to an Indexed one with at most 256 palette entries.
// A picture with at most 256 distinct colours keeps them exactly; otherwise an adaptive
// palette is chosen by median cut. Pixels under half opacity share one fully transparent
// entry; every other pixel is taken as opaque.
Frame QuantizeToPalette(const Frame& frame);

}  // namespace zandrel
