#include "Picture.h"

#include <new>
#include <utility>

#include "CodecTable.h"
#include "ColourForTarget.h"
#include "Errors.h"
#include "FileAccess.h"
#include "Orientation.h"
#include "PixelConvert.h"
#include "SrgbConversion.h"

namespace zandrel {

namespace {

constexpr char kNoContainerReason[] = "no container recognises the first bytes";

const Codec& EncoderOf(const Codec* encoder) {
    if (!encoder) throw EWriteError();
    return *encoder;
}

}  // namespace

void Picture::LoadFromFile(const std::u16string& fileName) {
    Bytes bytes;
    try {
        // A file no container recognises is refused from its first bytes, so a video or an
        // archive among the pictures costs neither its reading nor its size in memory.
        bytes = ReadWholeFile(fileName, kProbeBytes, [](ByteView head) {
            if (!FindCodecByContent(head)) throw EInvalidGraphic(kNoContainerReason);
        });
    } catch (const std::bad_alloc&) {
        // A file too large to be held in memory cannot be read in full.
        throw EReadError();
    }
    LoadFromBytes(std::move(bytes));
}

void Picture::LoadFromBytes(Bytes bytes) {
    const Codec* codec = FindCodecByContent(bytes);
    if (!codec) throw EInvalidGraphic(kNoContainerReason);
    try {
        frame_ = codec->decode(bytes);
        // A profile that does not fit the pixels, or that Little CMS refuses, is ignored.
        if (!frame_.iccProfile.empty() && !ProfileFitsFormat(frame_.iccProfile, frame_.format))
            frame_.iccProfile.clear();
    } catch (const std::bad_alloc&) {
        throw EInvalidGraphic("out of memory while decoding");
    }
    source_ = std::move(bytes);
    format_ = codec->format;
    reencode_ = false;
    encoder_ = nullptr;
}

void Picture::SetImageFormat(TWICImageFormat format) {
    if (format == format_) return;
    format_ = format;
    encoder_ = EncoderFor(format);
    reencode_ = true;
}

void Picture::SetTarget(const Codec& encoder) {
    if (encoder.format == format_) return;
    format_ = encoder.format;
    encoder_ = &encoder;
    reencode_ = true;
}

// The output carries no metadata but the colour profile, so the pixels themselves are turned
// upright; a profile the target cannot keep is applied to them; the frame is brought to one of
// the formats the encoder stores.
Bytes Picture::Encode() const& {
    if (!reencode_) return source_;
    const Codec& codec = EncoderOf(encoder_);
    const PixelStorage target = codec.Storage();
    try {
        if (frame_.orientation == 1 && IsStoredBy(frame_, target) && ColourReadyFor(frame_, target))
            return codec.encode(frame_);
        return codec.encode(
            ToStoredFormat(ApplyOrientation(PrepareColourFor(frame_, target)), target));
    } catch (const std::bad_alloc&) {
        throw EWriteError();
    }
}

// The frame is moved through each step instead of copied, and handed to an encoder that can
// use its memory as work space.
Bytes Picture::Encode() && {
    if (!reencode_) return std::move(source_);
    const Codec& codec = EncoderOf(encoder_);
    const PixelStorage target = codec.Storage();
    try {
        Frame frame = std::move(frame_);
        frame_ = Frame{};
        Frame stored =
            ToStoredFormat(ApplyOrientation(PrepareColourFor(std::move(frame), target)), target);
        return codec.encodeReusingFrame ? codec.encodeReusingFrame(std::move(stored))
                                        : codec.encode(stored);
    } catch (const std::bad_alloc&) {
        throw EWriteError();
    }
}

}  // namespace zandrel
