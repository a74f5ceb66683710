#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Bytes.h"
#include "Frame.h"
#include "ImageFormat.h"
#include "PixelStorage.h"
#include "Strips.h"

namespace zandrel {

// Which container a codec reads. ICO and WebP are told apart here, where the picture object
// reports both as wifOther.
enum class Container { Bmp, Png, Jpeg, Gif, Tiff, JpegXr, Ico, Webp };

// The size of the frame a file's headers declare, read without decoding anything.
struct DeclaredFrame {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Of the frame the decoder makes from such a file.
    int bytesPerPixel = 4;
    // Whether the headers let the file be read in strips (readStrips may still decline it).
    bool readsInStrips = false;
    // The EXIF orientation the file declares, where the container has one.
    int orientation = 1;
    // The rows the container decodes together in strips (StripReader::NaturalRows).
    std::uint32_t naturalRows = 1;

    std::uint64_t Bytes() const { return width * height * std::uint64_t(bytesPerPixel); }
};

// One container: a cheap probe of the first bytes, a decoder of the first frame and,
// for the containers the converter writes, an encoder. The encoder accepts only the
// pixel formats listed in storedFormats; PixelConvert brings any other frame to the
// nearest of them before it is called. Each container declares its entry with named fields;
// the codec table (src/formats/CodecTable.h) lists the entries.
struct Codec {
    Container container;
    // What the picture object reports for a picture in this container.
    TWICImageFormat format;
    // Whether the first bytes (at most kProbeBytes) are this container's signature.
    bool (*probe)(ByteView bytes);
    // Decodes the first frame in full; throws EInvalidGraphic, with a reason, on any failure.
    Frame (*decode)(ByteView bytes);
    // The destination extensions that ask for this container, lower case with the dot; none
    // for a container that is only read.
    std::span<const std::u16string_view> writtenExtensions = {};
    std::span<const PixelFormat> storedFormats = {};
    // Whether an Indexed frame may carry non-opaque palette entries.
    bool storesPaletteAlpha = false;
    // Encodes a frame in one of storedFormats; throws EWriteError on failure.
    Bytes (*encode)(const Frame& frame) = nullptr;
    // Optional, the same for a frame not needed afterwards, whose memory the encoder may
    // use as work space instead of allocating a copy of the picture.
    Bytes (*encodeReusingFrame)(Frame&& frame) = nullptr;
    // Whether the encoder writes a frame's ICC profile into the file.
    bool storesIccProfile = false;
    // Whether the encoder stores the pixels as they are, so that encoding is a copy of the
    // picture's size rather than a computation.
    bool storesPixelsUncompressed = false;
    // Optional: what the whole file's headers declare, without touching its pixel data; nullopt
    // when they cannot be read, so that the decoder would refuse the file too.
    std::optional<DeclaredFrame> (*declareFrame)(ByteView bytes) = nullptr;
    // Optional: a reader of the first frame in strips, for a file whose decoding needs no whole
    // picture; nullptr for any other file, and for one whose headers the decoder would refuse,
    // which the decoder then reads and refuses with its own reason. The reader keeps views into
    // bytes. Its frame may exceed the whole-frame limits, within what its container can store.
    std::unique_ptr<StripReader> (*readStrips)(ByteView bytes) = nullptr;
    // Optional: an encoder of a frame of shape's size, format, palette and profile (its pixels
    // unused), fed in strips and writing to out. Throws EWriteError where encode would, and
    // for a size beyond what its container can store, before it writes anything.
    std::unique_ptr<StripWriter> (*writeStrips)(const Frame& shape, ByteSink& out) = nullptr;

    PixelStorage Storage() const { return {storedFormats, storesPaletteAlpha, storesIccProfile}; }
};

// Every probe decides on at most this many first bytes of a file, so a file can be refused
// as no picture before the rest of it is read.
inline constexpr std::size_t kProbeBytes = 64;

}  // namespace zandrel
