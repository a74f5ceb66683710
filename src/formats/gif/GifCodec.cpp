#include "GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "Errors.h"
#include "PaletteIndices.h"
#include "common/LittleEndianReader.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

bool ProbeGif(ByteView bytes) {
    return StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a");
}

// --- Decoding ---------------------------------------------------------------------------

struct MemoryReader {
    ByteView bytes;
    std::size_t position = 0;
};

// giflib's input callback; a short count makes giflib fail the read.
int ReadFromMemory(GifFileType* gif, GifByteType* dest, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t left = reader->bytes.size() - reader->position;
    const std::size_t count = std::min(left, std::size_t(std::max(length, 0)));
    std::memcpy(dest, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return int(count);
}

struct GifReaderDeleter {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifReader = std::unique_ptr<GifFileType, GifReaderDeleter>;

// giflib's text for one of its error codes.
std::string GifErrorText(int error) {
    const char* text = GifErrorString(error);
    return std::string("GIF: ") + (text ? text : "error " + std::to_string(error));
}

void CheckRead(GifFileType* gif, int result) {
    if (result == GIF_ERROR) throw EInvalidGraphic(GifErrorText(gif->Error));
}

// Reads an extension and its sub-blocks. A graphic control extension sets (or, naming none,
// clears, to NO_TRANSPARENT_COLOR) the transparent index; the last one before the image is the one
// that applies.
void ReadExtension(GifFileType* gif, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    CheckRead(gif, DGifGetExtension(gif, &code, &block));
    GraphicsControlBlock control{};
    if (code == GRAPHICS_EXT_FUNC_CODE && block &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
    }
    while (block) CheckRead(gif, DGifGetExtensionNext(gif, &block));
}

std::vector<PaletteEntry> PaletteOf(const ColorMapObject* map) {
    if (!map) return {{0, 0, 0, 255}, {255, 255, 255, 255}};
    std::vector<PaletteEntry> palette(std::size_t(std::max(map->ColorCount, 0)));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const GifColorType& c = map->Colors[i];
        palette[i] = {c.Red, c.Green, c.Blue, 255};
    }
    return palette;
}

// The rows of an image in the order its data stores them.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
    return order;
}

// Decodes every row of the current image into a frame of the image's own size.
Frame DecodeImage(GifFileType* gif) {
    const GifImageDesc& image = gif->Image;
    Frame decoded =
        MakeFrame(std::uint64_t(image.Width), std::uint64_t(image.Height), PixelFormat::Indexed);
    for (int row : StoredRowOrder(image.Height, image.Interlace))
        CheckRead(gif, DGifGetLine(gif, decoded.Row(std::uint32_t(row)), image.Width));
    return decoded;
}

// The logical screen filled with fillIndex and the decoded image copied to its place on it,
// cut where the screen ends. An image that covers the screen exactly becomes the screen.
Frame PlaceOnScreen(Frame decoded, std::uint64_t width, std::uint64_t height, std::uint32_t left,
                    std::uint32_t top, std::uint8_t fillIndex) {
    if (left == 0 && top == 0 && decoded.width == width && decoded.height == height) return decoded;
    Frame screen = MakeFrame(width, height, PixelFormat::Indexed);
    std::fill(screen.pixels.begin(), screen.pixels.end(), fillIndex);
    const std::uint64_t visibleEnd =
        std::min<std::uint64_t>(std::uint64_t(left) + decoded.width, width);
    const std::size_t visibleWidth = visibleEnd > left ? std::size_t(visibleEnd - left) : 0;
    for (std::uint32_t row = 0; row < decoded.height && std::uint64_t(top) + row < height; ++row)
        if (visibleWidth > 0)
            std::memcpy(screen.Row(top + row) + left, decoded.Row(row), visibleWidth);
    return screen;
}

// Bytes in the sub-blocks of image data that start at `position`, up to the terminator or
// the end of the input.
std::uint64_t ImageDataBytes(ByteView bytes, std::size_t position) {
    std::uint64_t total = 0;
    while (position < bytes.size() && bytes[position] != 0) {
        total += bytes[position];
        position += std::size_t(bytes[position]) + 1;
    }
    return total;
}

