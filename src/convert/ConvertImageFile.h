#pragma once

#include <string>

#include "Codec.h"
#include "DecodeNotes.h"
#include "Picture.h"

namespace zandrel {

// Where one file is written, with the codec its extension names looked up once, when the file
// is named, and carried with it to its cost, its conversion and its encoder. The extensions
// ".bmp", ".png", ".jpg" and ".gif" (ASCII letter case ignored) ask for their containers; any
// other asks for none: the source's bytes are copied.
struct Destination {
    explicit Destination(std::u16string path);

    std::u16string path;
    // The codec of the container the extension asks for; nullptr for an extension that asks
    // for none.
    const Codec* codec;
};

// One source converted in memory for its destination: read, its container detected by content
// and its first frame decoded, then aimed at the destination's container. The destination's
// bytes are the frame re-encoded in that container, or the source's bytes unchanged when the
// destination asks for no container or for the source's own. The decoding's notes go to
// `notes`, whether the conversion succeeds or fails.
class ConvertedFile {
public:
    // Encodes at once unless the container stores pixels as they are: that encoding is a copy
    // of the picture's size, best made right before the bytes are written (made ahead of its
    // pass by a read-ahead, it made a one-job run of 1080p PNGs to BMP 10 to 20% slower).
    // Throws EFOpenError, EReadError, EInvalidGraphic or EWriteError.
    ConvertedFile(const std::u16string& source, const Destination& destination, DecodeNotes& notes);

    // The destination's bytes; taken once. Throws EWriteError.
    Bytes TakeBytes() &&;

private:
    Picture picture_;
    Bytes bytes_;
    bool encoded_ = false;
};

// Writes the destination with the bytes of ConvertedFile, replacing it only once they are all
// written. A large picture (or one beyond the pixel limit) that nothing needs whole is converted
// in strips of rows instead (ConvertInStrips), with the same bytes and errors. Throws EFOpenError,
// EReadError, EInvalidGraphic, EFCreateError or EWriteError.
void ConvertImageFile(const std::u16string& source, const Destination& destination,
                      DecodeNotes& notes);
// The same, with the destination resolved from its path and the notes dropped.
void ConvertImageFile(const std::u16string& source, const std::u16string& destination);

}  // namespace zandrel
