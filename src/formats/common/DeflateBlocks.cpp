#include "DeflateBlocks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zandrel {

namespace {

constexpr int kMaxCodeBits = 15;
// The most bits one symbol takes: a 15-bit code and 13 extra bits of a distance.
constexpr unsigned kMaxSymbolBits = 28;

std::uint64_t LoadLittleEndian64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(p[i]) << (8 * i);
    return value;
}

// Bits of a deflate stream, least significant first, taken from a 64-bit buffer that is
// filled eight bytes at a time; past the end they read as zeros, and PastEnd() tells.
class BitReader {
public:
    explicit BitReader(ByteView bytes)
        : begin_(bytes.data()), next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::size_t Position() const {
        return std::size_t(next_ - begin_ + std::ptrdiff_t(padding_)) * 8 - count_;
    }
    bool PastEnd() const { return Position() > std::size_t(end_ - begin_) * 8; }
    // So far past the end that the stream is cut short, whatever its missing bits decode to.
    bool FarPastEnd() const { return padding_ > 8; }

    // At least n bits (n at most 56) in the buffer.
    void Ensure(unsigned n) {
        if (count_ < n) Refill();
    }
    // The next n bits, which must be in the buffer, without taking them.
    std::uint32_t Peek(unsigned n) const { return std::uint32_t(buffer_) & ((1u << n) - 1); }
    void Skip(unsigned n) {
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t Read(unsigned n) {
        Ensure(n);
        const std::uint32_t value = Peek(n);
        Skip(n);
        return value;
    }
    void AlignToByte() { Skip(count_ % 8); }
    // Passes over n whole bytes; the reader must be at a byte boundary.
    void SkipBytes(std::size_t n) {
        if (n * 8 < count_) return Skip(unsigned(n * 8));
        n -= count_ / 8;
        buffer_ = 0, count_ = 0;
        const auto left = std::size_t(end_ - next_);
        padding_ += n > left ? n - left : 0;
        next_ += std::min(n, left);
    }

private:
    // Tops the buffer up to at least 56 bits. Eight bytes are loaded where there are eight,
    // and as many of them taken as fit; the bits of a byte loaded but not taken stand above
    // the count and are the same bits the next load puts there.
    void Refill() {
        if (end_ - next_ >= 8) {
            buffer_ |= LoadLittleEndian64(next_) << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        for (; count_ <= 56; count_ += 8) {
            if (next_ < end_)
                buffer_ |= std::uint64_t(*next_++) << count_;
            else
                ++padding_;
        }
    }

    const std::uint8_t* begin_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
    std::size_t padding_ = 0;  // zero bytes read past the end
};

constexpr std::uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtraBits[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kEndOfBlock = 256;

// What a code's symbols stand for, which says how many extra bits follow each.
enum class Alphabet { LiteralLength, Distance, CodeLength };

unsigned ExtraBits(Alphabet alphabet, int symbol) {
    if (alphabet == Alphabet::LiteralLength && symbol > kEndOfBlock && symbol <= 285)
        return kLengthExtraBits[symbol - 257];
    if (alphabet == Alphabet::Distance && symbol < 30) return kDistanceExtraBits[symbol];
    return 0;  // code lengths read their repeat counts themselves
}

// A canonical Huffman code whose symbols are passed over, extra bits included. Codes of up
// to kTableBits bits are decoded by one look-up of the next kTableBits bits, whose entry holds
// the symbol and the bits it takes with its extra bits; the rare longer codes (zero in the
// table) are decoded bit by bit from the count of codes of each length.
class HuffmanDecoder {
public:
    // False when the lengths describe more codes than there is room for.
    bool Build(const std::uint8_t* lengths, int count, Alphabet alphabet) {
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
            extraBits_[symbol] = std::uint8_t(ExtraBits(alphabet, symbol));
            const int bits = lengths[symbol];
            if (bits == 0) continue;
            sorted_[offset[bits]++] = std::uint16_t(symbol);
            const std::uint32_t code = nextCode[bits]++;
            if (bits > kTableBits) continue;
            const auto entry = std::uint32_t(symbol << 8 | (bits + extraBits_[symbol]));
            for (std::uint32_t i = Reverse(code, bits); i < table_.size(); i += 1u << bits)
                table_[i] = entry;
        }
        return true;
    }

    // The next symbol, its code and extra bits taken, or -1 where no code matches.
    int Decode(BitReader& in) const {
        in.Ensure(kMaxSymbolBits);
        const std::uint32_t entry = table_[in.Peek(kTableBits)];
        if (entry != 0) {
            in.Skip(entry & 0xff);
            return int(entry >> 8);
        }
        return DecodeLong(in);
    }

private:
    static constexpr int kTableBits = 11;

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
            if (code - first < count) {
                const int symbol = sorted_[index + code - first];
                in.Skip(extraBits_[symbol]);
                return symbol;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    std::array<std::uint32_t, 1 << kTableBits> table_;
    std::array<int, kMaxCodeBits + 1> perLength_;
    std::array<std::uint16_t, 288> sorted_;
    std::array<std::uint8_t, 288> extraBits_;
};

// Passes over the codes of one block up to and including its end-of-block code.
bool SkipCodes(BitReader& in, const HuffmanDecoder& literals, const HuffmanDecoder& distances) {
    for (;;) {
        if (in.FarPastEnd()) return false;
        const int symbol = literals.Decode(in);
        if (symbol < kEndOfBlock) {
            if (symbol < 0) return false;
            continue;
        }
        if (symbol == kEndOfBlock) return true;
        if (symbol > 285) return false;
        const int distance = distances.Decode(in);
        if (distance < 0 || distance >= 30) return false;
    }
}

bool SkipStored(BitReader& in) {
    in.AlignToByte();
    const std::uint32_t length = in.Read(16);
    const std::uint32_t complement = in.Read(16);
    if ((length ^ 0xffff) != complement) return false;
    in.SkipBytes(length);
    return !in.PastEnd();
}

void BuildFixedCodes(HuffmanDecoder& literals, HuffmanDecoder& distances) {
    std::uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literals.Build(lengths, 288, Alphabet::LiteralLength);
    std::fill(lengths, lengths + 30, 5);
    distances.Build(lengths, 30, Alphabet::Distance);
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
    if (!lengthCode.Build(lengthCodeLengths, 19, Alphabet::CodeLength)) return false;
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
    return literals.Build(lengths, literalCount, Alphabet::LiteralLength) &&
           distances.Build(lengths + literalCount, distanceCount, Alphabet::Distance);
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