// An LZW code takes at least two bits and stands for at most 4096 pixels, so data shorter than
// the image's pixels / 16384 cannot hold it: such an image is refused before anything is
// allocated for it.
void CheckImageDataCanHoldImage(const MemoryReader& reader, const GifImageDesc& image) {
    constexpr std::uint64_t kMaxPixelsPerByte = 4 * 4096;
    const std::uint64_t pixels = std::uint64_t(image.Width) * std::uint64_t(image.Height);
    const std::uint64_t stored = ImageDataBytes(reader.bytes, reader.position);
    if (stored < pixels / kMaxPixelsPerByte)
        throw EInvalidGraphic("GIF: " + std::to_string(stored) +
                              " bytes of image data cannot hold " + std::to_string(pixels) +
                              " pixels");
}

// The first image on its logical screen; pixels the image does not cover take the
// transparent index, or the background index when there is none. The image is decoded whole
// before the screen is allocated, so that a damaged file costs no more than its image.
Frame DecodeFirstImage(GifFileType* gif, const MemoryReader& reader, int transparent) {
    CheckRead(gif, DGifGetImageDesc(gif));
    const GifImageDesc& image = gif->Image;
    const bool hasTransparent = transparent != NO_TRANSPARENT_COLOR;
    if (image.Left < 0 || image.Top < 0) throw EInvalidGraphic("GIF: image placed off the screen");
    CheckFrameSize(std::uint64_t(std::max(image.Width, 0)),
                   std::uint64_t(std::max(image.Height, 0)));
    // giflib has read the image descriptor, its colour table and the LZW code size, no more.
    CheckImageDataCanHoldImage(reader, image);
    const std::uint64_t width =
        gif->SWidth > 0 ? gif->SWidth : std::uint64_t(image.Left) + image.Width;
    const std::uint64_t height =
        gif->SHeight > 0 ? gif->SHeight : std::uint64_t(image.Top) + image.Height;
    CheckFrameSize(width, height);
    Frame frame = PlaceOnScreen(DecodeImage(gif), width, height, std::uint32_t(image.Left),
                                std::uint32_t(image.Top),
                                std::uint8_t(hasTransparent ? transparent : gif->SBackGroundColor));

    frame.palette = PaletteOf(image.ColorMap ? image.ColorMap : gif->SColorMap);
    PadPaletteToIndices(frame);
    if (hasTransparent && std::size_t(transparent) < frame.palette.size())
        frame.palette[std::size_t(transparent)].a = 0;
    frame.indexBits = PackedDepthFor(BitsToHold(frame.palette.size()));
    return frame;
}

Frame DecodeGif(ByteView bytes) {
    MemoryReader reader{bytes};
    int error = 0;
    GifReader gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) throw EInvalidGraphic(GifErrorText(error));
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        CheckRead(gif.get(), DGifGetRecordType(gif.get(), &record));
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE:
                return DecodeFirstImage(gif.get(), reader, transparent);
            case EXTENSION_RECORD_TYPE:
                ReadExtension(gif.get(), transparent);
                break;
            default:
                // The trailer, or anything else, before any image: there is no picture.
                throw EInvalidGraphic("GIF: no image before record " + std::to_string(record));
        }
    }
}

// --- Encoding ---------------------------------------------------------------------------

// giflib's output callback. No exception may cross the C library: a failed allocation
// becomes a short write, which giflib reports as an error.
int AppendToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return length;
}

struct GifWriterDeleter {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifWriter = std::unique_ptr<GifFileType, GifWriterDeleter>;

struct ColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapDeleter>;

void CheckWrite(int result) {
    if (result == GIF_ERROR) throw EWriteError();
}

// A GIF keeps at most one transparent index: the first entry under half opacity becomes it,
// and the pixels of every other such entry are written with it.
struct GifPalette {
    std::vector<PaletteEntry> entries;
    std::optional<int> transparent;
    std::array<GifPixelType, 256> remap{};
};

GifPalette PaletteForGif(const Frame& frame) {
    GifPalette palette;
    palette.entries = frame.palette;
    const std::size_t needed = std::max<std::size_t>(2, std::size_t(MaxIndex(frame)) + 1);
    if (palette.entries.size() < needed) palette.entries.resize(needed, {0, 0, 0, 255});
    if (palette.entries.size() > 256) throw EWriteError();
    for (std::size_t i = 0; i < palette.remap.size(); ++i) {
        palette.remap[i] = GifPixelType(i);
        if (i >= palette.entries.size() || palette.entries[i].a >= 128) continue;
        if (!palette.transparent) palette.transparent = int(i);
        palette.remap[i] = GifPixelType(*palette.transparent);
    }
    return palette;
}

ColorMap MakeColorMap(const std::vector<PaletteEntry>& entries, int bits) {
    std::vector<GifColorType> colours(std::size_t(1) << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < entries.size(); ++i)
        colours[i] = {entries[i].r, entries[i].g, entries[i].b};
    ColorMap map(GifMakeMapObject(int(colours.size()), colours.data()));
    if (!map) throw EWriteError();
    return map;
}

void PutTransparentIndex(GifFileType* gif, int index) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = index;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    CheckWrite(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension));
}

