#include "WebpCodec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "Errors.h"
#include "IccProfile.h"
#include "common/Exif.h"

namespace zandrel {

namespace {

bool ProbeWebp(ByteView bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

std::uint32_t ReadLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Whether the chunks after the RIFF header fill the size it declares exactly, each padded to
// an even length (a last odd chunk may go without its pad byte). libwebp itself decodes a
// VP8L chunk that declares fewer bytes than it holds, and reads an animation only as far as
// the frames it is asked for.
bool ChunksFillTheRiff(ByteView bytes) {
    constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;
    const std::uint64_t riffEnd = std::uint64_t(ReadLittleEndian32(bytes.data() + 4)) + 8;
    if (riffEnd > bytes.size() || riffEnd < kRiffHeader) return false;
    std::uint64_t at = kRiffHeader;
    while (at < riffEnd) {
        if (riffEnd - at < kChunkHeader) return false;
        const std::uint32_t size = ReadLittleEndian32(bytes.data() + at + 4);
        if (size > riffEnd - at - kChunkHeader) return false;
        at += kChunkHeader + size;
        if (at < riffEnd) at += size & 1;
    }
    return at == riffEnd;
}

// libwebp's verdict on a bitstream, named.
std::string StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "WebP: out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "WebP: invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "WebP: bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "WebP: unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "WebP: data cut short";
        default:
            return "WebP: decoder status " + std::to_string(int(status));
    }
}

WebPBitstreamFeatures ReadFeatures(ByteView bytes) {
    if (!ProbeWebp(bytes) || !ChunksFillTheRiff(bytes))
        throw EInvalidGraphic("WebP: chunks do not fill the RIFF container");
    WebPBitstreamFeatures features{};
    if (const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
        status != VP8_STATUS_OK)
        throw EInvalidGraphic(StatusText(status));
    return features;
}

// A still picture, decoded straight into the frame's pixels.
Frame DecodeStill(ByteView bytes, const WebPBitstreamFeatures& features) {
    const bool alpha = features.has_alpha != 0;
    Frame frame = MakeFrame(std::uint64_t(std::max(features.width, 0)),
                            std::uint64_t(std::max(features.height, 0)),
                            alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw EInvalidGraphic("WebP: library version mismatch");
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = frame.pixels.data();
    config.output.u.RGBA.stride = int(frame.RowBytes());
    config.output.u.RGBA.size = frame.pixels.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) throw EInvalidGraphic(StatusText(status));
    return frame;
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// Decodes the first frame's own bitstream alone and throws it away: the animation decoder
// allocates two canvases before it reads a frame, and a damaged file is refused at the cost
// of the frame it holds instead.
void CheckFirstAnimationFrame(ByteView bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
    if (!demuxer) throw EInvalidGraphic("WebP: animation refused by the demuxer");
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        throw EInvalidGraphic("WebP: animation without frames");
    int width = 0, height = 0;
    std::uint8_t* pixels =
        WebPDecodeRGBA(frame.fragment.bytes, frame.fragment.size, &width, &height);
    WebPDemuxReleaseIterator(&frame);
    if (!pixels) throw EInvalidGraphic("WebP: first animation frame cannot be decoded");
    WebPFree(pixels);
}

// The first frame of an animation as it shows on the canvas.
Frame DecodeFirstAnimationFrame(ByteView bytes, const WebPBitstreamFeatures& features) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw EInvalidGraphic("WebP: library version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    CheckFirstAnimationFrame(bytes);
    // The canvas is checked against the limits before the decoder allocates two of it.
    CheckFrameSize(std::uint64_t(std::max(features.width, 0)),
                   std::uint64_t(std::max(features.height, 0)));
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw EInvalidGraphic("WebP: animation refused by the demuxer");
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count == 0)
        throw EInvalidGraphic("WebP: animation without frames");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        throw EInvalidGraphic("WebP: first animation frame cannot be decoded");
    const bool alpha = features.has_alpha != 0;
    Frame frame = MakeFrame(info.canvas_width, info.canvas_height,
                            alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
    const std::size_t pixels = std::size_t(frame.width) * frame.height;
    if (alpha) {
        std::memcpy(frame.pixels.data(), canvas, pixels * 4);
    } else {
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(&frame.pixels[3 * i], canvas + 4 * i, 3);
    }
    return frame;
}

// What the chunks of an extended file say about the picture; nothing for a simple file.
struct WebpMetadata {
    int orientation = 1;                   // from the EXIF chunk
    std::vector<std::uint8_t> iccProfile;  // the ICCP chunk, within kMaxIccProfileBytes
};

WebpMetadata ReadMetadata(ByteView bytes) {
    WebpMetadata metadata;
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
    if (!demuxer) return metadata;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) {
        metadata.orientation = ExifOrientation(ByteView(chunk.chunk.bytes, chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
        if (chunk.chunk.size <= kMaxIccProfileBytes)
            metadata.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return metadata;
}

Frame DecodeWebp(ByteView bytes) {
    const WebPBitstreamFeatures features = ReadFeatures(bytes);
    WebpMetadata metadata = ReadMetadata(bytes);
    Frame frame = features.has_animation ? DecodeFirstAnimationFrame(bytes, features)
                                         : DecodeStill(bytes, features);
    frame.orientation = metadata.orientation;
    frame.iccProfile = std::move(metadata.iccProfile);
    return frame;
}

std::optional<DeclaredFrame> DeclareWebpFrame(ByteView bytes) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return std::nullopt;
    return DeclaredFrame{std::uint64_t(features.width), std::uint64_t(features.height),
                         features.has_alpha ? 4 : 3};
}

}  // namespace

const Codec kWebpCodec = {
    .container = Container::Webp,
    .format = wifOther,
    .probe = ProbeWebp,
    .decode = DecodeWebp,
    .declareFrame = DeclareWebpFrame,
};

}  // namespace zandrel
