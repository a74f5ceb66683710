#include "PaletteIndices.h"

#include <algorithm>

#include "Errors.h"

namespace zandrel {

std::uint8_t MaxIndex(const Frame& frame) {
    const auto largest = std::max_element(frame.pixels.begin(), frame.pixels.end());
    return largest == frame.pixels.end() ? 0 : *largest;
}

int BitsToHold(std::size_t count) {
    int bits = 1;
    while (bits < 8 && (std::size_t(1) << bits) < count) ++bits;
    return bits;
}

int PackedDepthFor(int bits) {
    if (bits <= 1) return 1;
    if (bits <= 2) return 2;
    if (bits <= 4) return 4;
    return 8;
}

void PadPaletteToIndices(Frame& frame) {
    const std::size_t needed = std::size_t(MaxIndex(frame)) + 1;
    if (frame.palette.size() < needed) frame.palette.resize(needed, PaletteEntry{0, 0, 0, 255});
}

void UnpackIndices(const std::uint8_t* packed, std::size_t packedRow, int bits, Frame& frame) {
    const int perByte = 8 / bits;
    const std::uint8_t mask = std::uint8_t((1 << bits) - 1);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* in = packed + y * packedRow;
        std::uint8_t* out = frame.Row(y);
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const int shift = 8 - bits * (int(x % perByte) + 1);
            out[x] = std::uint8_t(in[x / perByte] >> shift) & mask;
        }
    }
}

std::vector<std::uint8_t> PackIndices(const Frame& frame, int bits) {
    const int perByte = 8 / bits;
    const std::size_t packedRow = (std::size_t(frame.width) * bits + 7) / 8;
    std::vector<std::uint8_t> packed(packedRow * frame.height);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* in = frame.Row(y);
        std::uint8_t* out = packed.data() + y * packedRow;
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const int shift = 8 - bits * (int(x % perByte) + 1);
            out[x / perByte] |= std::uint8_t(in[x] << shift);
        }
    }
    return packed;
}

}  // namespace zandrel
