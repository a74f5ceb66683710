#pragma once

#include <span>
#include <string_view>

#include "Codec.h"

namespace zandrel {

// Every container's codec, in the order their probes are tried.
std::span<const Codec* const> AllCodecs();

// The codec whose probe recognises the bytes, or nullptr.
const Codec* FindCodecByContent(ByteView bytes);

// The codec of a container.
const Codec& CodecFor(Container container);

// The codec that writes pictures the picture object reports as this format, or nullptr where
// none does (TIFF, JPEG XR and the other containers are only read).
const Codec* EncoderFor(TWICImageFormat format);

// The codec that writes a destination with this extension (ASCII letter case ignored), or
// nullptr for an extension no container writes.
const Codec* CodecWritingExtension(std::u16string_view extension);

}  // namespace zandrel
