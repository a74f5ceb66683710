#pragma once

#include <cstddef>

#include "Codec.h"

namespace zandrel::test {

// Offset just past the first image's data of a GIF: header, colour tables and extensions
// walked by hand, independently of the decoder under test. The file's size when it ends first.
std::size_t GifFirstImageEnd(const Bytes& gif);

}  // namespace zandrel::test
