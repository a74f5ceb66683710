#include "IccProfile.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zandrel {

namespace {

constexpr std::size_t kIccHeaderBytes = 128;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

}  // namespace

ProfileColour ColourOfProfile(ByteView profile) {
    if (profile.size() < kIccHeaderBytes) return ProfileColour::Other;
    const char* space = reinterpret_cast<const char*>(profile.data()) + 16;
    if (std::memcmp(space, "RGB ", 4) == 0) return ProfileColour::Rgb;
    if (std::memcmp(space, "GRAY", 4) == 0) return ProfileColour::Grey;
    if (std::memcmp(space, "CMYK", 4) == 0) return ProfileColour::Cmyk;
    return ProfileColour::Other;
}

std::string ProfileDescription(ByteView profile) {
    const std::unique_ptr<void, ProfileCloser> handle(
        cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    if (!handle) return {};
    const cmsUInt32Number size =
        cmsGetProfileInfoASCII(handle.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0) return {};
    std::vector<char> text(size);
    cmsGetProfileInfoASCII(handle.get(), cmsInfoDescription, "en", "US", text.data(), size);
    return std::string(text.data(), strnlen(text.data(), size));
}

}  // namespace zandrel
