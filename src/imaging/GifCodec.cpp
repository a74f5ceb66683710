#include "GifCodec.h"

#include "Errors.h"
#include "Signature.h"

namespace zandrel {

namespace {

bool ProbeGif(ByteView bytes) {
    return StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a");
}

Frame DecodeGif(ByteView) {
    throw EInvalidGraphic();
}

Bytes EncodeGif(const Frame&) {
    throw EWriteError();
}

constexpr PixelFormat kStored[] = {PixelFormat::Rgb8};

}  // namespace

const Codec kGifCodec = {wifGif, ProbeGif, DecodeGif, kStored, false, EncodeGif};

}  // namespace zandrel
