#include "CodecTable.h"

#include <algorithm>
#include <array>
#include <stdexcept>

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

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::span<const Codec* const> AllCodecs() {
    return kCodecs;
}

const Codec* FindCodecByContent(ByteView bytes) {
    for (const Codec* codec : kCodecs)
        if (codec->probe(bytes)) return codec;
    return nullptr;
}

const Codec& CodecFor(Container container) {
    for (const Codec* codec : kCodecs)
        if (codec->container == container) return *codec;
    throw std::invalid_argument("no codec for this container");
}

const Codec* EncoderFor(TWICImageFormat format) {
    for (const Codec* codec : kCodecs)
        if (codec->format == format && codec->encode) return codec;
    return nullptr;
}

const Codec* CodecWritingExtension(std::u16string_view extension) {
    for (const Codec* codec : kCodecs)
        for (std::u16string_view written : codec->writtenExtensions)
            if (EqualIgnoringAsciiCase(extension, written)) return codec;
    return nullptr;
}

}  // namespace zandrel
