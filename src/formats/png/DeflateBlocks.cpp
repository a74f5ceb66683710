#include "DeflateBlocks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zandrel {

namespace {

constexpr int kMaxCodeBits = 15;

// Bits of a deflate stream, least significant first; past the end they read as zero, and
// PastEnd() tells.
class BitReader {
public:
    explicit BitReader(ByteView bytes) : bytes_(bytes) {}

    std::size_t Position() const { return bit_; }
    bool PastEnd() const { return bit_ > bytes_.size() * 8; }

    // The next n bits (n at most 25) without taking them.
    std::uint32_t Peek(int n) const {
        const std::size_t at = bit_ >> 3;
        std::uint32_t word = 0;
        if (at + 4 <= bytes_.size()) {
            const std::uint8_t* p = bytes_.data() + at;
            word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                   std::uint32_t(p[3]) << 24;
        } else {
            for (std::size_t i = 0; at + i < bytes_.size(); ++i)
                word |= std::uint32_t(bytes_[at + i]) << (8 * i);
        }
        return (word >> (bit_ & 7)) & ((std::uint32_t(1) << n) - 1);
    }
    void Skip(std::size_t n) { bit_ += n; }
    std::uint32_t Read(int n) {
        const std::uint32_t value = Peek(n);
        bit_ += std::size_t(n);
        return value;
    }
    void AlignToByte() { bit_ = (bit_ + 7) & ~std::size_t(7); }

private:
    ByteView bytes_;
    std::size_t bit_ = 0;
};

// A canonical Huffman code. Codes of up to kTableBits bits are decoded by one look-up of the
// next kTableBits bits, whose entry holds the symbol and its code length; the rare longer codes
// (zero in the table) are decoded bit by bit from the count of codes of each length.
class HuffmanDecoder {
public:
    // False when the lengths describe more codes than there is room for.
    bool Build(const std::uint8_t* lengths, int count) {
        perLength_.fill(0);
        for (int i = 0; i < count; ++i) ++perLength_[lengths[i]];
        perLength_[0] = 0;
        int left = 1;
        std::array<std::uint32_t, kMaxCodeBits + 1> nextCode{}, offset{};
        for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = left * 2 - perLength_[bits];
            if (left < 0) return false;
            nextCode[bits] = (nextCode[bits - 1] + perLength_[bits - 1]) << 1;
            offset[bits] = offset[bits - 1] + perLength_[bits - 1];
        }
        table_.fill(0);
        for (int symbol = 0; symbol < count; ++symbol) {
            const int bits = lengths[symbol];
            if (bits == 0) continue;
            sorted_[offset[bits]++] = std::uint16_t(symbol);
            const std::uint32_t code = nextCode[bits]++;
            if (bits > kTableBits) continue;
            const std::uint16_t entry = std::uint16_t(symbol << 4 | bits);
            for (std::uint32_t i = Reverse(code, bits); i < table_.size(); i += 1u << bits)
                table_[i] = entry;
        }
        return true;
    }

    // The next symbol, or -1 where no code matches.
    int Decode(BitReader& in) const {
        const std::uint16_t entry = table_[in.Peek(kTableBits)];
        if (entry != 0) {
            in.Skip(entry & 15);
            return entry >> 4;
        }
        return DecodeLong(in);
    }

private:
    static constexpr int kTableBits = 10;

    static std::uint32_t Reverse(std::uint32_t code, int bits) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1) << (bits - 1 - i);
        return reversed;
    }

    // Walks the code one bit at a time: at each length, the codes of that length are the
    // next perLength_ values after the first code of that length.
    int DecodeLong(BitReader& in) const {
        std::uint32_t code = 0, first = 0, index = 0;
        for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
            code |= in.Read(1);
            const std::uint32_t count = std::uint32_t(perLength_[bits]);
            if (code - first < count) return sorted_[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    std::array<std::uint16_t, 1 << kTableBits> table_;
    std::array<int, kMaxCodeBits + 1> perLength_;
    std::array<std::uint16_t, 288> sorted_;
};

constexpr std::uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtraBits[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kEndOfBlock = 256;

// Passes over the codes of one block up to and including its end-of-block code.
bool SkipCodes(BitReader& in, const HuffmanDecoder& literals, const HuffmanDecoder& distances) {
    for (;;) {
        if (in.PastEnd()) return false;
        const int symbol = literals.Decode(in);
        if (symbol < 0 || symbol > 285) return false;
        if (symbol < kEndOfBlock) continue;
        if (symbol == kEndOfBlock) return true;
        in.Skip(kLengthExtraBits[symbol - 257]);
        const int distance = distances.Decode(in);
        if (distance < 0 || distance >= 30) return false;
        in.Skip(kDistanceExtraBits[distance]);
    }
}

bool SkipStored(BitReader& in) {
    in.AlignToByte();
    const std::uint32_t length = in.Read(16);
    const std::uint32_t complement = in.Read(16);
    if ((length ^ 0xffff) != complement) return false;
    in.Skip(std::size_t(length) * 8);
    return !in.PastEnd();
}

void BuildFixedCodes(HuffmanDecoder& literals, HuffmanDecoder& distances) {
    std::uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literals.Build(lengths, 288);
    std::fill(lengths, lengths + 30, 5);
    distances.Build(lengths, 30);
}

// Reads the code lengths of a dynamic block's header and builds its two codes.
bool ReadDynamicCodes(BitReader& in, HuffmanDecoder& literals, HuffmanDecoder& distances) {
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int literalCount = int(in.Read(5)) + 257;
    const int distanceCount = int(in.Read(5)) + 1;
    const int lengthCodeCount = int(in.Read(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    std::uint8_t lengthCodeLengths[19] = {};
    for (int i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[kOrder[i]] = std::uint8_t(in.Read(3));
    HuffmanDecoder lengthCode;
    if (!lengthCode.Build(lengthCodeLengths, 19)) return false;
    std::uint8_t lengths[286 + 30] = {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0 || in.PastEnd()) return false;
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
            continue;
        }
        if (symbol == 16 && i == 0) return false;
        const std::uint8_t repeated = symbol == 16 ? lengths[i - 1] : 0;
        const int count = symbol == 16   ? 3 + int(in.Read(2))
                          : symbol == 17 ? 3 + int(in.Read(3))
                                         : 11 + int(in.Read(7));
        if (i + count > total) return false;
        std::fill(lengths + i, lengths + i + count, repeated);
        i += count;
    }
    if (lengths[kEndOfBlock] == 0) return false;
    return literals.Build(lengths, literalCount) &&
           distances.Build(lengths + literalCount, distanceCount);
}

}  // namespace

std::optional<LastDeflateBlock> FindLastDeflateBlock(ByteView stream) {
    BitReader in(stream);
    HuffmanDecoder literals, distances;
    for (;;) {
        const std::size_t start = in.Position();
        const bool final = in.Read(1) != 0;
        const std::uint32_t type = in.Read(2);
        bool whole = false;
        if (type == 0) {
            whole = SkipStored(in);
        } else if (type == 1) {
            BuildFixedCodes(literals, distances);
            whole = SkipCodes(in, literals, distances);
        } else if (type == 2) {
            whole = ReadDynamicCodes(in, literals, distances) && SkipCodes(in, literals, distances);
        }
        if (!whole || in.PastEnd()) return std::nullopt;
        if (final) return LastDeflateBlock{start, in.Position()};
    }
}

}  // namespace zandrel
