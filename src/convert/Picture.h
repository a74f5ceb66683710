#pragma once

#include <string>

#include "Codec.h"
#include "Frame.h"
#include "ImageFormat.h"

namespace zandrel {

// One picture held in memory: the bytes of its file, the container they were detected as,
// and their first frame decoded in full. Setting a different container marks the picture
// for re-encoding; encoding then gives the frame in that container, and otherwise the
// original bytes unchanged.
class Picture {
public:
    // Reads the whole file, detects its container by content and decodes the first frame.
    // Throws EFOpenError, EReadError or EInvalidGraphic.
    void LoadFromFile(const std::u16string& fileName);
    // Same as LoadFromFile, from bytes already in memory.
    void LoadFromBytes(Bytes bytes);

    TWICImageFormat ImageFormat() const { return format_; }
    // A value other than the present one makes it the target container.
    void SetImageFormat(TWICImageFormat format);
    // The same for the container an encoder writes, with the encoder already known.
    void SetTarget(const Codec& encoder);
    const Frame& DecodedFrame() const { return frame_; }

    // The bytes a save writes: the frame encoded in the target container when re-encoding
    // is pending, otherwise the source bytes. Throws EWriteError when encoding fails.
    Bytes Encode() const&;
    // The same, for a picture not used afterwards: the encoder may take the decoded frame's
    // memory as its work space, so that no second copy of the picture is made.
    Bytes Encode() &&;

private:
    Bytes source_;
    TWICImageFormat format_ = wifOther;
    Frame frame_;
    bool reencode_ = false;
    // The target container's encoder; nullptr for a format no container writes.
    const Codec* encoder_ = nullptr;
};

}  // namespace zandrel
