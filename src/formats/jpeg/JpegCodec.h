#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kJpegCodec;

}  // namespace zandrel
