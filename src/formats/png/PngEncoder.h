#pragma once

#include "Codec.h"

namespace zandrel {

// A frame as a PNG of the colour type and depth that store its format: true colour and grey
// rows filtered adaptively, palette indices packed to the fewest bits and left unfiltered.
// Throws EWriteError for a frame with no pixels or whose buffer does not match its size.
Bytes EncodePng(const Frame& frame);

// The same for a frame not needed afterwards, released once the file is written.
Bytes EncodePngReusingFrame(Frame&& frame);

}  // namespace zandrel
