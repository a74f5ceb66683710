#include "TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Errors.h"
#include "IccProfile.h"
#include "TiffMemoryFile.h"
#include "TiffSamples.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

// Largest tile decoded into a buffer of our own; real files use tiles of a few hundred KiB.
constexpr std::uint64_t kMaxTileBytes = std::uint64_t(256) << 20;
// Files with more samples per pixel than this go through libtiff's RGBA reader.
constexpr std::uint16_t kMaxPlannedSamples = 16;

bool ProbeTiff(ByteView bytes) {
    return StartsWith(bytes, "II*\0") || StartsWith(bytes, "MM\0*") || StartsWith(bytes, "II+\0") ||
           StartsWith(bytes, "MM\0+");
}

template <typename T>
T Field(TIFF* tiff, ttag_t tag) {
    T value{};
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

std::uint64_t PackedBytes(std::uint64_t pixels, int samples, int bitsPerSample) {
    return (pixels * std::uint64_t(samples) * std::uint64_t(bitsPerSample) + 7) / 8;
}

// The size of the strips or tiles the samples come in, and the bytes of one row of one.
struct BlockShape {
    std::uint32_t width = 0, height = 0;
    std::uint64_t rowBytes = 0;
};

int SamplesInPlane(const SamplePlan& plan) {
    return plan.separatePlanes ? 1 : plan.samplesPerPixel;
}

// The strips of a picture of that size (the last may hold fewer rows). Refuses a layout that
// disagrees with libtiff's.
BlockShape StripShape(TIFF* tiff, const SamplePlan& plan, std::uint32_t width,
                      std::uint32_t height) {
    const std::uint32_t rowsPerStrip =
        std::min(Field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), height);
    if (rowsPerStrip == 0) RefuseTiff(tiff, "no rows per strip");
    const std::uint64_t rowBytes = PackedBytes(width, SamplesInPlane(plan), plan.bitsPerSample);
    if (std::uint64_t(TIFFScanlineSize64(tiff)) != rowBytes)
        RefuseTiff(tiff, "row size disagrees with the sample layout");
    return {width, rowsPerStrip, rowBytes};
}

BlockShape TileShape(TIFF* tiff, const SamplePlan& plan) {
    const std::uint32_t tileWidth = Field<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH);
    const std::uint32_t tileHeight = Field<std::uint32_t>(tiff, TIFFTAG_TILELENGTH);
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > 65536 || tileHeight > 65536)
        RefuseTiff(tiff,
                   "tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
    const std::uint64_t rowBytes = PackedBytes(tileWidth, SamplesInPlane(plan), plan.bitsPerSample);
    const std::uint64_t tileBytes = rowBytes * tileHeight;
    if (std::uint64_t(TIFFTileRowSize64(tiff)) != rowBytes ||
        std::uint64_t(TIFFTileSize64(tiff)) != tileBytes || tileBytes > kMaxTileBytes)
        RefuseTiff(tiff, "tile size disagrees with the sample layout or the limit");
    return {tileWidth, tileHeight, rowBytes};
}

class SampleDecoder {
public:
    SampleDecoder(TIFF* tiff, const SamplePlan& plan, Frame& frame)
        : tiff_(tiff), plan_(plan), frame_(frame) {}

    void Run() {
        const int planes = plan_.separatePlanes ? plan_.samplesPerPixel : 1;
        for (int plane = 0; plane < planes; ++plane) {
            if (plan_.separatePlanes && plan_.channelOfSample[plane] < 0) continue;
            if (TIFFIsTiled(tiff_))
                ReadTiles(plane);
            else
                ReadStrips(plane);
        }
    }

private:
    void ReadStrips(int plane) {
        const BlockShape shape = StripShape(tiff_, plan_, frame_.width, frame_.height);
        const std::uint32_t rowsPerStrip = shape.height;
        const std::uint64_t rowBytes = shape.rowBytes;
        for (std::uint32_t y = 0; y < frame_.height; y += rowsPerStrip) {
            const Block block{
                0, y, frame_.width, std::min(rowsPerStrip, frame_.height - y), plane, rowBytes};
            const std::uint32_t strip = TIFFComputeStrip(tiff_, y, tsample_t(plane));
            const std::uint64_t size = rowBytes * block.rows;
            // Rows already in the frame's layout are decoded straight into it.
            if (plan_.StoresRowsAsIs(frame_) && rowBytes == frame_.RowBytes()) {
                ReadStrip(strip, frame_.Row(y), size);
            } else {
                buffer_.resize(size);
                ReadStrip(strip, buffer_.data(), size);
                PlaceSamples(plan_, buffer_.data(), block, frame_);
            }
        }
    }

