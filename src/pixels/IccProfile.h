#pragma once

#include <cstddef>
#include <string>

#include "Bytes.h"

namespace zandrel {

// The largest embedded ICC profile a reader takes; a larger one is ignored before anything is
// allocated for it. Real profiles, those with large lookup tables included, stay well below.
constexpr std::size_t kMaxIccProfileBytes = std::size_t(4) << 20;

// The colour spaces of profiles that pictures carry.
enum class ProfileColour { Other, Rgb, Grey, Cmyk };

// The data colour space the profile's header names; Other for anything else or a header cut
// short. It says nothing of whether the rest of the profile can be used.
ProfileColour ColourOfProfile(ByteView profile);

// The profile's English description (its 'desc' tag) as it stands; empty when it has none or
// cannot be read.
std::string ProfileDescription(ByteView profile);

}  // namespace zandrel
