#include "ConvertImageFile.h"

#include <utility>

#include "CodecTable.h"
#include "Naming.h"
#include "Picture.h"

namespace zandrel {

std::optional<TWICImageFormat> TargetFormatForExtension(std::u16string_view extension) {
    if (const Codec* codec = CodecWritingExtension(extension)) return codec->format;
    return std::nullopt;
}

void ConvertImageFile(const std::u16string& source, const std::u16string& destination) {
    Picture picture;
    picture.LoadFromFile(source);
    SaveConvertedPicture(std::move(picture), destination);
}

void SaveConvertedPicture(Picture&& picture, const std::u16string& destination) {
    if (const auto target = TargetFormatForExtension(ExtensionPart(destination)))
        picture.SetImageFormat(*target);
    std::move(picture).SaveToFile(destination);
}

}  // namespace zandrel