    void ReadStrip(std::uint32_t strip, std::uint8_t* target, std::uint64_t size) {
        if (TIFFReadEncodedStrip(tiff_, strip, target, tmsize_t(size)) != tmsize_t(size))
            RefuseTiff(tiff_, "strip " + std::to_string(strip) + " cut short");
    }

    void ReadTiles(int plane) {
        const BlockShape shape = TileShape(tiff_, plan_);
        const std::uint32_t tileWidth = shape.width, tileHeight = shape.height;
        const std::uint64_t rowBytes = shape.rowBytes;
        const std::uint64_t tileBytes = rowBytes * tileHeight;
        buffer_.resize(tileBytes);
        for (std::uint32_t y = 0; y < frame_.height; y += tileHeight)
            for (std::uint32_t x = 0; x < frame_.width; x += tileWidth) {
                const std::uint32_t tile = TIFFComputeTile(tiff_, x, y, 0, tsample_t(plane));
                if (TIFFReadEncodedTile(tiff_, tile, buffer_.data(), tmsize_t(tileBytes)) !=
                    tmsize_t(tileBytes))
                    RefuseTiff(tiff_, "tile " + std::to_string(tile) + " cut short");
                const Block block{x,
                                  y,
                                  std::min(tileWidth, frame_.width - x),
                                  std::min(tileHeight, frame_.height - y),
                                  plane,
                                  rowBytes};
                PlaceSamples(plan_, buffer_.data(), block, frame_);
            }
    }

    TIFF* tiff_;
    const SamplePlan& plan_;
    Frame& frame_;
    std::vector<std::uint8_t> buffer_;
};

std::vector<PaletteEntry> ReadColormap(TIFF* tiff, int bitsPerSample) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        RefuseTiff(tiff, "palette picture without a colour map");
    const std::size_t count = std::size_t(1) << bitsPerSample;
    // Some old writers store 8-bit values in the 16-bit colormap.
    bool eightBit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
    // The high byte: exact for both usual ways of writing an 8-bit value into 16 bits (times
    // 257, and times 256), where scaling by 255 / 65535 comes out one step dark for the second.
    auto scale = [eightBit](std::uint16_t v) { return std::uint8_t(eightBit ? v : v >> 8); };
    std::vector<PaletteEntry> palette(count);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {scale(red[i]), scale(green[i]), scale(blue[i]), 255};
    return palette;
}

// The index of the alpha sample among the extra samples, if the file declares one.
std::optional<int> AlphaSample(TIFF* tiff, int colorSamples, int samplesPerPixel) {
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) || !types) return std::nullopt;
    for (int i = 0; i < count && colorSamples + i < samplesPerPixel; ++i)
        if (types[i] == EXTRASAMPLE_ASSOCALPHA || types[i] == EXTRASAMPLE_UNASSALPHA)
            return colorSamples + i;
    return std::nullopt;
}

bool AlphaIsAssociated(TIFF* tiff, int alphaSample, int colorSamples) {
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types);
    return types[alphaSample - colorSamples] == EXTRASAMPLE_ASSOCALPHA;
}

// Unsigned samples of the depths every layout here takes.
bool IsCommonLayout(int sampleFormat, int bits) {
    return sampleFormat == SAMPLEFORMAT_UINT &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
}

// Grey that is read as 16-bit grey: unsigned samples of 9 to 15 or 32 bits (12-bit scanners,
// 32-bit counts), signed samples of 32 bits, or floating-point samples of 32 or 64 bits.
bool IsDeepGreyLayout(int photometric, int sampleFormat, int bits) {
    if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
        return false;
    if (sampleFormat == SAMPLEFORMAT_UINT) return (bits > 8 && bits < 16) || bits == 32;
    if (sampleFormat == SAMPLEFORMAT_INT) return bits == 32;
    return sampleFormat == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
}

