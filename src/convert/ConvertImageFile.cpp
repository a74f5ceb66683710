#include "ConvertImageFile.h"

#include <utility>

#include "Naming.h"
#include "Picture.h"

namespace zandrel {

namespace {

std::u16string AsciiLowerCase(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return lower;
}

}  // namespace

std::optional<TWICImageFormat> TargetFormatForExtension(std::u16string_view extension) {
    const std::u16string lower = AsciiLowerCase(extension);
    if (lower == u".bmp") return wifBmp;
    if (lower == u".png") return wifPng;
    if (lower == u".jpg") return wifJpeg;
    if (lower == u".gif") return wifGif;
    return std::nullopt;
}

void ConvertImageFile(const std::u16string& SourceFileName, const std::u16string& DestFileName) {
    Picture picture;
    picture.LoadFromFile(SourceFileName);
    if (const auto target = TargetFormatForExtension(ExtensionPart(DestFileName)))
        picture.SetImageFormat(*target);
    std::move(picture).SaveToFile(DestFileName);
}

}  // namespace zandrel
