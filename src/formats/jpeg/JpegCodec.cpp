#include "JpegCodec.h"

#include <turbojpeg.h>

#include <limits>
#include <memory>

#include "Errors.h"
#include "JpegIccProfile.h"
#include "JpegMarkers.h"
#include "JpegStrips.h"
#include "SrgbConversion.h"
#include "common/Exif.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

// Warnings (a truncated scan, a corrupt segment) fail the decode instead of yielding a picture
// padded with grey; progressive files with an absurd number of scans are refused.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
// TurboJPEG's own scan limit (500) is too generous: each scan of a progressive file makes the
// decoder pass over the whole coefficient buffer again.
constexpr int kMaxScans = 100;
// A file of several scans is decoded through a buffer of every coefficient (128 bytes per
// 8x8 block); this bounds it, beside the frame itself.
constexpr std::uint64_t kMaxCoefficientBytes = std::uint64_t(4) << 30;

struct TurboJpegDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDeleter>;

struct TurboJpegBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TurboJpegBuffer = std::unique_ptr<unsigned char, TurboJpegBufferDeleter>;

bool ProbeJpeg(ByteView bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// TurboJPEG's own account of the failure, which names libjpeg's complaint.
[[noreturn]] void ThrowDecodeError(tjhandle decoder) {
    throw EInvalidGraphic(std::string("JPEG: ") + tjGetErrorStr2(decoder));
}

struct JpegHeader {
    int width = 0;
    int height = 0;
    int colorspace = TJCS_RGB;
};

JpegHeader ReadHeader(tjhandle decoder, ByteView bytes) {
    JpegHeader header;
    int subsampling = 0;
    if (tjDecompressHeader3(decoder, bytes.data(), static_cast<unsigned long>(bytes.size()),
                            &header.width, &header.height, &subsampling, &header.colorspace) != 0)
        ThrowDecodeError(decoder);
    return header;
}

// TurboJPEG writes every row of the frame or fails: the memory source never suspends (at the
// end of the data it supplies an end marker and warns), and any warning fails the call, so the
// frame it writes into need not be cleared first.
void Decompress(tjhandle decoder, ByteView bytes, unsigned char* pixels, const JpegHeader& header,
                std::size_t pitch, int pixelFormat) {
    if (tjDecompress2(decoder, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels,
                      header.width, int(pitch), header.height, pixelFormat, kDecodeFlags) != 0)
        ThrowDecodeError(decoder);
}

// CMYK and YCCK (which libjpeg turns into CMYK) go through their embedded CMYK profile to
// sRGB; the frame then carries no profile.
Frame DecodeCmyk(tjhandle decoder, ByteView bytes, const JpegHeader& header,
                 const std::vector<std::uint8_t>& profile) {
    Frame frame = MakeFrameForOverwrite(header.width, header.height, PixelFormat::Rgb8);
    const std::size_t pixelCount = std::size_t(frame.width) * frame.height;
    frame.pixels.resize(pixelCount * 4);
    Decompress(decoder, bytes, frame.pixels.data(), header, std::size_t(frame.width) * 4,
               TJPF_CMYK);
    ConvertDecodedCmyk(profile, frame);
    frame.pixels.resize(pixelCount * 3);
    frame.pixels.shrink_to_fit();
    return frame;
}

// Refuses, before anything is allocated, a stream whose scans are too many, whose coefficient
// buffer would be too large, or whose entropy-coded data is too short to hold its blocks: with
// Huffman coding every block takes at least one bit in the first scan that carries it, so a
// small file that declares a huge picture is refused at once instead of decoded into grey.
void CheckStreamShape(ByteView bytes) {
    const JpegStreamSurvey survey = SurveyJpegStream(bytes);
    if (!survey.hasFrame) throw EInvalidGraphic("JPEG: no frame header before the first scan");
    if (survey.scans == 0 || survey.scans > kMaxScans)
        throw EInvalidGraphic("JPEG: " + std::to_string(survey.scans) + " scans");
    CheckFrameSize(survey.width, survey.height);
    const std::uint64_t blocks = survey.Blocks();
    const bool buffered = survey.progressive || survey.scans > 1;
    if (buffered && blocks > kMaxCoefficientBytes / 128)
        throw EInvalidGraphic("JPEG: coefficients of " + std::to_string(blocks) +
                              " blocks exceed the buffer limit");
    if (!survey.arithmetic && survey.entropyBytes < (blocks + 7) / 8)
        throw EInvalidGraphic("JPEG: " + std::to_string(survey.entropyBytes) +
                              " bytes of scan data cannot hold " + std::to_string(blocks) +
                              " blocks");
}

Frame DecodeJpeg(ByteView bytes) {
    if (bytes.size() > std::numeric_limits<unsigned long>::max())
        throw EInvalidGraphic("JPEG: file too large for TurboJPEG");
    CheckStreamShape(bytes);
    TurboJpegHandle decoder(tjInitDecompress());
    if (!decoder) throw EInvalidGraphic("JPEG: TurboJPEG could not start a decoder");
    const JpegHeader header = ReadHeader(decoder.get(), bytes);
    std::vector<std::uint8_t> profile = ReadJpegIccProfile(bytes);
    Frame frame;
    if (header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK) {
        frame = DecodeCmyk(decoder.get(), bytes, header, profile);
    } else {
        const bool gray = header.colorspace == TJCS_GRAY;
        frame = MakeFrameForOverwrite(header.width, header.height,
                                      gray ? PixelFormat::Gray8 : PixelFormat::Rgb8);
        Decompress(decoder.get(), bytes, frame.pixels.data(), header, frame.RowBytes(),
                   gray ? TJPF_GRAY : TJPF_RGB);
        frame.iccProfile = std::move(profile);
    }
    frame.orientation = ExifOrientation(FirstExifSegment(bytes));
    return frame;
}

Bytes EncodeJpeg(const Frame& frame) {
    const bool gray = frame.format == PixelFormat::Gray8;
    if (!gray && frame.format != PixelFormat::Rgb8) throw EWriteError();
    if (frame.width == 0 || frame.height == 0 || frame.width > 65535 || frame.height > 65535 ||
        frame.pixels.size() != frame.RowBytes() * frame.height)
        throw EWriteError();
    TurboJpegHandle encoder(tjInitCompress());
    if (!encoder) throw EWriteError();
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int status =
        tjCompress2(encoder.get(), frame.pixels.data(), int(frame.width), int(frame.RowBytes()),
                    int(frame.height), gray ? TJPF_GRAY : TJPF_RGB, &output, &outputSize,
                    gray ? TJSAMP_GRAY : TJSAMP_420, kJpegEncodeQuality, 0);
    TurboJpegBuffer owned(output);
    if (status != 0 || !owned || outputSize == 0) throw EWriteError();
    Bytes jpeg(owned.get(), owned.get() + outputSize);
    if (frame.iccProfile.empty()) return jpeg;
    return WithJpegIccProfile(jpeg, frame.iccProfile);
}

constexpr PixelFormat kStored[] = {PixelFormat::Gray8, PixelFormat::Rgb8};
// ".jpeg" names no container: such a destination gets the source's bytes unchanged.
constexpr std::u16string_view kWritten[] = {u".jpg"};

// CMYK is decoded as four bytes a pixel before it becomes RGB in place.
std::optional<DeclaredFrame> DeclareJpegFrame(ByteView bytes) {
    if (bytes.size() > std::numeric_limits<unsigned long>::max()) return std::nullopt;
    TurboJpegHandle decoder(tjInitDecompress());
    if (!decoder) return std::nullopt;
    try {
        const JpegHeader header = ReadHeader(decoder.get(), bytes);
        const bool cmyk = header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK;
        const int bytesPerPixel = cmyk ? 4 : header.colorspace == TJCS_GRAY ? 1 : 3;
        return DeclaredFrame{.width = std::uint64_t(header.width),
                             .height = std::uint64_t(header.height),
                             .bytesPerPixel = bytesPerPixel,
                             .readsInStrips = JpegHasOneScan(bytes),
                             .orientation = ExifOrientation(FirstExifSegment(bytes))};
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

}  // namespace

const Codec kJpegCodec = {
    .container = Container::Jpeg,
    .format = wifJpeg,
    .probe = ProbeJpeg,
    .decode = DecodeJpeg,
    .writtenExtensions = kWritten,
    .storedFormats = kStored,
    .encode = EncodeJpeg,
    .storesIccProfile = true,
    .declareFrame = DeclareJpegFrame,
    .readStrips = ReadJpegStrips,
    .writeStrips = WriteJpegStrips,
};

}  // namespace zandrel