// How the stored samples map onto one of our pixel formats; nullopt when the layout is
// one that only libtiff's RGBA reader handles.
std::optional<SamplePlan> PlanSamples(TIFF* tiff) {
    SamplePlan plan;
    plan.bitsPerSample = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    plan.samplesPerPixel = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    plan.separatePlanes = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    const int photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC);
    const int bits = plan.bitsPerSample;
    const int sampleFormat = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
    plan.floatingPoint = sampleFormat == SAMPLEFORMAT_IEEEFP;
    plan.signedSamples = sampleFormat == SAMPLEFORMAT_INT;
    if (!IsCommonLayout(sampleFormat, bits) && !IsDeepGreyLayout(photometric, sampleFormat, bits))
        return std::nullopt;
    if (plan.samplesPerPixel < 1 || plan.samplesPerPixel > kMaxPlannedSamples) return std::nullopt;

    int colorSamples = 1;
    if (photometric == PHOTOMETRIC_RGB) {
        colorSamples = 3;
    } else if (photometric == PHOTOMETRIC_YCBCR &&
               Field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_JPEG &&
               !plan.separatePlanes) {
        // libjpeg converts to RGB and upsamples; the strip sizes follow.
        if (!TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return std::nullopt;
        colorSamples = 3;
    } else if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
               photometric != PHOTOMETRIC_PALETTE) {
        return std::nullopt;
    }
    if (plan.samplesPerPixel < colorSamples) return std::nullopt;
    const std::optional<int> alpha = AlphaSample(tiff, colorSamples, plan.samplesPerPixel);

    plan.channelOfSample.assign(plan.samplesPerPixel, -1);
    for (int s = 0; s < colorSamples; ++s) plan.channelOfSample[s] = s;
    if (alpha) {
        plan.channelOfSample[*alpha] = colorSamples;
        plan.premultiplied = AlphaIsAssociated(tiff, *alpha, colorSamples);
    }

    if (photometric == PHOTOMETRIC_PALETTE) {
        if (bits > 8 || alpha) return std::nullopt;
        plan.format = PixelFormat::Indexed;
        plan.palette = ReadColormap(tiff, bits);
    } else if (colorSamples == 1 && bits == 1) {
        // Bilevel keeps its bits as indices into a black and white palette.
        if (alpha) return std::nullopt;
        plan.format = PixelFormat::Indexed;
        const PaletteEntry black{0, 0, 0, 255}, white{255, 255, 255, 255};
        plan.palette = photometric == PHOTOMETRIC_MINISWHITE ? std::vector{white, black}
                                                             : std::vector{black, white};
    } else if (colorSamples == 1) {
        if (alpha && bits < 8) return std::nullopt;
        plan.invertGray = photometric == PHOTOMETRIC_MINISWHITE;
        plan.format = bits > 8 ? (alpha ? PixelFormat::GrayAlpha16 : PixelFormat::Gray16)
                               : (alpha ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8);
    } else {
        if (bits < 8) return std::nullopt;
        plan.format = bits == 16 ? (alpha ? PixelFormat::Rgba16 : PixelFormat::Rgb16)
                                 : (alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    }
    return plan;
}

Frame DecodePlanned(TIFF* tiff, const SamplePlan& plan, std::uint32_t width, std::uint32_t height) {
    Frame frame = MakeFrame(width, height, plan.format);
    if (plan.format == PixelFormat::Indexed) {
        frame.indexBits = plan.bitsPerSample;
        frame.palette = plan.palette;
    }
    SampleDecoder(tiff, plan, frame).Run();
    FinishSamples(plan, frame);
    return frame;
}

// libtiff's RGBA reader premultiplies unassociated alpha, which dividing it out afterwards
// cannot undo exactly where alpha is small. Declared associated (in the directory libtiff holds
// in memory), the colour samples come through as stored.
void DeclareAlphaAssociated(TIFF* tiff, int extraSample) {
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types);
    std::vector<std::uint16_t> declared(types, types + count);
    declared[extraSample] = EXTRASAMPLE_ASSOCALPHA;
    if (!TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, count, declared.data()))
        RefuseTiff(tiff, "extra samples cannot be declared associated");
}

// libtiff's RGBA reader turns CMYK into opaque RGB whatever alpha the file holds; the file's
// alpha samples are read into the frame's fourth channel instead.
void ReadAlphaSamples(TIFF* tiff, int alphaSample, Frame& frame) {
    SamplePlan plan;
    plan.format = frame.format;
    plan.bitsPerSample = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    plan.samplesPerPixel = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    plan.separatePlanes = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    if (plan.bitsPerSample != 8 && plan.bitsPerSample != 16)
        RefuseTiff(tiff, "alpha of " + std::to_string(plan.bitsPerSample) + " bits beside CMYK");
    plan.channelOfSample.assign(plan.samplesPerPixel, -1);
    plan.channelOfSample[alphaSample] = 3;
    SampleDecoder(tiff, plan, frame).Run();
}

