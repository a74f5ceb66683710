#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Codec.h"

namespace zandrel {

inline constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
inline constexpr std::size_t kPngSignatureBytes = 8;
inline constexpr std::size_t kPngChunkOverhead = 12;  // length, type and CRC
inline constexpr std::uint32_t kPngMaxChunkLength = 0x7fffffff;

std::uint32_t ReadBigEndian32(const std::uint8_t* p);
std::uint16_t ReadBigEndian16(const std::uint8_t* p);
void PutBigEndian32(std::uint8_t* p, std::uint32_t value);

// One chunk as it lies in the file.
struct PngChunk {
    std::size_t offset = 0;  // of its length field
    std::string_view type;   // four bytes, not necessarily letters
    ByteView data;
    std::uint32_t crc = 0;

    bool Is(std::string_view name) const { return type == name; }
    // Whether the stored CRC matches the type and data.
    bool CrcMatches() const;
    // Where the next chunk starts.
    std::size_t End() const { return offset + kPngChunkOverhead + data.size(); }
};

// The chunk whose length field lies at `offset`, which must be one a PngChunkWalk of the same
// bytes handed out.
PngChunk PngChunkAt(ByteView png, std::size_t offset);

// The chunks of a PNG file in order, from the first after the signature. Every chunk handed out
// lies whole within the file, its CRC included, and declares at most kPngMaxChunkLength bytes;
// the walk ends at the first that does not (or at the file's end). It judges nothing else:
// CRCs, types and order are for the reader to check.
class PngChunkWalk {
public:
    explicit PngChunkWalk(ByteView png)
        : png_(png), at_(std::min(png.size(), kPngSignatureBytes)) {}

    std::optional<PngChunk> Next();
    // Bytes from where the next chunk would start to the end of the file.
    std::size_t Remaining() const { return png_.size() - at_; }
    std::size_t Offset() const { return at_; }

private:
    ByteView png_;
    std::size_t at_;
};

// Appends one chunk: its length, type, data and CRC.
void AppendPngChunk(Bytes& out, std::string_view type, ByteView data);

}  // namespace zandrel
