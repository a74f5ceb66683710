#pragma once

#include <span>

#include "Frame.h"

namespace zandrel {

// What a target file can hold: the pixel formats its encoder accepts, whether an Indexed
// frame may carry non-opaque palette entries, and whether the frame's ICC profile is stored.
struct PixelStorage {
    std::span<const PixelFormat> storedFormats;
    bool storesPaletteAlpha = false;
    bool storesIccProfile = false;
};

}  // namespace zandrel
