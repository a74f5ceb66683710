#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kJpegXrCodec;

}  // namespace zandrel
