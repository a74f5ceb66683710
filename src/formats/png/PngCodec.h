#pragma once

#include "Codec.h"

namespace zandrel {

extern const Codec kPngCodec;

// The general decoder, which kPngCodec falls back to for every file its fast path does not
// take (interlaced images, other chunks, damage); exposed so that tests can compare the two.
Frame DecodePngWithLibspng(ByteView bytes);

}  // namespace zandrel
