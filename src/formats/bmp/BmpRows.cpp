#include "BmpRows.h"

#include <bit>
#include <vector>

#include "Errors.h"

namespace zandrel {

namespace {

// Brings one masked channel to 8 bits, rounding: (v * 255 + max / 2) / max.
class ChannelScaler {
public:
    explicit ChannelScaler(std::uint32_t mask)
        : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), max_(mask >> shift_) {
        if (max_ != 0 && max_ <= kTableLimit) {
            table_.resize(max_ + 1);
            for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = Scale(v);
        }
    }

    bool Present() const { return mask_ != 0; }

    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (!table_.empty()) return table_[v];
        return max_ == 0 ? 0 : Scale(v);
    }

private:
    static constexpr std::uint32_t kTableLimit = 0xFFFF;

    std::uint8_t Scale(std::uint32_t v) const {
        return std::uint8_t((std::uint64_t(v) * 255 + max_ / 2) / max_);
    }

    std::uint32_t mask_;
    int shift_;
    std::uint32_t max_;
    std::vector<std::uint8_t> table_;
};

void UnpackIndices(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, int bitCount) {
    if (bitCount == 8) {
        std::copy(in, in + width, out);
        return;
    }
    const int perByte = 8 / bitCount;
    const std::uint8_t valueMask = std::uint8_t((1 << bitCount) - 1);
    for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - bitCount * (int(x % perByte) + 1);
        out[x] = (in[x / perByte] >> shift) & valueMask;
    }
}

void UnpackBgr(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, int inStep) {
    for (std::uint32_t x = 0; x < width; ++x, in += inStep, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

class MaskedUnpacker {
public:
    MaskedUnpacker(const BmpChannelMasks& masks, int bitCount)
        : red_(masks.red),
          green_(masks.green),
          blue_(masks.blue),
          alpha_(masks.alpha),
          bytesPerPixel_(bitCount / 8) {}

    bool HasAlpha() const { return alpha_.Present(); }

    void operator()(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) const {
        const int outStep = HasAlpha() ? 4 : 3;
        for (std::uint32_t x = 0; x < width; ++x, in += bytesPerPixel_, out += outStep) {
            std::uint32_t pixel = in[0] | in[1] << 8;
            if (bytesPerPixel_ == 4)
                pixel |= std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
            out[0] = red_(pixel);
            out[1] = green_(pixel);
            out[2] = blue_(pixel);
            if (outStep == 4) out[3] = alpha_(pixel);
        }
    }

private:
    ChannelScaler red_, green_, blue_, alpha_;
    int bytesPerPixel_;
};

}  // namespace

std::uint64_t BmpRowStride(std::uint32_t width, int bitCount) {
    return (std::uint64_t(width) * std::uint64_t(bitCount) + 31) / 32 * 4;
}

void CheckBmpRowsPresent(ByteView file, const BmpHeader& header) {
    const std::uint64_t lastRowBytes = (std::uint64_t(header.width) * header.bitCount + 7) / 8;
    const std::uint64_t needed =
        BmpRowStride(header.width, header.bitCount) * (header.height - 1) + lastRowBytes;
    if (header.pixelOffset > file.size() || needed > file.size() - header.pixelOffset)
        throw EInvalidGraphic("BMP: file ends before the last row of pixels");
}

BmpRowUnpacker BmpRowUnpackerFor(const BmpHeader& header) {
    const std::uint32_t width = header.width;
    const int bitCount = header.bitCount;
    if (bitCount <= 8)
        return {PixelFormat::Indexed, [=](const std::uint8_t* in, std::uint8_t* out) {
                    UnpackIndices(in, out, width, bitCount);
                }};
    if (!header.UsesMasks())
        return {PixelFormat::Rgb8, [=](const std::uint8_t* in, std::uint8_t* out) {
                    UnpackBgr(in, out, width, bitCount / 8);
                }};
    const MaskedUnpacker unpack(header.masks, bitCount);
    return {unpack.HasAlpha() ? PixelFormat::Rgba8 : PixelFormat::Rgb8,
            [=](const std::uint8_t* in, std::uint8_t* out) { unpack(in, out, width); }};
}

const std::uint8_t* BmpStoredRow(ByteView file, const BmpHeader& header, std::uint32_t y) {
    const std::uint32_t stored = header.topDown ? y : header.height - 1 - y;
    return file.data() + header.pixelOffset + stored * BmpRowStride(header.width, header.bitCount);
}

Frame UnpackBmpRows(ByteView file, const BmpHeader& header) {
    CheckBmpRowsPresent(file, header);
    const BmpRowUnpacker unpacker = BmpRowUnpackerFor(header);
    Frame frame = MakeFrame(header.width, header.height, unpacker.format);
    if (unpacker.format == PixelFormat::Indexed) {
        frame.indexBits = header.bitCount;
        frame.palette = header.palette;
    }
    for (std::uint32_t y = 0; y < header.height; ++y)
        unpacker.unpack(BmpStoredRow(file, header, y), frame.Row(y));
    return frame;
}

}  // namespace zandrel
