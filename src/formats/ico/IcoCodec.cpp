#include "IcoCodec.h"

#include <algorithm>
#include <cstdint>

#include "Errors.h"
#include "bmp/BmpCodec.h"
#include "bmp/BmpHeader.h"
#include "bmp/BmpRows.h"
#include "common/LittleEndianReader.h"
#include "common/Signature.h"
#include "png/PngCodec.h"

namespace zandrel {

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;

// Where the first image of the directory lies in the file.
struct IcoEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads the directory header and its first entry; throws EInvalidGraphic when either is malformed.
IcoEntry ReadFirstEntry(ByteView bytes) {
    LittleEndianReader in("ICO", bytes);
    const std::uint16_t reserved = in.U16();
    const std::uint16_t type = in.U16();
    const std::uint16_t count = in.U16();
    if (reserved != 0 || (type != kIconType && type != kCursorType) || count == 0)
        throw EInvalidGraphic("ICO: no icon or cursor directory");
    in.Skip(8);  // width, height, colours, reserved, planes or hot spot, bit count or hot spot
    IcoEntry entry;
    entry.size = in.U32();
    entry.offset = in.U32();
    const std::uint64_t directoryEnd = kDirectoryHeaderSize + kDirectoryEntrySize * count;
    if (entry.size == 0 || entry.offset < directoryEnd)
        throw EInvalidGraphic("ICO: first entry empty or inside the directory");
    return entry;
}

// A weak signature (four bytes of small numbers), so the directory's first entry must make
// sense too; probed after every container with a real signature.
bool ProbeIco(ByteView bytes) {
    try {
        ReadFirstEntry(bytes);
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

ByteView EntryBytes(ByteView bytes, const IcoEntry& entry) {
    if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset)
        throw EInvalidGraphic("ICO: first image reaches past the end of the file");
    return bytes.subspan(std::size_t(entry.offset), std::size_t(entry.size));
}

// The fields of an icon's DIB header that place its colour table, masks and pixels.
struct DibLayout {
    std::uint32_t headerSize = 0;
    int bitCount = 0;
    std::uint32_t compression = kBmpRgb;
    std::uint64_t pixelOffset = 0;  // from the start of the DIB
};

DibLayout ReadDibLayout(ByteView dib) {
    LittleEndianReader in("ICO", dib);
    DibLayout layout;
    layout.headerSize = in.U32();
    if (layout.headerSize == kBmpCoreHeaderSize) {
        in.Skip(6);  // width, height, planes
        layout.bitCount = in.U16();
    } else {
        if (layout.headerSize < kBmpInfoHeaderSize || layout.headerSize > dib.size())
            throw EInvalidGraphic("ICO: bitmap header of " + std::to_string(layout.headerSize) +
                                  " bytes");
        in.Skip(10);  // width, height, planes
        layout.bitCount = in.U16();
        layout.compression = in.U32();
    }
    // Icons are never run-length coded.
    if (layout.compression != kBmpRgb && layout.compression != kBmpBitfields)
        throw EInvalidGraphic("ICO: bitmap compression " + std::to_string(layout.compression));
    std::uint64_t tableBytes = 0;
    if (layout.bitCount <= 8) {
        std::uint64_t colours = std::uint64_t(1) << std::min(layout.bitCount, 8);
        if (layout.headerSize >= kBmpInfoHeaderSize) {
            const std::uint32_t used = LittleEndianReader("ICO", dib, 32).U32();
            if (used != 0 && used < colours) colours = used;
        }
        tableBytes = colours * (layout.headerSize == kBmpCoreHeaderSize ? 3 : 4);
    } else if (layout.compression == kBmpBitfields && layout.headerSize == kBmpInfoHeaderSize) {
        tableBytes = 12;
    }
    layout.pixelOffset = layout.headerSize + tableBytes;
    return layout;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// The DIB as a BMP file of the colour image alone: a file header in front, and the height
// halved (an icon's DIB counts the rows of the colour image and of the mask together).
Bytes DibAsBmpFile(ByteView dib, const DibLayout& layout) {
    Bytes file(kBmpFileHeaderSize, 0);
    file[0] = 'B', file[1] = 'M';
    file.insert(file.end(), dib.begin(), dib.end());
    PutU32(file, 2, std::uint32_t(file.size()));
    PutU32(file, 10, std::uint32_t(kBmpFileHeaderSize + layout.pixelOffset));
    const std::size_t heightAt =
        kBmpFileHeaderSize + (layout.headerSize == kBmpCoreHeaderSize ? 6 : 8);
    if (layout.headerSize == kBmpCoreHeaderSize) {
        const std::uint16_t height = std::uint16_t(file[heightAt] | file[heightAt + 1] << 8);
        file[heightAt] = std::uint8_t(height / 2),
        file[heightAt + 1] = std::uint8_t(height / 2 >> 8);
    } else {
        const std::int32_t height = LittleEndianReader("ICO", file, heightAt).I32();
        // Icons are stored bottom-up.
        if (height <= 0) throw EInvalidGraphic("ICO: bitmap height " + std::to_string(height));
        PutU32(file, heightAt, std::uint32_t(height / 2));
    }
    return file;
}

// The colour image with alpha: from the 32-bit pixels' fourth byte when any pixel uses it,
// otherwise from the AND mask (a set bit is a transparent pixel).
Frame WithAlpha(const Frame& colour, ByteView bmp, const BmpHeader& header) {
    Frame out = MakeFrame(colour.width, colour.height, PixelFormat::Rgba8);
    const std::uint64_t colourStride = BmpRowStride(header.width, header.bitCount);
    const std::uint64_t maskStart = header.pixelOffset + colourStride * header.height;
    const std::uint64_t maskStride = BmpRowStride(header.width, 1);
    if (maskStart > bmp.size() || maskStride * header.height > bmp.size() - maskStart)
        throw EInvalidGraphic("ICO: image ends before its transparency mask");

    bool storedAlpha = false;
    if (header.bitCount == 32 && header.compression == kBmpRgb)
        for (std::uint32_t y = 0; y < header.height && !storedAlpha; ++y)
            for (std::uint32_t x = 0; x < header.width && !storedAlpha; ++x)
                storedAlpha = bmp[header.pixelOffset + y * colourStride + 4 * x + 3] != 0;

    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint32_t storedRow = out.height - 1 - y;
        const std::uint8_t* mask = bmp.data() + maskStart + storedRow * maskStride;
        const std::uint8_t* alpha = bmp.data() + header.pixelOffset + storedRow * colourStride + 3;
        const std::uint8_t* in = colour.Row(y);
        std::uint8_t* px = out.Row(y);
        for (std::uint32_t x = 0; x < out.width; ++x, px += 4) {
            if (colour.format == PixelFormat::Indexed) {
                const PaletteEntry& e = colour.palette[in[x]];
                px[0] = e.r, px[1] = e.g, px[2] = e.b;
            } else {
                const int step = colour.format == PixelFormat::Rgba8 ? 4 : 3;
                std::copy_n(in + x * step, 3, px);
            }
            if (colour.format == PixelFormat::Rgba8)
                px[3] = in[x * 4 + 3];
            else if (storedAlpha)
                px[3] = alpha[4 * x];
            else
                px[3] = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return out;
}

Frame DecodeDib(ByteView dib) {
    const DibLayout layout = ReadDibLayout(dib);
    if (layout.pixelOffset >= dib.size() || dib.size() > UINT32_MAX - kBmpFileHeaderSize)
        throw EInvalidGraphic("ICO: bitmap holds no pixels after its colour table");
    const Bytes bmp = DibAsBmpFile(dib, layout);
    const BmpHeader header = ReadBmpHeader(bmp);
    const Frame colour = kBmpCodec.decode(bmp);
    return WithAlpha(colour, bmp, header);
}

Frame DecodeIco(ByteView bytes) {
    const ByteView image = EntryBytes(bytes, ReadFirstEntry(bytes));
    if (StartsWith(image, "\x89PNG\r\n\x1a\n")) return kPngCodec.decode(image);
    return DecodeDib(image);
}

// A DIB entry's header holds its width and twice its height (colour rows, then mask rows); it
// decodes to four bytes a pixel.
std::optional<DeclaredFrame> DeclareIcoFrame(ByteView bytes) {
    try {
        const ByteView image = EntryBytes(bytes, ReadFirstEntry(bytes));
        if (StartsWith(image, "\x89PNG\r\n\x1a\n")) return kPngCodec.declareFrame(image);
        LittleEndianReader in("ICO", image);
        in.Skip(4);  // header size
        const std::uint64_t width = in.U32(), height = in.U32() / 2;
        return DeclaredFrame{width, height, 4};
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

}  // namespace

const Codec kIcoCodec = {
    .container = Container::Ico,
    .format = wifOther,
    .probe = ProbeIco,
    .decode = DecodeIco,
    .declareFrame = DeclareIcoFrame,
};

}  // namespace zandrel