// libtiff's own conversion of any layout it understands (CMYK, CIE Lab, subsampled YCbCr,
// odd bit depths) to RGBA, kept in the stored row order.
Frame DecodeThroughRgba(TIFF* tiff, std::uint32_t width, std::uint32_t height, int orientation) {
    char message[1024];
    if (!TIFFRGBAImageOK(tiff, message)) RefuseTiff(tiff, message);
    const int samples = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    const int photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC);
    const int colorSamples = photometric == PHOTOMETRIC_SEPARATED ? 4
                             : photometric == PHOTOMETRIC_MINISBLACK ||
                                     photometric == PHOTOMETRIC_MINISWHITE ||
                                     photometric == PHOTOMETRIC_PALETTE
                                 ? 1
                                 : 3;
    const std::optional<int> alpha = AlphaSample(tiff, colorSamples, samples);
    const bool premultiplied = alpha && AlphaIsAssociated(tiff, *alpha, colorSamples);
    if (alpha && !premultiplied) DeclareAlphaAssociated(tiff, *alpha - colorSamples);
    Frame frame = MakeFrame(width, height, alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // Asking for the file's own orientation keeps the rows and columns as stored.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), orientation, 1))
        RefuseTiff(tiff, "libtiff's RGBA reader failed");
    StoreAbgrPixels(raster, premultiplied, frame);
    if (alpha && photometric == PHOTOMETRIC_SEPARATED) ReadAlphaSamples(tiff, *alpha, frame);
    return frame;
}

// How many times the coding expands at most; 0 where it has no useful bound (fax codings
// describe a blank row in a bit, JPEG is bounded by its own decoder).
std::uint64_t MaxExpansion(int compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;  // two bytes repeat one byte 128 times
        case COMPRESSION_LZW:
            return 3641;  // a 9-bit code stands for at most 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;  // a 258-byte match in two bits
        default:
            return 0;
    }
}

// Refuses, before the frame is allocated, a file whose strips or tiles hold too few bytes for
// the picture it declares. Only the bytes that lie in the file count: libtiff replaces byte
// counts it finds implausible by the counts the picture needs.
void CheckDataCanHoldPicture(TIFF* tiff, std::uint64_t fileSize, std::uint32_t width,
                             std::uint32_t height) {
    const std::uint64_t expansion = MaxExpansion(Field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION));
    // Subsampled YCbCr stores fewer samples than pixels times samples per pixel.
    if (expansion == 0 || Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR)
        return;
    const bool tiled = TIFFIsTiled(tiff);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts)
        RefuseTiff(tiff, "no strip or tile offsets");
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < blocks; ++i)
        if (offsets[i] < fileSize) stored += std::min(counts[i], fileSize - offsets[i]);
    const std::uint64_t sampleBits =
        std::uint64_t(Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL)) *
        Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    const std::uint64_t pictureBytes = (std::uint64_t(width) * height * sampleBits + 7) / 8;
    if (stored < pictureBytes / expansion)
        RefuseTiff(tiff, std::to_string(stored) + " bytes of data cannot hold " +
                             std::to_string(pictureBytes) + " bytes of samples");
}

// The profile of tag 34675, which libtiff has read into memory with the directory.
std::vector<std::uint8_t> ReadIccProfile(TIFF* tiff) {
    std::uint32_t size = 0;
    const std::uint8_t* data = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0 ||
        size > kMaxIccProfileBytes)
        return {};
    return std::vector<std::uint8_t>(data, data + size);
}

Frame DecodeTiff(ByteView bytes) {
    TiffMemoryFile file{bytes};
    const TiffHandle tiff = OpenTiff(file);
    const auto width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH);
    const auto height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH);
    CheckFrameSize(width, height);
    CheckDataCanHoldPicture(tiff.get(), bytes.size(), width, height);
    int orientation = Field<std::uint16_t>(tiff.get(), TIFFTAG_ORIENTATION);
    if (orientation < 1 || orientation > 8) orientation = 1;
    std::vector<std::uint8_t> profile = ReadIccProfile(tiff.get());

    const std::optional<SamplePlan> plan = PlanSamples(tiff.get());
    Frame frame = plan ? DecodePlanned(tiff.get(), *plan, width, height)
                       : DecodeThroughRgba(tiff.get(), width, height, orientation);
    if (file.failed) RefuseTiff(file, "libtiff reported an error");
    frame.orientation = orientation;
    frame.iccProfile = std::move(profile);
    return frame;
}

std::optional<SamplePlan> StripPlan(TIFF* tiff);

