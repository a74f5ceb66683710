#pragma once

#include <memory>

#include "Codec.h"

namespace zandrel {

// A reader in strips of the non-interlaced files the fast reader takes, their image data
// inflated and unfiltered a few rows at a time; nullptr for any other file (interlaced, or one
// the fast reader leaves to libspng), which is then decoded whole. Damage found in the image
// data is refused with the reason the whole-frame decoder gives for it.
std::unique_ptr<StripReader> ReadPngStrips(ByteView bytes);

}  // namespace zandrel
