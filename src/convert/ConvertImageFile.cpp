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

void ConvertImageFile(const std::u16string& SourceFileName, const std::u16string& DestFileName) {
    Picture picture;
    picture.LoadFromFile(SourceFileName);
    if (const auto target = TargetFormatForExtension(ExtensionPart(DestFileName)))
        picture.SetImageFormat(*target);
    std::move(picture).SaveToFile(DestFileName);
}

}  // namespace zandrel
