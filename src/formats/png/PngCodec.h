#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kPngCodec;

}  // namespace zandrel