void PutRows(GifFileType* gif, const Frame& frame, const GifPalette& palette) {
    std::vector<GifPixelType> line(frame.width);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.Row(y);
        for (std::uint32_t x = 0; x < frame.width; ++x) line[x] = palette.remap[row[x]];
        CheckWrite(EGifPutLine(gif, line.data(), int(frame.width)));
    }
}

Bytes EncodeGif(const Frame& frame) {
    if (frame.format != PixelFormat::Indexed || frame.width == 0 || frame.height == 0 ||
        frame.width > 65535 || frame.height > 65535 ||
        frame.pixels.size() != frame.RowBytes() * frame.height)
        throw EWriteError();
    const GifPalette palette = PaletteForGif(frame);
    const int bits = BitsToHold(palette.entries.size());
    ColorMap map = MakeColorMap(palette.entries, bits);

    Bytes out;
    int error = 0;
    {
        GifWriter gif(EGifOpen(&out, AppendToBytes, &error));
        if (!gif) throw EWriteError();
        EGifSetGifVersion(gif.get(), palette.transparent.has_value());
        CheckWrite(
            EGifPutScreenDesc(gif.get(), int(frame.width), int(frame.height), bits, 0, map.get()));
        if (palette.transparent) PutTransparentIndex(gif.get(), *palette.transparent);
        CheckWrite(
            EGifPutImageDesc(gif.get(), 0, 0, int(frame.width), int(frame.height), false, nullptr));
        PutRows(gif.get(), frame, palette);
        // Closing writes the trailer; it must succeed for the file to be whole.
        if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) throw EWriteError();
    }
    return out;
}

constexpr PixelFormat kStored[] = {PixelFormat::Indexed};
constexpr std::u16string_view kWritten[] = {u".gif"};

// Walks past the extensions before the first image and reads where its descriptor places it.
DeclaredFrame FirstImageExtent(LittleEndianReader& in) {
    for (;;) {
        const std::uint8_t introducer = in.U8();
        if (introducer == 0x2C) {
            const std::uint64_t left = in.U16(), top = in.U16();
            const std::uint64_t width = in.U16(), height = in.U16();
            return {left + width, top + height, 1};
        }
        if (introducer != 0x21) throw EInvalidGraphic("GIF: unknown block before the first image");
        in.Skip(1);  // label
        while (const std::uint8_t size = in.U8()) in.Skip(size);
    }
}

// The frame is the logical screen, one palette index a pixel; a screen of no size takes the
// first image's extent, as the decoder does.
std::optional<DeclaredFrame> DeclareGifFrame(ByteView bytes) {
    try {
        LittleEndianReader in("GIF", bytes, 6);
        const std::uint64_t width = in.U16(), height = in.U16();
        const std::uint8_t flags = in.U8();
        in.Skip(2);  // background index, aspect ratio
        if (width > 0 && height > 0) return DeclaredFrame{width, height, 1};
        if (flags & 0x80) in.Skip(3u << ((flags & 7) + 1));  // global colour table
        return FirstImageExtent(in);
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

}  // namespace

const Codec kGifCodec = {
    .container = Container::Gif,
    .format = wifGif,
    .probe = ProbeGif,
    .decode = DecodeGif,
    .writtenExtensions = kWritten,
    .storedFormats = kStored,
    .storesPaletteAlpha = true,
    .encode = EncodeGif,
    .declareFrame = DeclareGifFrame,
};

}  // namespace zandrel
