#include "PngChunkIndex.h"

#include "PassedBytes.h"

namespace zandrel {

PngHeader ReadPngHeader(const std::uint8_t* data) {
    return PngHeader{ReadBigEndian32(data),
                     ReadBigEndian32(data + 4),
                     data[8],
                     FindPngColourType(data[9]),
                     data[10],
                     data[11],
                     data[12]};
}

PngChunkIndex::PngChunkIndex(ByteView png) : png_(png) {
    PngChunkWalk walk(png);
    bool inImageData = false, pastImageData = false;
    PassedBytesReporter passed(png.data());
    for (;;) {
        const std::size_t at = walk.Offset();
        passed.Reached(png.data() + at);
        const std::optional<PngChunk> chunk = walk.Next();
        if (!chunk) {
            if (!reachesIend_) {
                stopOffset_ = at;
                endsWithinOverhead_ = walk.Remaining() < kPngChunkOverhead;
            }
            return;
        }
        const bool isImageData = chunk->Is("IDAT");
        // Past IEND only the image data's bytes are counted, as the size rule wants them.
        if (isImageData) imageDataBytes_ += chunk->data.size();
        if (reachesIend_) continue;
        offsets_.push_back(at);
        if (offsets_.size() == 1 && chunk->Is("IHDR") && chunk->data.size() == 13)
            header_ = ReadPngHeader(chunk->data.data());
        if (isImageData && !pastImageData) {
            inImageData = true;
            imageData_.push_back(chunk->data);
        } else if (inImageData) {
            pastImageData = true;
        }
        if (chunk->Is("iCCP") && !inImageData && !pastImageData && !iccp_) iccp_ = chunk->data;
        if (chunk->Is("IEND")) reachesIend_ = true;
    }
}

PngChunk PngChunkIndex::Chunk(std::size_t i) const {
    return PngChunkAt(png_, offsets_[i]);
}

}  // namespace zandrel
