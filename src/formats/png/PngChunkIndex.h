#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Codec.h"
#include "PngChunks.h"
#include "PngColourTypes.h"

namespace zandrel {

// The fields of an IHDR chunk's 13 bytes as they stand; whether they are valid is for the
// reader to judge.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    // Nothing for a colour type PNG does not define.
    const PngColourTypeInfo* colourType = nullptr;
    int compression = 0, filter = 0, interlace = 0;
};

// Reads the 13 bytes at `data`.
PngHeader ReadPngHeader(const std::uint8_t* data);

// One walk over a PNG file's chunks, made once per file and read by both readers: the chunks
// in order, the header, where the image data lies and how much of it there is, and the profile
// chunk. It judges nothing: CRCs, order and content are for the readers to check.
class PngChunkIndex {
public:
    explicit PngChunkIndex(ByteView png);

    // The whole chunks (as PngChunkWalk hands them out) from the first after the signature up
    // to and including the first IEND, or to where the walk stops when there is none.
    std::size_t Count() const { return offsets_.size(); }
    PngChunk Chunk(std::size_t i) const;

    // Whether the chunks reach a whole IEND chunk, its CRC included.
    bool ReachesIend() const { return reachesIend_; }
    // Where the walk stopped short of an IEND, and whether fewer bytes than one chunk's length,
    // type and CRC were left there (otherwise the chunk that starts there does not fit).
    std::size_t StopOffset() const { return stopOffset_; }
    bool EndsWithinChunkOverhead() const { return endsWithinOverhead_; }

    // The header, when the first chunk is an IHDR of 13 bytes.
    const std::optional<PngHeader>& Header() const { return header_; }
    // The data of the first unbroken run of IDAT chunks, in order: the image data, when the
    // file holds no other IDAT chunk.
    const std::vector<ByteView>& ImageData() const { return imageData_; }
    // The bytes of every IDAT chunk of the file's whole chunk sequence, after IEND included.
    std::uint64_t ImageDataBytes() const { return imageDataBytes_; }
    // The data of the first iCCP chunk in front of all image data.
    std::optional<ByteView> Iccp() const { return iccp_; }

private:
    ByteView png_;
    std::vector<std::size_t> offsets_;
    bool reachesIend_ = false, endsWithinOverhead_ = false;
    std::size_t stopOffset_ = 0;
    std::optional<PngHeader> header_;
    std::vector<ByteView> imageData_;
    std::uint64_t imageDataBytes_ = 0;
    std::optional<ByteView> iccp_;
};

}  // namespace zandrel
