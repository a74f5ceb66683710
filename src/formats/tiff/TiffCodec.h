#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kTiffCodec;

}  // namespace zandrel
