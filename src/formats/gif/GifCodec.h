#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kGifCodec;

}  // namespace zandrel
