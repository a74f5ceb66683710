#include "JpegCodec.h"

#include "Errors.h"
#include "Signature.h"

namespace zandrel {

namespace {

bool ProbeJpeg(ByteView bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Frame DecodeJpeg(ByteView) {
    throw EInvalidGraphic();
}

Bytes EncodeJpeg(const Frame&) {
    throw EWriteError();
}

constexpr PixelFormat kStored[] = {PixelFormat::Rgb8};

}  // namespace

const Codec kJpegCodec = {wifJpeg, ProbeJpeg, DecodeJpeg, kStored, false, EncodeJpeg};

}  // namespace zandrel
