/*
 * Converts one source into one destination file, in strips where ConvertInStrips takes the job and
 * otherwise through a ConvertedFile, whose bytes are encoded in its constructor or put off until
 * TakeBytes.
 */
#include "ConvertImageFile.h"

#include <utility>

#include "CodecTable.h"
#include "FileAccess.h"
#include "Naming.h"
#include "StripConversion.h"

namespace zandrel {

// Members are initialised in declaration order, so this->path is filled before the codec lookup
// reads it; plain "path" there would be the parameter, already moved from.
Destination::Destination(std::u16string path)
    : path(std::move(path)), codec(CodecWritingExtension(ExtensionPart(this->path))) {}

ConvertedFile::ConvertedFile(const std::u16string& source, const Destination& destination,
                             DecodeNotes& notes) {
    const DecodeNotesScope scope(&notes);
    picture_.LoadFromFile(source);
    if (destination.codec) picture_.SetTarget(*destination.codec);
    if (!destination.codec || !destination.codec->storesPixelsUncompressed) {
        bytes_ = std::move(picture_).Encode();
        encoded_ = true;
        // The source's bytes too are let go: a file converted ahead holds only its output.
        picture_ = Picture();
    }
}

Bytes ConvertedFile::TakeBytes() && {
    if (encoded_) return std::move(bytes_);
    return std::move(picture_).Encode();
}

void ConvertImageFile(const std::u16string& source, const Destination& destination,
                      DecodeNotes& notes) {
    // True means that the destination is already dealt with; false leads to the conversion in
    // memory.
    if (ConvertInStrips(source, destination.path, kStripsFromFrameBytes)) return;
    WriteFileReplacing(destination.path, ConvertedFile(source, destination, notes).TakeBytes());
}

void ConvertImageFile(const std::u16string& source, const std::u16string& destination) {
    DecodeNotes dropped;
    ConvertImageFile(source, Destination(destination), dropped);
}

}  // namespace zandrel
