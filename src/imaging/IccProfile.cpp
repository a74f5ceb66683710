#include "IccProfile.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zandrel {

namespace {

constexpr std::size_t kIccHeaderBytes = 128;
constexpr std::size_t kMaxPngKeyword = 79;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// Printable Latin-1 (space to tilde, no-break space to y-umlaut) with every run of spaces
// made one and none left at either end.
std::string PngKeyword(const std::string& text) {
    std::string keyword;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA1;
        if (!printable) continue;
        if (byte == ' ' && (keyword.empty() || keyword.back() == ' ')) continue;
        keyword.push_back(c);
    }
    if (keyword.size() > kMaxPngKeyword) keyword.resize(kMaxPngKeyword);
    while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    return keyword;
}

}  // namespace

ProfileColour ColourOfProfile(ByteView profile) {
    if (profile.size() < kIccHeaderBytes) return ProfileColour::Other;
    const char* space = reinterpret_cast<const char*>(profile.data()) + 16;
    if (std::memcmp(space, "RGB ", 4) == 0) return ProfileColour::Rgb;
    if (std::memcmp(space, "GRAY", 4) == 0) return ProfileColour::Grey;
    if (std::memcmp(space, "CMYK", 4) == 0) return ProfileColour::Cmyk;
    return ProfileColour::Other;
}

std::string ProfileNameForPng(ByteView profile) {
    const std::unique_ptr<void, ProfileCloser> handle(
        cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    if (!handle) return {};
    const cmsUInt32Number size =
        cmsGetProfileInfoASCII(handle.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0) return {};
    std::vector<char> text(size);
    cmsGetProfileInfoASCII(handle.get(), cmsInfoDescription, "en", "US", text.data(), size);
    return PngKeyword(std::string(text.data(), strnlen(text.data(), size)));
}

}  // namespace zandrel
