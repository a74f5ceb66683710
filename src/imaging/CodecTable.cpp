#include <array>
#include <stdexcept>

#include "BmpCodec.h"
#include "Codec.h"
#include "GifCodec.h"
#include "IcoCodec.h"
#include "JpegCodec.h"
#include "JpegXrCodec.h"
#include "PngCodec.h"
#include "TiffCodec.h"
#include "WebpCodec.h"

namespace zandrel {

namespace {
// Probed in this order; each probe looks at the signature of its own container only. ICO has
// no real signature, so it comes after every container that has one.
const std::array<const Codec*, 8> kCodecs = {&kPngCodec,  &kJpegCodec,   &kGifCodec,  &kBmpCodec,
                                             &kWebpCodec, &kJpegXrCodec, &kTiffCodec, &kIcoCodec};
}  // namespace

const Codec* FindCodecByContent(ByteView bytes) {
    for (const Codec* codec : kCodecs)
        if (codec->probe(bytes)) return codec;
    return nullptr;
}

const Codec& CodecFor(TWICImageFormat format) {
    for (const Codec* codec : kCodecs)
        if (codec->format == format) return *codec;
    throw std::invalid_argument("no codec for this container");
}

}  // namespace zandrel
