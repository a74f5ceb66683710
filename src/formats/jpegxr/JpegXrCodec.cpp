#include "JpegXrCodec.h"

#include "Errors.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

bool ProbeJpegXr(ByteView bytes) {
    return StartsWith(bytes, "II\xBC\x01") || StartsWith(bytes, "II\xBC\x00");
}

Frame DecodeJpegXr(ByteView) {
    throw EInvalidGraphic("JPEG XR: not decoded by this converter");
}

}  // namespace

// No decoder reads this container's pixels, so it declares nothing either.
const Codec kJpegXrCodec = {
    .container = Container::JpegXr,
    .format = wifWMPhoto,
    .probe = ProbeJpegXr,
    .decode = DecodeJpegXr,
};

}  // namespace zandrel
