#pragma once

#include "Codec.h"

namespace zandrel {

// WebP on libwebp: still pictures (lossy, lossless, with alpha) and the first frame of an
// animation.
extern const Codec kWebpCodec;

}  // namespace zandrel
