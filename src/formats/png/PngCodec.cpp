#include "PngCodec.h"

#include <optional>
#include <utility>

#include "PngChunks.h"
#include "PngEncoder.h"
#include "PngFastDecoder.h"
#include "PngLibspngReader.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

bool ProbePng(ByteView bytes) {
    return StartsWith(bytes, kPngSignature);
}

Frame DecodePng(ByteView bytes) {
    if (std::optional<Frame> frame = DecodePngFast(bytes)) return std::move(*frame);
    return DecodePngWithLibspng(bytes);
}

constexpr PixelFormat kStored[] = {
    PixelFormat::Indexed,     PixelFormat::Gray8, PixelFormat::GrayAlpha8,
    PixelFormat::Rgb8,        PixelFormat::Rgba8, PixelFormat::Gray16,
    PixelFormat::GrayAlpha16, PixelFormat::Rgb16, PixelFormat::Rgba16,
};
constexpr std::u16string_view kWritten[] = {u".png"};

}  // namespace

const Codec kPngCodec = {
    .container = Container::Png,
    .format = wifPng,
    .probe = ProbePng,
    .decode = DecodePng,
    .writtenExtensions = kWritten,
    .storedFormats = kStored,
    .storesPaletteAlpha = true,
    .encode = EncodePng,
    .encodeReusingFrame = EncodePngReusingFrame,
    .storesIccProfile = true,
};

}  // namespace zandrel
