#include "ConvertImageFile.h"

#include <utility>

#include "CodecTable.h"
#include "FileAccess.h"
#include "Naming.h"
#include "Picture.h"
#include "StripConversion.h"

namespace zandrel {

std::optional<TWICImageFormat> TargetFormatForExtension(std::u16string_view extension) {
    if (const Codec* codec = CodecWritingExtension(extension)) return codec->format;
    return std::nullopt;
}

void ConvertImageFile(const std::u16string& source, const std::u16string& destination) {
    if (ConvertInStrips(source, destination, kStripsFromFrameBytes)) return;
    Picture picture;
    picture.LoadFromFile(source);
    WriteFileReplacing(destination, ConvertedBytes(std::move(picture), destination));
}

void AimAtDestination(Picture& picture, const std::u16string& destination) {
    if (const auto target = TargetFormatForExtension(ExtensionPart(destination)))
        picture.SetImageFormat(*target);
}

Bytes ConvertedBytes(Picture&& picture, const std::u16string& destination) {
    AimAtDestination(picture, destination);
    return std::move(picture).Encode();
}

}  // namespace zandrel
