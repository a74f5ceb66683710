#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ImageFormat.h"
#include "Picture.h"

namespace zandrel {

// The container a destination extension asks for: ".bmp", ".png", ".jpg" or ".gif", ASCII
// letter case ignored. Any other extension asks for none: the source's bytes are copied.
std::optional<TWICImageFormat> TargetFormatForExtension(std::u16string_view extension);

// Reads the source picture and writes the destination: the source's bytes unchanged when
// the destination's extension names no container or the source's own, otherwise the first
// frame re-encoded in the container the extension names. A large picture (or one beyond the
// pixel limit) that nothing needs whole is converted in strips of rows (ConvertInStrips), with
// the same bytes and errors.
// Throws EFOpenError, EReadError, EInvalidGraphic, EFCreateError or EWriteError.
void ConvertImageFile(const std::u16string& source, const std::u16string& destination);

// Makes the container the destination's extension names the picture's target, if it names one.
void AimAtDestination(Picture& picture, const std::u16string& destination);

// The bytes ConvertImageFile writes for a picture already loaded from the source.
// Throws EInvalidGraphic or EWriteError.
Bytes ConvertedBytes(Picture&& picture, const std::u16string& destination);

}  // namespace zandrel
