/*
 * Turns decoded TIFF samples into the channels of a frame, by two separate routes. On the first,
 * PlaceSamples writes one block at a time, and FinishSamples must run once after the last block,
 * because it changes the stored pixels in place and needs the alpha channel already filled.
 * ReadSample and its 16-bit and floating-point companions fetch single samples for that route. On
 * the second, StoreAbgrPixels takes a whole RGBA raster and divides alpha out itself, so
 * FinishSamples is not needed.
 */
#include "TiffSamples.h"

#include <algorithm>
#include <cstring>

namespace zandrel {

namespace {

std::uint32_t ReadSample(const std::uint8_t* row, std::size_t index, int bits) {
    switch (bits) {
        case 32: {
            std::uint32_t value;  // libtiff has already swapped it to native order
            // Copied rather than cast, since the byte buffer promises no alignment for wider
            // types.
            std::memcpy(&value, row + 4 * index, 4);
            return value;
        }
        case 16: {
            std::uint16_t value;
            std::memcpy(&value, row + 2 * index, 2);
            return value;
        }
        case 8:
            return row[index];
        default: {  // packed from the most significant bit, across bytes above 8 bits
            std::size_t bit = index * bits;
            std::uint32_t value = 0;
            // Each pass takes what the current byte still offers. With 12 bits and index 1, bit
            // starts at 12: the first pass takes the low 4 bits of byte 1, the second the whole of
            // byte 2.
            for (int left = bits; left > 0;) {
                const int inByte = std::min(left, 8 - int(bit % 8));
                const int shift = 8 - int(bit % 8) - inByte;
                value = value << inByte | ((row[bit / 8] >> shift) & ((1u << inByte) - 1));
                bit += inByte;
                left -= inByte;
            }
            return value;
        }
    }
}

double ReadFloatSample(const std::uint8_t* row, std::size_t index, int bits) {
    if (bits == 64) {
        double value;
        std::memcpy(&value, row + 8 * index, 8);
        return value;
    }
    float value;
    std::memcpy(&value, row + 4 * index, 4);
    return value;
}

// A deep sample as 16 bits: integers scaled from their type's range, rounded; floats clamped to
// 0..1 (NaN is black).
std::uint16_t SixteenBitSample(const SamplePlan& plan, const std::uint8_t* row, std::size_t index) {
    if (plan.floatingPoint) {
        const double v = ReadFloatSample(row, index, plan.bitsPerSample);
        // The comparison is false for NaN, and clamping comes before the conversion because an
        // out-of-range double has no defined integer value.
        return std::uint16_t(v > 0 ? std::min(v, 1.0) * 65535 + 0.5 : 0);
    }
    std::uint64_t v = ReadSample(row, index, plan.bitsPerSample);
    // Flipping the sign bit turns two's complement into the same order from 0 up.
    if (plan.signedSamples) v ^= std::uint64_t(1) << (plan.bitsPerSample - 1);
    if (plan.bitsPerSample == 16) return std::uint16_t(v);
    const std::uint64_t maximum = (std::uint64_t(1) << plan.bitsPerSample) - 1;
    // Adding half the divisor rounds to nearest: 12-bit 2048 gives 134217727 / 4095 = 32776. The
    // product needs 64 bits for 32-bit samples.
    return std::uint16_t((v * 65535 + maximum / 2) / maximum);
}

// Alpha must be the last channel. The sum is rounded, so 8-bit colour 64 under alpha 128 becomes
// 16384 / 128 = 128. Colour above its alpha is capped at the maximum, and zero alpha gives black
// instead of a division by zero. Even 65535 * 65535 + 32767 fits in 32 bits.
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

// Steps by whole pixels and changes channel 0 alone, so an alpha channel keeps its value.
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
    // A single separate plane is still a complete row, so it passes.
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
    const std::uint32_t grayMaximum = scaleGray ? (1u << plan.bitsPerSample) - 1 : 1;
    for (std::uint32_t row = 0; row < block.rows; ++row) {
        // The stride is rowBytes, not columns, so a block narrower than its stored rows still
        // steps correctly.
        const std::uint8_t* source = buffer + row * block.rowBytes;
        std::uint8_t* target = frame.Row(block.y + row) + std::size_t(block.x) * bytesPerPixel;
        for (std::uint32_t x = 0; x < block.columns; ++x) {
            std::uint8_t* pixel = target + std::size_t(x) * bytesPerPixel;
            for (int s = 0; s < samplesInPlane; ++s) {
                // A separate plane's buffer holds one sample per pixel, so each call fills at most
                // one channel and leaves the others alone.
                const int channel = plan.channelOfSample[plan.separatePlanes ? block.plane : s];
                if (channel < 0) continue;
                const std::size_t index = std::size_t(x) * samplesInPlane + s;
                if (wide) {
                    const std::uint16_t wideValue = SixteenBitSample(plan, source, index);
                    std::memcpy(pixel + 2 * channel, &wideValue, 2);
                } else {
                    std::uint32_t value = ReadSample(source, index, plan.bitsPerSample);
                    // A 4-bit 7 becomes 7 * 255 / 15 = 119; palette indices skip this.
                    if (scaleGray) value = value * 255 / grayMaximum;
                    if (plan.bitsPerSample == 16) value = (value * 255 + 32767) / 65535;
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
    // Without an alpha channel, the last colour would be taken for alpha.
    if (plan.premultiplied && HasAlpha(frame.format)) {
        if (wide)
            Unpremultiply<std::uint16_t>(frame, 65535);
        else
            Unpremultiply<std::uint8_t>(frame, 255);
    }
}

void StoreAbgrPixels(const std::vector<std::uint32_t>& raster, bool premultiplied, Frame& frame) {
    const int channels = ChannelCount(frame.format);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t abgr = raster[i];
        std::uint8_t* pixel = frame.pixels.data() + i * channels;
        // Red sits in the low byte, so 0x800000FF gives red 255 and alpha 128; three channels stop
        // before alpha.
        for (int c = 0; c < channels; ++c) pixel[c] = std::uint8_t(abgr >> (8 * c));
    }
    if (channels == 4 && premultiplied) Unpremultiply<std::uint8_t>(frame, 255);
}

}  // namespace zandrel
