#include "TiffCodec.h"

#include "Errors.h"
#include "Signature.h"

namespace zandrel {

namespace {

bool ProbeTiff(ByteView bytes) {
    return StartsWith(bytes, "II*\0") || StartsWith(bytes, "MM\0*") || StartsWith(bytes, "II+\0") ||
           StartsWith(bytes, "MM\0+");
}

Frame DecodeTiff(ByteView) {
    throw EInvalidGraphic();
}

}  // namespace

const Codec kTiffCodec = {wifTiff, ProbeTiff, DecodeTiff, {}, false, nullptr};

}  // namespace zandrel
