#include "PngCodec.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "DecodeNotes.h"
#include "Errors.h"
#include "PngChunkIndex.h"
#include "PngColourTypes.h"
#include "PngEncoder.h"
#include "PngFastDecoder.h"
#include "PngLibspngReader.h"
#include "PngStripReader.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

bool ProbePng(ByteView bytes) {
    return StartsWith(bytes, kPngSignature);
}

// The fast reader takes the plain files; every other one is libspng's to decide on. Where the
// fast reader found damage, a refusal names that damage rather than what libspng reports of it.
Frame DecodePng(ByteView bytes) {
    const PngChunkIndex index(bytes);
    std::variant<Frame, PngHandOver> fast = DecodePngFast(bytes, index);
    if (Frame* frame = std::get_if<Frame>(&fast)) return std::move(*frame);
    const PngHandOver& handOver = std::get<PngHandOver>(fast);
    NoteDecode("PNG: fast reader handed the file to libspng: " + handOver.why);
    if (!handOver.damage) return DecodePngWithLibspng(bytes, index);
    try {
        return DecodePngWithLibspng(bytes, index);
    } catch (const EInvalidGraphic&) {
        throw EInvalidGraphic("PNG: " + handOver.why);
    }
}

constexpr PixelFormat kStored[] = {
    PixelFormat::Indexed,     PixelFormat::Gray8, PixelFormat::GrayAlpha8,
    PixelFormat::Rgb8,        PixelFormat::Rgba8, PixelFormat::Gray16,
    PixelFormat::GrayAlpha16, PixelFormat::Rgb16, PixelFormat::Rgba16,
};
constexpr std::u16string_view kWritten[] = {u".png"};

// Read from the IHDR chunk, which must come first. A transparency chunk may widen grey or true
// colour by an alpha channel; it is counted as present. An interlaced file is decoded whole.
std::optional<DeclaredFrame> DeclarePngFrame(ByteView bytes) {
    constexpr std::size_t kIhdrData = 8 + 8, kIhdrEnd = kIhdrData + 13;
    if (bytes.size() < kIhdrEnd || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const PngHeader header = ReadPngHeader(bytes.data() + kIhdrData);
    if (!header.colourType || !PngDepthAllowed(*header.colourType, header.bitDepth))
        return std::nullopt;
    return DeclaredFrame{
        .width = header.width,
        .height = header.height,
        .bytesPerPixel = BytesPerPixel(PngFrameFormat(*header.colourType, header.bitDepth, true)),
        .readsInStrips = header.interlace == 0};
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
    .readStrips = ReadPngStrips,
    .writeStrips = WritePngStrips,
};

}  // namespace zandrel
