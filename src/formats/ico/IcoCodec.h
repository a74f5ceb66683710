#pragma once

#include "Codec.h"

namespace zandrel {

// Windows icons and cursors (ICO, CUR): the first image of the directory.
extern const Codec kIcoCodec;

}  // namespace zandrel