// The rows of one strip or one row of tiles, which a reader in strips decodes together.
std::uint32_t NaturalRows(TIFF* tiff) {
    const std::uint32_t height = Field<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH);
    const std::uint32_t rows = TIFFIsTiled(tiff) ? Field<std::uint32_t>(tiff, TIFFTAG_TILELENGTH)
                                                 : Field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP);
    return std::max<std::uint32_t>(std::min(rows, height), 1);
}

// Reads the first directory only. Layouts without a plan go through libtiff's RGBA reader.
std::optional<DeclaredFrame> DeclareTiffFrame(ByteView bytes) {
    try {
        TiffMemoryFile file{bytes};
        const TiffHandle tiff = OpenTiff(file);
        const std::optional<SamplePlan> plan = PlanSamples(tiff.get());
        int orientation = Field<std::uint16_t>(tiff.get(), TIFFTAG_ORIENTATION);
        return DeclaredFrame{.width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH),
                             .height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH),
                             .bytesPerPixel = plan ? BytesPerPixel(plan->format) : 4,
                             .readsInStrips = StripPlan(tiff.get()).has_value(),
                             .orientation = orientation < 1 || orientation > 8 ? 1 : orientation,
                             .naturalRows = NaturalRows(tiff.get())};
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

// Rows of strips, or of tiles, that a strip reader decodes at a time beyond this many bytes of
// frame rows are left to the whole-frame decoder: one strip holding the whole picture, as
// uncompressed files often have, would make the strip the picture.
constexpr std::uint64_t kMaxBlockRowBytes = std::uint64_t(64) << 20;

// The layouts the whole-frame decoder reads itself, samples interleaved, a row of strips or of
// tiles at a time; each row of blocks decoded into a frame of its height, placed and finished
// as the whole frame is, and handed out row by row.
class TiffStripReader final : public StripReader {
public:
    TiffStripReader(ByteView bytes, const SamplePlan& plan, std::uint32_t width,
                    std::uint32_t height)
        : file_{bytes}, tiff_(OpenTiff(file_)), plan_(plan) {
        CheckFrameSides(width, height);
        CheckDataCanHoldPicture(tiff_.get(), bytes.size(), width, height);
        shape_.width = width;
        shape_.height = height;
        shape_.format = plan.format;
        if (plan.format == PixelFormat::Indexed) {
            shape_.indexBits = plan.bitsPerSample;
            shape_.palette = plan.palette;
        }
        int orientation = Field<std::uint16_t>(tiff_.get(), TIFFTAG_ORIENTATION);
        shape_.orientation = orientation < 1 || orientation > 8 ? 1 : orientation;
        shape_.iccProfile = ReadIccProfile(tiff_.get());
        // The plan was made on another handle: JPEG's colour mode is set on this one too.
        if (!PlanSamples(tiff_.get())) RefuseTiff(tiff_.get(), "sample layout changed");
        tiled_ = TIFFIsTiled(tiff_.get());
        block_ =
            tiled_ ? TileShape(tiff_.get(), plan_) : StripShape(tiff_.get(), plan_, width, height);
        // Not MakeFrame: a row of blocks of a picture beyond the pixel limit may be beyond it too.
        rows_.width = width;
        rows_.height = block_.height;
        rows_.format = plan.format;
        rows_.pixels.resize(rows_.RowBytes() * rows_.height);
        rows_.indexBits = shape_.indexBits;
        buffer_.resize(tiled_ ? block_.rowBytes * block_.height : 0);
    }

    std::uint32_t NaturalRows() const override { return block_.height; }

    void ReadRows(Frame& strip) override {
        for (std::uint32_t i = 0; i < strip.height; ++i) {
            if (next_ == held_) ReadBlockRow();
            std::memcpy(strip.Row(i), rows_.Row(next_), strip.RowBytes());
            ++next_;
        }
    }

    void Finish() override {
        if (file_.failed) RefuseTiff(file_, "libtiff reported an error");
    }

