#include "PngCodec.h"

#include "Errors.h"
#include "Signature.h"

namespace zandrel {

namespace {

bool ProbePng(ByteView bytes) {
    return StartsWith(bytes, "\x89PNG\r\n\x1a\n");
}

Frame DecodePng(ByteView) {
    throw EInvalidGraphic();
}

Bytes EncodePng(const Frame&) {
    throw EWriteError();
}

constexpr PixelFormat kStored[] = {PixelFormat::Rgb8};

}  // namespace

const Codec kPngCodec = {wifPng, ProbePng, DecodePng, kStored, false, EncodePng};

}  // namespace zandrel
