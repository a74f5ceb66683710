#pragma once

#include <lcms2.h>

#include "Bytes.h"
#include "Frame.h"

namespace zandrel {

// Little CMS transforms from embedded profiles to sRGB (perceptual intent), kept per thread and
// reused: creating one costs milliseconds, and the pictures of a batch mostly share a profile.
// A transform copies alpha along with the colour samples.
struct SrgbTransform {
    cmsHTRANSFORM transform = nullptr;
    // Whether the profile maps every 8-bit colour to sRGB within one step of itself, so that
    // converting would change nothing worth a change. Found for TYPE_RGB_8 or TYPE_GRAY_8 to
    // TYPE_RGB_8 only; false for other layouts.
    bool nearIdentity = false;
};

// The transform from `profile` for samples laid out as `inputType` to sRGB as `outputType`
// (Little CMS TYPE_ constants); its transform is nullptr when Little CMS refuses the profile
// or the layouts. Valid until the next call on the same thread.
SrgbTransform CachedSrgbTransform(ByteView profile, cmsUInt32Number inputType,
                                  cmsUInt32Number outputType);

// Fuzzing seam: when on, once Little CMS has made a transform for a pair of layouts, every
// later profile gets that one instead of one of its own, which takes a millisecond to make.
// The harnesses over the containers turn it on so that mutated profiles do not slow them
// down a hundredfold; Little CMS's reading of every profile is fuzzed by a target of its own.
void ReuseSrgbTransformsAcrossProfiles(bool reuse);

}  // namespace zandrel