    std::pair<std::size_t, std::size_t> PassedBytes() const override { return passed_; }

private:
    // Decodes the next row of strips or tiles into rows_.
    void ReadBlockRow() {
        TIFF* tiff = tiff_.get();
        const std::uint32_t y = top_;
        const std::uint32_t rows = std::min(block_.height, shape_.height - y);
        rows_.height = rows;
        if (!tiled_) {
            const std::uint32_t strip = TIFFComputeStrip(tiff, y, 0);
            const std::uint64_t size = block_.rowBytes * rows;
            const Block block{0, 0, shape_.width, rows, 0, block_.rowBytes};
            std::uint8_t* target = rows_.pixels.data();
            const bool asIs = plan_.StoresRowsAsIs(rows_) && block_.rowBytes == rows_.RowBytes();
            if (!asIs) {
                buffer_.resize(size);
                target = buffer_.data();
            }
            if (TIFFReadEncodedStrip(tiff, strip, target, tmsize_t(size)) != tmsize_t(size))
                RefuseTiff(tiff, "strip " + std::to_string(strip) + " cut short");
            if (!asIs) PlaceSamples(plan_, buffer_.data(), block, rows_);
            Passed(strip);
        } else {
            const std::uint64_t tileBytes = block_.rowBytes * block_.height;
            for (std::uint32_t x = 0; x < shape_.width; x += block_.width) {
                const std::uint32_t tile = TIFFComputeTile(tiff, x, y, 0, 0);
                if (TIFFReadEncodedTile(tiff, tile, buffer_.data(), tmsize_t(tileBytes)) !=
                    tmsize_t(tileBytes))
                    RefuseTiff(tiff, "tile " + std::to_string(tile) + " cut short");
                const Block block{x,    0, std::min(block_.width, shape_.width - x),
                                  rows, 0, block_.rowBytes};
                PlaceSamples(plan_, buffer_.data(), block, rows_);
                Passed(tile);
            }
        }
        FinishSamples(plan_, rows_);
        top_ += rows;
        next_ = 0;
        held_ = rows;
    }

    // Widens the span of the file's bytes read so far by the strip's or tile's.
    void Passed(std::uint32_t block) {
        std::uint64_t* offsets = nullptr;
        std::uint64_t* counts = nullptr;
        TIFF* tiff = tiff_.get();
        if (!TIFFGetField(tiff, tiled_ ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
            !TIFFGetField(tiff, tiled_ ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS,
                          &counts) ||
            !offsets || !counts)
            return;
        const std::size_t size = file_.bytes.size();
        const std::size_t begin = std::size_t(std::min<std::uint64_t>(offsets[block], size));
        const std::size_t end =
            std::size_t(std::min<std::uint64_t>(offsets[block] + counts[block], size));
        if (passed_.first == passed_.second) {
            passed_ = {begin, end};
            return;
        }
        passed_ = {std::min(passed_.first, begin), std::max(passed_.second, end)};
    }

    TiffMemoryFile file_;
    TiffHandle tiff_;
    SamplePlan plan_;
    bool tiled_ = false;
    BlockShape block_;
    Frame rows_;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t top_ = 0, next_ = 0, held_ = 0;
    std::pair<std::size_t, std::size_t> passed_{0, 0};
};

// The plan of a file whose first picture the strip reader takes: interleaved samples in a layout
// the whole-frame decoder reads itself, in rows of blocks of a bounded size.
std::optional<SamplePlan> StripPlan(TIFF* tiff) {
    std::optional<SamplePlan> plan = PlanSamples(tiff);
    if (!plan || plan->separatePlanes) return std::nullopt;
    const std::uint64_t width = Field<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH);
    const std::uint64_t rows = TIFFIsTiled(tiff) ? Field<std::uint32_t>(tiff, TIFFTAG_TILELENGTH)
                                                 : Field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP);
    if (rows == 0 || width * std::min<std::uint64_t>(rows, 1u << 20) *
                             std::uint64_t(BytesPerPixel(plan->format)) >
                         kMaxBlockRowBytes)
        return std::nullopt;
    return plan;
}

std::unique_ptr<StripReader> ReadTiffStrips(ByteView bytes) {
    try {
        std::optional<SamplePlan> plan;
        std::uint32_t width = 0, height = 0;
        {
            TiffMemoryFile file{bytes};
            const TiffHandle tiff = OpenTiff(file);
            plan = StripPlan(tiff.get());
            width = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH);
            height = Field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH);
        }
        if (!plan) return nullptr;
        return std::make_unique<TiffStripReader>(bytes, *plan, width, height);
    } catch (const EInvalidGraphic&) {
        // Refused by the whole-frame decoder with its own reason and in its own order.
        return nullptr;
    }
}

}  // namespace

const Codec kTiffCodec = {
    .container = Container::Tiff,
    .format = wifTiff,
    .probe = ProbeTiff,
    .decode = DecodeTiff,
    .declareFrame = DeclareTiffFrame,
    .readStrips = ReadTiffStrips,
};

}  // namespace zandrel
