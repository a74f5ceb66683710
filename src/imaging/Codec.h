#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Frame.h"
#include "ImageFormat.h"

namespace zandrel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// One container: a cheap probe of the first bytes, a decoder of the first frame and,
// for the containers the converter writes, an encoder. The encoder accepts only the
// pixel formats listed in storedFormats; PixelConvert brings any other frame to the
// nearest of them before it is called.
struct Codec {
    TWICImageFormat format;
    bool (*probe)(ByteView bytes);
    // Decodes the first frame in full; throws EInvalidGraphic on any failure.
    Frame (*decode)(ByteView bytes);
    std::span<const PixelFormat> storedFormats;
    // Whether an Indexed frame may carry non-opaque palette entries.
    bool storesPaletteAlpha = false;
    // Encodes a frame in one of storedFormats; throws EWriteError on failure.
    Bytes (*encode)(const Frame& frame) = nullptr;
    // Optional, the same for a frame not needed afterwards, whose memory the encoder may
    // use as work space instead of allocating a copy of the picture.
    Bytes (*encodeReusingFrame)(Frame&& frame) = nullptr;
    // Whether the encoder writes a frame's ICC profile into the file.
    bool storesIccProfile = false;
};

// Every probe decides on at most this many first bytes of a file, so a file can be refused
// as no picture before the rest of it is read.
inline constexpr std::size_t kProbeBytes = 64;

// The codec whose probe recognises the bytes, or nullptr.
const Codec* FindCodecByContent(ByteView bytes);
// The codec of a container; only the four written containers have an encoder.
const Codec& CodecFor(TWICImageFormat format);

}  // namespace zandrel
