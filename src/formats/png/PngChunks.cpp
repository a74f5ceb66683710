#include "PngChunks.h"

#include <libdeflate.h>

namespace zandrel {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t ReadBigEndian16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = std::uint8_t(value >> 24), p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8), p[3] = std::uint8_t(value);
}

bool PngChunk::CrcMatches() const {
    // The type lies just before the data, so both are one run of bytes.
    const auto* typeAndData = reinterpret_cast<const std::uint8_t*>(type.data());
    return libdeflate_crc32(0, typeAndData, 4 + data.size()) == crc;
}

PngChunk PngChunkAt(ByteView png, std::size_t offset) {
    const std::uint8_t* start = png.data() + offset;
    const std::uint32_t length = ReadBigEndian32(start);
    return PngChunk{offset, std::string_view(reinterpret_cast<const char*>(start + 4), 4),
                    png.subspan(offset + 8, length), ReadBigEndian32(start + 8 + length)};
}

std::optional<PngChunk> PngChunkWalk::Next() {
    if (Remaining() < kPngChunkOverhead) return std::nullopt;
    const std::uint32_t length = ReadBigEndian32(png_.data() + at_);
    if (length > kPngMaxChunkLength || length > Remaining() - kPngChunkOverhead)
        return std::nullopt;
    const PngChunk chunk = PngChunkAt(png_, at_);
    at_ = chunk.End();
    return chunk;
}

void AppendPngChunk(Bytes& out, std::string_view type, ByteView data) {
    std::uint8_t length[4];
    PutBigEndian32(length, std::uint32_t(data.size()));
    out.insert(out.end(), length, length + 4);
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint8_t crc[4];
    PutBigEndian32(crc, libdeflate_crc32(0, out.data() + typeAt, 4 + data.size()));
    out.insert(out.end(), crc, crc + 4);
}

}  // namespace zandrel
