#include "BmpHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "Errors.h"
#include "IccProfile.h"
#include "common/LittleEndianReader.h"

namespace zandrel {

namespace {

// OS/2 2.x reuses two compression values of Windows for codings no one else reads.
constexpr std::uint32_t kOs2Huffman1D = 3;
constexpr std::uint32_t kOs2Rle24 = 4;

constexpr std::uint16_t kDefault16BitRed = 0x7C00;
constexpr std::uint16_t kDefault16BitGreen = 0x03E0;
constexpr std::uint16_t kDefault16BitBlue = 0x001F;

enum class HeaderKind { Core, Os2V2, Windows };

HeaderKind KindOfHeader(std::uint32_t size) {
    switch (size) {
        case kBmpCoreHeaderSize:
            return HeaderKind::Core;
        case kBmpInfoHeaderSize:
        case kBmpV2HeaderSize:
        case kBmpV3HeaderSize:
        case kBmpV4HeaderSize:
        case kBmpV5HeaderSize:
            return HeaderKind::Windows;
        default:
            if (size >= 16 && size <= 64) return HeaderKind::Os2V2;
            throw EInvalidGraphic("BMP: info header of " + std::to_string(size) + " bytes");
    }
}

struct RawHeader {
    HeaderKind kind = HeaderKind::Windows;
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitCount = 0;
    std::uint32_t compression = kBmpRgb;
    std::uint32_t colorsUsed = 0;
    BmpChannelMasks masks;
    std::uint32_t colourSpace = 0;
    std::uint32_t profileOffset = 0;  // from the start of the info header
    std::uint32_t profileSize = 0;
};

RawHeader ReadCoreHeader(LittleEndianReader& in) {
    RawHeader raw;
    raw.kind = HeaderKind::Core;
    raw.size = kBmpCoreHeaderSize;
    raw.width = in.U16();
    raw.height = in.U16();
    in.U16();  // planes
    raw.bitCount = in.U16();
    return raw;
}

// Reads a 16..124 byte header. Shorter OS/2 2.x headers leave out trailing fields,
// which then count as zero.
RawHeader ReadInfoHeader(LittleEndianReader& in, std::uint32_t size) {
    std::array<std::uint8_t, kBmpV5HeaderSize> padded{};
    ByteView stored = in.Take(size - 4);
    std::memcpy(padded.data(), stored.data(), stored.size());
    LittleEndianReader fields("BMP", padded);

    RawHeader raw;
    raw.kind = KindOfHeader(size);
    raw.size = size;
    raw.width = fields.I32();
    raw.height = fields.I32();
    fields.U16();  // planes
    raw.bitCount = fields.U16();
    raw.compression = fields.U32();
    fields.Skip(12);  // image size, resolution
    raw.colorsUsed = fields.U32();
    fields.U32();  // important colours
    if (raw.kind == HeaderKind::Windows && size >= kBmpV2HeaderSize) {
        raw.masks.red = fields.U32();
        raw.masks.green = fields.U32();
        raw.masks.blue = fields.U32();
        if (size >= kBmpV3HeaderSize) raw.masks.alpha = fields.U32();
    }
    if (raw.kind == HeaderKind::Windows && size >= kBmpV5HeaderSize) {
        raw.colourSpace = fields.U32();
        fields.Skip(36 + 12 + 4);  // end points, gamma, intent
        raw.profileOffset = fields.U32();
        raw.profileSize = fields.U32();
    }
    return raw;
}

// A 40-byte header keeps its channel masks in the bytes that follow it.
void ReadMasksAfterHeader(LittleEndianReader& in, RawHeader& raw) {
    if (raw.size != kBmpInfoHeaderSize) return;
    if (raw.compression != kBmpBitfields && raw.compression != kBmpAlphaBitfields) return;
    raw.masks.red = in.U32();
    raw.masks.green = in.U32();
    raw.masks.blue = in.U32();
    if (raw.compression == kBmpAlphaBitfields) raw.masks.alpha = in.U32();
}

bool IsSupportedCoding(const RawHeader& raw) {
    if (raw.kind == HeaderKind::Os2V2 &&
        (raw.compression == kOs2Huffman1D || raw.compression == kOs2Rle24))
        return false;
    switch (raw.compression) {
        case kBmpRgb:
            return raw.bitCount == 1 || raw.bitCount == 4 || raw.bitCount == 8 ||
                   raw.bitCount == 16 || raw.bitCount == 24 || raw.bitCount == 32;
        case kBmpRle8:
            return raw.bitCount == 8;
        case kBmpRle4:
            return raw.bitCount == 4;
        case kBmpBitfields:
        case kBmpAlphaBitfields:
            return raw.bitCount == 16 || raw.bitCount == 32;
        default:  // embedded JPEG or PNG, CMYK variants
            return false;
    }
}

BmpChannelMasks MasksFor(const RawHeader& raw) {
    if (raw.compression == kBmpBitfields || raw.compression == kBmpAlphaBitfields) return raw.masks;
    if (raw.bitCount == 16) return {kDefault16BitRed, kDefault16BitGreen, kDefault16BitBlue, 0};
    return {};
}

std::vector<PaletteEntry> ReadPalette(ByteView file, const RawHeader& raw, std::size_t start,
                                      std::size_t pixelOffset) {
    if (raw.bitCount > 8) return {};
    const std::size_t maxEntries = std::size_t(1) << raw.bitCount;
    std::size_t entries = maxEntries;
    if (raw.kind != HeaderKind::Core && raw.colorsUsed != 0)
        entries = std::min<std::size_t>(raw.colorsUsed, maxEntries);
    // Some writers declare more colours than they store before the pixels; the indices
    // beyond what is stored read as black.
    const std::size_t entrySize = raw.kind == HeaderKind::Core ? 3 : 4;
    entries = std::min(entries, (pixelOffset - start) / entrySize);

    LittleEndianReader in("BMP", file, start);
    std::vector<PaletteEntry> palette(entries);
    for (PaletteEntry& entry : palette) {
        ByteView bgr = in.Take(entrySize);
        entry = PaletteEntry{bgr[2], bgr[1], bgr[0], 255};
    }
    return palette;
}

// The embedded profile where the header places it, if it lies whole in the file.
ByteView EmbeddedProfile(ByteView file, const RawHeader& raw) {
    if (raw.colourSpace != kBmpProfileEmbedded || raw.profileSize == 0 ||
        raw.profileSize > kMaxIccProfileBytes)
        return {};
    const std::uint64_t start = std::uint64_t(kBmpFileHeaderSize) + raw.profileOffset;
    if (start > file.size() || raw.profileSize > file.size() - start) return {};
    return file.subspan(std::size_t(start), raw.profileSize);
}

}  // namespace

BmpHeader ReadBmpHeader(ByteView file) {
    LittleEndianReader in("BMP", file);
    if (in.U8() != 'B' || in.U8() != 'M') throw EInvalidGraphic("BMP: no BM signature");
    in.Skip(8);  // file size (often wrong), reserved
    const std::uint32_t pixelOffset = in.U32();
    const std::uint32_t headerSize = in.U32();

    RawHeader raw = KindOfHeader(headerSize) == HeaderKind::Core ? ReadCoreHeader(in)
                                                                 : ReadInfoHeader(in, headerSize);
    ReadMasksAfterHeader(in, raw);
    if (!IsSupportedCoding(raw))
        throw EInvalidGraphic("BMP: compression " + std::to_string(raw.compression) + " at " +
                              std::to_string(raw.bitCount) + " bits per pixel");

    const bool topDown = raw.height < 0;
    const std::int64_t height = topDown ? -raw.height : raw.height;
    if (topDown && (raw.compression == kBmpRle8 || raw.compression == kBmpRle4))
        throw EInvalidGraphic("BMP: run-length coded rows stored top-down");
    if (raw.width <= 0) throw EInvalidGraphic("BMP: width " + std::to_string(raw.width));
    // The container's own limit: a row count that fits the signed field. The frame limits are
    // the decoders' to check, which hold the whole picture; a reader in strips does not.
    if (height == 0 || height > std::numeric_limits<std::int32_t>::max())
        CheckFrameSides(std::uint64_t(raw.width), std::uint64_t(height));

    const std::size_t headersEnd = in.Position();
    if (pixelOffset < headersEnd || pixelOffset >= file.size())
        throw EInvalidGraphic("BMP: pixel data offset " + std::to_string(pixelOffset) +
                              " outside the file");

    BmpHeader header;
    header.width = std::uint32_t(raw.width);
    header.height = std::uint32_t(height);
    header.topDown = topDown;
    header.bitCount = raw.bitCount;
    header.compression = raw.compression;
    header.masks = MasksFor(raw);
    header.palette = ReadPalette(file, raw, headersEnd, pixelOffset);
    header.pixelOffset = pixelOffset;
    header.iccProfile = EmbeddedProfile(file, raw);
    return header;
}

}  // namespace zandrel
