#include <array>
#include <stdexcept>

#include "Codec.h"
#include "bmp/BmpCodec.h"
#include "gif/GifCodec.h"
#include "ico/IcoCodec.h"
#include "jpeg/JpegCodec.h"
#include "jpegxr/JpegXrCodec.h"
#include "png/PngCodec.h"
#include "tiff/TiffCodec.h"
#include "webp/WebpCodec.h"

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
