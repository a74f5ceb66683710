#include "TiffSamples.h"

#include <algorithm>
#include <cstring>

namespace zandrel {

namespace {

std::uint32_t ReadSample(const std::uint8_t* row, std::size_t index, int bits) {
    switch (bits) {
        case 16: {
            std::uint16_t value;  // libtiff has already swapped it to native order
            std::memcpy(&value, row + 2 * index, 2);
            return value;
        }
        case 8:
            return row[index];
        default: {
            const std::size_t bit = index * bits;
            const int shift = 8 - bits - int(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << bits) - 1);
        }
    }
}

template <typename Sample>
void Unpremultiply(Frame& frame, std::uint32_t maximum) {
    const int channels = ChannelCount(frame.format);
    const std::size_t pixels = std::size_t(frame.width) * frame.height;
    auto* samples = reinterpret_cast<Sample*>(frame.pixels.data());
    for (std::size_t i = 0; i < pixels; ++i) {
        Sample* pixel = samples + i * channels;
        const std::uint32_t alpha = pixel[channels - 1];
        for (int c = 0; c < channels - 1; ++c)
            pixel[c] = alpha == 0
                           ? 0
                           : Sample(std::min<std::uint32_t>(
                                 maximum, (std::uint32_t(pixel[c]) * maximum + alpha / 2) / alpha));
    }
}

template <typename Sample>
void InvertGray(Frame& frame, Sample maximum) {
    const int channels = ChannelCount(frame.format);
    const std::size_t pixels = std::size_t(frame.width) * frame.height;
    auto* samples = reinterpret_cast<Sample*>(frame.pixels.data());
    for (std::size_t i = 0; i < pixels; ++i)
        samples[i * channels] = maximum - samples[i * channels];
}

}  // namespace

bool SamplePlan::StoresRowsAsIs(const Frame& frame) const {
    if (bitsPerSample != (Is16Bit(frame.format) ? 16 : 8)) return false;
    if (separatePlanes && samplesPerPixel > 1) return false;
    if (samplesPerPixel != ChannelCount(frame.format)) return false;
    for (int s = 0; s < samplesPerPixel; ++s)
        if (channelOfSample[s] != s) return false;
    return true;
}

void PlaceSamples(const SamplePlan& plan, const std::uint8_t* buffer, const Block& block,
                  Frame& frame) {
    const int samplesInPlane = plan.separatePlanes ? 1 : plan.samplesPerPixel;
    const int bytesPerPixel = BytesPerPixel(frame.format);
    const bool wide = Is16Bit(frame.format);
    const bool scaleGray = frame.format == PixelFormat::Gray8 && plan.bitsPerSample < 8;
    const std::uint32_t grayMaximum = (1u << plan.bitsPerSample) - 1;
    for (std::uint32_t row = 0; row < block.rows; ++row) {
        const std::uint8_t* source = buffer + row * block.rowBytes;
        std::uint8_t* target = frame.Row(block.y + row) + std::size_t(block.x) * bytesPerPixel;
        for (std::uint32_t x = 0; x < block.columns; ++x) {
            std::uint8_t* pixel = target + std::size_t(x) * bytesPerPixel;
            for (int s = 0; s < samplesInPlane; ++s) {
                const int channel = plan.channelOfSample[plan.separatePlanes ? block.plane : s];
                if (channel < 0) continue;
                std::uint32_t value =
                    ReadSample(source, std::size_t(x) * samplesInPlane + s, plan.bitsPerSample);
                if (wide) {
                    const auto wideValue = std::uint16_t(value);
                    std::memcpy(pixel + 2 * channel, &wideValue, 2);
                } else {
                    if (scaleGray) value = value * 255 / grayMaximum;
                    pixel[channel] = std::uint8_t(value);
                }
            }
        }
    }
}

void FinishSamples(const SamplePlan& plan, Frame& frame) {
    const bool wide = Is16Bit(frame.format);
    if (plan.invertGray) {
        if (wide)
            InvertGray<std::uint16_t>(frame, 65535);
        else
            InvertGray<std::uint8_t>(frame, 255);
    }
    if (plan.premultiplied && HasAlpha(frame.format)) {
        if (wide)
            Unpremultiply<std::uint16_t>(frame, 65535);
        else
            Unpremultiply<std::uint8_t>(frame, 255);
    }
}

void StoreAbgrPixels(const std::vector<std::uint32_t>& raster, Frame& frame) {
    const int channels = ChannelCount(frame.format);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t abgr = raster[i];
        std::uint8_t* pixel = frame.pixels.data() + i * channels;
        for (int c = 0; c < channels; ++c) pixel[c] = std::uint8_t(abgr >> (8 * c));
    }
    if (channels == 4) Unpremultiply<std::uint8_t>(frame, 255);
}

}  // namespace zandrel
