/*
 * Recognises BMP data by its opening letters, checking the length first so that short or empty
 * input is never indexed, and publishes the BMP codec entry.
 */
#include "BmpCodec.h"

#include "Errors.h"
#include "Signature.h"

namespace zandrel {

namespace {

bool ProbeBmp(ByteView bytes) {
    return bytes.size() >= 18 && bytes[0] == 'B' && bytes[1] == 'M';
}

Frame DecodeBmp(ByteView) {
    throw EInvalidGraphic();
}

Bytes EncodeBmp(const Frame&) {
    throw EWriteError();
}

constexpr PixelFormat kStored[] = {PixelFormat::Rgb8};

}  // namespace

const Codec kBmpCodec = {wifBmp, ProbeBmp, DecodeBmp, kStored, false, EncodeBmp};

}  // namespace zandrel
