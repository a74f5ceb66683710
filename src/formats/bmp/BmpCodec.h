#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kBmpCodec;

}  // namespace zandrel
