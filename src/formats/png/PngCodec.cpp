#include "PngCodec.h"

#include <cstring>
#include <optional>
#include <utility>

#include "PngChunks.h"
#include "PngColourTypes.h"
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

// Read from the IHDR chunk, which must come first. A transparency chunk may widen grey or true
// colour by an alpha channel; it is counted as present.
std::optional<DeclaredFrame> DeclarePngFrame(ByteView bytes) {
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;
    if (bytes.size() < kIhdrEnd || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const int bitDepth = bytes[24];
    const PngColourTypeInfo* colourType = FindPngColourType(bytes[25]);
    if (!colourType || !PngDepthAllowed(*colourType, bitDepth)) return std::nullopt;
    return DeclaredFrame{ReadBigEndian32(bytes.data() + 16), ReadBigEndian32(bytes.data() + 20),
                         BytesPerPixel(PngFrameFormat(*colourType, bitDepth, true))};
}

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
    .declareFrame = DeclarePngFrame,
};

}  // namespace zandrel
