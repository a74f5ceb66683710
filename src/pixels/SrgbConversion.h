#pragma once

#include <cstdint>

#include "Bytes.h"
#include "Frame.h"

namespace zandrel {

// Whether grey pixels: Gray8, GrayAlpha8, Gray16 and GrayAlpha16.
bool IsGrey(PixelFormat format);

// Whether Little CMS takes the profile as a description of pixels in this format (an RGB
// profile for colour and palettes, a grey one for grey) and can convert it to sRGB.
bool ProfileFitsFormat(ByteView profile, PixelFormat format);

// Whether the profile, fitting the format, is sRGB as far as 8-bit pixels can tell.
bool ProfileIsNearSrgb(ByteView profile, PixelFormat format);

// The frame converted from its profile (which must fit it) to sRGB with the perceptual intent:
// a palette entry by entry, other pixels to 8-bit RGB (grey included) with alpha kept. The
// result carries no profile. Throws std::bad_alloc when memory runs out.
Frame ConvertedToSrgb(Frame frame);

// Converts an Rgb8 frame whose buffer holds its pixels as CMYK, four bytes each and inverted as
// JPEG stores them (255 means no ink), through a CMYK profile into its own RGB rows, in place.
// False, with the frame untouched, when Little CMS does not take the profile.
bool ConvertCmykToSrgbInPlace(ByteView profile, Frame& frame);

}  // namespace zandrel
