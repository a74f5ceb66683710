#include "SrgbTransforms.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <list>
#include <memory>
#include <vector>

#include "PerThread.h"

namespace zandrel {

namespace {

// A batch rarely holds more distinct profiles than this; the least recently used goes first.
constexpr std::size_t kCachedTransforms = 8;

std::atomic<bool> reuseAcrossProfiles{false};

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

struct CacheEntry {
    std::vector<std::uint8_t> profile;
    cmsUInt32Number inputType = 0, outputType = 0;
    TransformHandle transform;
    bool nearIdentity = false;
};

// Every 8-bit grey, and a lattice of colours, each compared with what the transform makes of it.
bool IsNearIdentity(cmsHTRANSFORM transform, cmsUInt32Number inputType) {
    const bool grey = T_COLORSPACE(inputType) == PT_GRAY;
    std::vector<std::uint8_t> in, expected;
    for (int v = 0; v < 256; ++v) {
        if (grey)
            in.push_back(std::uint8_t(v));
        else
            in.insert(in.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
        expected.insert(expected.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    }
    if (!grey)
        for (int r = 0; r < 256; r += 51)
            for (int g = 0; g < 256; g += 51)
                for (int b = 0; b < 256; b += 51) {
                    const std::uint8_t rgb[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                    in.insert(in.end(), rgb, rgb + 3);
                    expected.insert(expected.end(), rgb, rgb + 3);
                }
    std::vector<std::uint8_t> out(expected.size());
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(out.size() / 3));
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(int(out[i]) - int(expected[i])) > 1) return false;
    return true;
}

CacheEntry MakeEntry(ByteView profile, cmsUInt32Number inputType, cmsUInt32Number outputType) {
    CacheEntry entry{{profile.begin(), profile.end()}, inputType, outputType, nullptr, false};
    const ProfileHandle source(
        cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    const ProfileHandle srgb(cmsCreate_sRGBProfile());
    if (!source || !srgb) return entry;
    const cmsUInt32Number flags = T_EXTRA(inputType) ? cmsFLAGS_COPY_ALPHA : 0;
    entry.transform.reset(cmsCreateTransform(source.get(), inputType, srgb.get(), outputType,
                                             INTENT_PERCEPTUAL, flags));
    if (entry.transform && (inputType == TYPE_RGB_8 || inputType == TYPE_GRAY_8) &&
        outputType == TYPE_RGB_8)
        entry.nearIdentity = IsNearIdentity(entry.transform.get(), inputType);
    return entry;
}

}  // namespace

SrgbTransform CachedSrgbTransform(ByteView profile, cmsUInt32Number inputType,
                                  cmsUInt32Number outputType) {
    std::list<CacheEntry>& cache = PerThread<std::list<CacheEntry>>();
    const bool anyProfile = reuseAcrossProfiles;
    auto found = std::find_if(cache.begin(), cache.end(), [&](const CacheEntry& e) {
        if (e.inputType != inputType || e.outputType != outputType) return false;
        if (anyProfile) return e.transform != nullptr;
        return std::equal(e.profile.begin(), e.profile.end(), profile.begin(), profile.end());
    });
    if (found == cache.end()) {
        if (cache.size() == kCachedTransforms) cache.pop_back();
        cache.push_front(MakeEntry(profile, inputType, outputType));
    } else {
        cache.splice(cache.begin(), cache, found);
    }
    return {cache.front().transform.get(), cache.front().nearIdentity};
}

void ReuseSrgbTransformsAcrossProfiles(bool reuse) {
    reuseAcrossProfiles = reuse;
}

}  // namespace zandrel
